// Health in the window against a simulated amplifier on a private test
// network, driven with real mouse events: an alarm raised and cleared turns
// the machine widget's lamp red and back, the SETUP tab shows the readings,
// and an impedance fault is found "high" by the load check run from the
// session panel, in its table and in the event log panel.

#include "eventlog.h"
#include "health.h"
#include "labrig.h"
#include "machine.h"
#include "machinetiming.h"
#include "netlab.h"
#include "output.h"
#include "recorderwriter.h"
#include "showrecorder.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "systemcheck.h"
#include "windowdriver.h"

#include <QDateTime>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {
// The rig's command strings spell this number out, as in "alarm 200 21", so a change here has to
// be made in them too.
constexpr int Handle = 200;
}

// All tests share one rig, one System and one window, built in initTestCase, and Qt Test runs the
// slots in the order declared here. The order matters: the event log rows and the history point
// count are compared exactly, and the recorder is not switched on until the last test, so nothing
// adds to the prepared rows before the history is plotted.
class TestHealthViewsLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void alarmTurnsTheLampRedAndBack();
    void setupTabShowsReadings();
    void loadCheckFindsTheLostDriver();
    void historyPlotsTheRecordedChannel();
    void preferencesSwitchTheRecorderAndItsRetention();

private:
    QQuickItem *lamp() const;
    void openSessionPanel();

    // Declared first and so destroyed last: the database in this directory outlives the system and
    // the window.
    QTemporaryDir m_recordings;
    // A QPointer, as is m_amp, so it reads null once the object is deleted instead of dangling.
    QPointer<ShowRecorder> m_recorder;
    LabRig m_rig;
    std::unique_ptr<System> m_system;
    std::unique_ptr<WindowDriver> m_ui;
    QPointer<Machine> m_amp;
};

// Builds the stages in dependency order: simulated amplifier, system, recorded database, recorder,
// window, and last the amplifier's move from orphan to session machine. It returns only when that
// machine is usable, so the tests need no connection wait of their own.
void TestHealthViewsLab::initTestCase()
{
    CARDELA_PREPARE_WINDOW_TEST();
    NetLab::quietWriteLog();
    QString why;
    QVERIFY2(m_rig.start({ { Handle, "ArcoS", "Front fill" } }, &why), qPrintable(why));
    m_system = LabRig::newSystem();
    // A local copy: the shorter poll interval counts only once it is set back, which is done
    // before the amplifier is taken into the session. The waits on health values in the tests rely
    // on this quick polling.
    MachineTiming timing = m_system->machineTiming();
    timing.healthPollIntervalMs = 200;
    m_system->setMachineTiming(timing);
    // A short show of output 1 already recorded: two minutes, the limiter
    // working through the second one.
    const QString database = m_recordings.filePath(QStringLiteral("show.sqlite"));
    {
        RecorderWriter writer(database);
        QVERIFY(writer.open());
        QVector<RecorderSample> rows;
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 120000;
        for (int s = 0; s < 120; ++s) {
            RecorderSample r;
            r.timeMs = start + s * 1000;
            r.handle = Handle;
            r.channel = 1;
            // Rises a tenth of a dB per second, from -30.0 at s = 0 to -30.0 + 11.9 = -18.1 at s =
            // 119. The history test expects that peak, 120 points and the 4.0 dB of reduction, so
            // these numbers and that test change together.
            r.peakDb = -30.0 + s / 10.0;
            r.gainReductionDb = s >= 60 ? 4.0 : 0.0;
            rows.append(r);
        }
        writer.write(rows, {});
    }
    m_recorder = new ShowRecorder(m_system.get(), database);
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    // Set before load(), so that the QML finds the name when its bindings are first evaluated.
    m_ui->setContextProperty(QStringLiteral("showRecorder"), m_recorder);
    QVERIFY2(m_ui->load(&why), qPrintable(why));
    m_ui->window()->resize(1280, 800);

    Machine *orphan = LabRig::readyOrphan(m_system.get(), Handle, 60000);
    QVERIFY(orphan);
    m_system->actionAddOrphanMachineToSession(orphan);
    // Looks the machine up again on each round, since the session's entry for the handle may not
    // be there yet. Waiting for progressRunning to end as well keeps the first test from clicking
    // while the window is still busy.
    QVERIFY(QTest::qWaitFor(
        [&] {
            m_amp = m_system->machineMap().value(Handle);
            return m_amp && m_amp->isRefreshed() && m_amp->connectionStatus() == Machine::Connected
                && !m_ui->root()->property("progressRunning").toBool();
        },
        60000));
}

// The window goes first because it was built on a raw pointer to the system, and the simulated
// amplifier stays up until the system that talks to it is gone.
void TestHealthViewsLab::cleanupTestCase()
{
    m_ui.reset();
    m_system.reset();
    m_rig.finish();
}

// Finds the widget by the label given to the rig, "Front fill", and searches its direct children
// only: a lamp nested any deeper in the QML would give null. The item belongs to the window.
QQuickItem *TestHealthViewsLab::lamp() const
{
    QQuickItem *widget = m_ui->waitShown(QStringLiteral("machineWidget_Front fill"));
    if (!widget)
        return nullptr;
    for (QQuickItem *child : widget->childItems()) {
        if (child->objectName() == QLatin1String("healthLamp"))
            return child;
    }
    return nullptr;
}

// The session panel, once it has slid into place.
void TestHealthViewsLab::openSessionPanel()
{
    if (!m_ui->isPanelOpen(QStringLiteral("sessionTab")))
        QVERIFY(m_ui->click(QStringLiteral("sessionButton")));
    QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("sessionTab")));
    QVERIFY(m_ui->waitShown(QStringLiteral("systemCheckButton")));
}

// Waits for "ok" first, so that the later "fault" is a real change and not a leftover starting
// state. The colours are compared right after the state name, without a retry, so they must follow
// it at once.
void TestHealthViewsLab::alarmTurnsTheLampRedAndBack()
{
    QQuickItem *healthLamp = lamp();
    QVERIFY(healthLamp);
    QTRY_COMPARE_WITH_TIMEOUT(healthLamp->property("stateName").toString(), QStringLiteral("ok"), 15000);
    QVERIFY(healthLamp->isVisible());
    QCOMPARE(healthLamp->property("color").value<QColor>(), QColor("#2c2"));

    QVERIFY(m_rig.command(Handle, QStringLiteral("alarm 200 21")));
    QTRY_COMPARE_WITH_TIMEOUT(healthLamp->property("stateName").toString(), QStringLiteral("fault"), 15000);
    QCOMPARE(healthLamp->property("color").value<QColor>(), QColor("#e02020"));
    QVERIFY(m_rig.command(Handle, QStringLiteral("alarm 200 0")));
    QTRY_COMPARE_WITH_TIMEOUT(healthLamp->property("stateName").toString(), QStringLiteral("ok"), 15000);

    // Both times in the log, as the panel lists it (newest first).
    openSessionPanel();
    QVERIFY(m_ui->click(QStringLiteral("systemCheckButton")));
    QVERIFY(m_ui->waitShown(QStringLiteral("eventLogList")));
    QQuickItem *newest = m_ui->waitShown(QStringLiteral("eventRow0"));
    QVERIFY(newest);
    QTRY_VERIFY(newest->property("text").toString().contains(QLatin1String("alarm 21 cleared")));
    QQuickItem *raised = m_ui->waitShown(QStringLiteral("eventRow1"));
    QVERIFY(raised);
    // The raised entry carries both times, start–end, and is read without a retry because row 0
    // has already shown the clearing. The pattern stops at "cleared after", leaving the varying
    // duration open.
    QVERIFY2(
        raised->property("text").toString().contains(QRegularExpression(
            "^\\d\\d:\\d\\d:\\d\\d–\\d\\d:\\d\\d:\\d\\d  Front fill  alarm: alarm 21 raised, cleared after")),
        qPrintable(raised->property("text").toString()));
    QVERIFY(m_ui->click(QStringLiteral("healthPanelClose")));
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("eventLogList")));
}

void TestHealthViewsLab::setupTabShowsReadings()
{
    QVERIFY(m_rig.command(Handle, QStringLiteral("heat 200 52.5")));
    QVERIFY(m_ui->openSettings(m_amp, QStringLiteral("SETUP")));
    QQuickItem *box = m_ui->waitShown(QStringLiteral("healthBox"));
    QVERIFY(box);
    QQuickItem *out2 = m_ui->waitShown(QStringLiteral("healthOutput2"));
    QVERIFY(out2);
    // The simulated load without a fault; the load check test later sees the same output at 16.0
    // Ω.
    QTRY_VERIFY_WITH_TIMEOUT(out2->property("text").toString().contains(QStringLiteral("8.0 Ω")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->health()->readings().value("temperature").toDouble(), 52.5, 10000);
    QVERIFY(m_ui->waitShown(QStringLiteral("healthStateText")));
}

void TestHealthViewsLab::loadCheckFindsTheLostDriver()
{
    m_amp->actionApplyPresetStartingAtChannel(1, QStringLiteral("V8"), QStringLiteral("FULL RANGE"));
    // The list counts from 0 and the outputs from 1, so at(1) is output 2, the one that gets the
    // fault below.
    QTRY_VERIFY_WITH_TIMEOUT(m_amp->outputList().at(1)->presetId() > 1, 15000);
    QVERIFY(m_rig.command(Handle, QStringLiteral("fault 200 2 driver")));
    // 15 lies between the healthy 8 Ω and the 16 Ω of the fault. The check is started only after
    // polling has brought in the new value; otherwise it could still judge the old one.
    QTRY_VERIFY_WITH_TIMEOUT(m_amp->health()->impedance(2) > 15.0, 10000);

    openSessionPanel();
    QVERIFY(m_ui->click(QStringLiteral("systemCheckButton")));
    QVERIFY(m_ui->waitShown(QStringLiteral("loadCheckButton")));
    QVERIFY(m_ui->click(QStringLiteral("loadCheckButton")));
    QQuickItem *row = m_ui->waitShown(QStringLiteral("loadCheckRow1"));
    QVERIFY(row);
    QCOMPARE(row->property("result").toString(), QStringLiteral("high"));
    QVERIFY2(row->property("text").toString().contains(QLatin1String("V8 FULL RANGE")),
        qPrintable(row->property("text").toString()));
    QCOMPARE(m_ui->waitShown(QStringLiteral("loadCheckRow0"))->property("result").toString(),
        QStringLiteral("unknown"));
    QQuickItem *summary = m_ui->waitShown(QStringLiteral("loadCheckSummary"));
    // The four counts add up to the amplifier's four outputs: output 2 is high and the other three
    // stay unknown.
    QVERIFY(summary->property("text").toString().endsWith(QLatin1String("0 pass, 0 low, 1 high, 3 unknown")));

    // The log filtered to load events: the fault, then the summary above it.
    QQuickItem *kind = m_ui->waitShown(QStringLiteral("eventKindFilter"));
    QVERIFY(kind);
    // Each click moves the filter on by one kind; the bound of 12 ends the loop if "load" never
    // comes up, and the compare after it then fails with the kind reached.
    for (int i = 0; i < 12 && m_system->eventLog()->kindFilter() != QLatin1String("load"); ++i)
        m_ui->click(kind);
    QCOMPARE(m_system->eventLog()->kindFilter(), QStringLiteral("load"));
    // Exactly two holds only while the load check is run once in this program; another run in an
    // earlier test would add rows.
    QTRY_COMPARE(m_system->eventLog()->rowCount(), 2);
    QTRY_VERIFY(
        m_ui->waitShown(QStringLiteral("eventRow1"))
            ->property("text")
            .toString()
            .contains(QStringLiteral("output 2 high: 16.0 Ω measured, 8.0 Ω nominal (V8 FULL RANGE)")));
}

// The history view, opened from the event log panel, draws the recorded
// channel's level and gain reduction; a channel without rows draws nothing.
void TestHealthViewsLab::historyPlotsTheRecordedChannel()
{
    openSessionPanel();
    QVERIFY(m_ui->click(QStringLiteral("systemCheckButton")));
    QVERIFY(m_ui->waitShown(QStringLiteral("historyButton")));
    QVERIFY(m_ui->click(QStringLiteral("historyButton")));
    QQuickItem *level = m_ui->waitShown(QStringLiteral("historyLevelCurve"));
    QQuickItem *reduction = m_ui->waitShown(QStringLiteral("historyReductionCurve"));
    QVERIFY(level && reduction);
    QCOMPARE(m_ui->waitShown(QStringLiteral("historyMachine"))->property("name").toString(),
        QStringLiteral("Front fill"));
    // The curve fills some time after the view opens, so the count is retried; the summary text is
    // the message if it never reaches 120.
    QTRY_VERIFY2(level->property("pointCount").toInt() == 120,
        qPrintable(m_ui->waitShown(QStringLiteral("historySummary"))->property("text").toString()));
    QCOMPARE(reduction->property("pointCount").toInt(), 120);
    QVERIFY(level->width() > 100 && level->height() > 50);
    const QString summary = m_ui->waitShown(QStringLiteral("historySummary"))->property("text").toString();
    QVERIFY2(summary.contains(QLatin1String("peak -18.1 dB, most limiting 4.0 dB")), qPrintable(summary));
    // It is drawn: the frame shows the line's colour somewhere in the plot.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage frame = m_ui->window()->grabWindow();
            const QRectF box = level->mapRectToScene(QRectF(0, 0, level->width(), level->height()));
            for (int x = int(box.left()) + 2; x < int(box.right()) - 2; x += 3) {
                for (int y = int(box.top()); y < int(box.bottom()); ++y) {
                    const QColor c = frame.pixelColor(x, y);
                    if (c.blue() > 150 && c.red() < 120)
                        return true;
                }
            }
            return false;
        }(),
        5000);

    QVERIFY(m_ui->click(QStringLiteral("historyChannel")));
    QTRY_COMPARE(level->property("pointCount").toInt(), 0);
    QTRY_COMPARE(m_ui->waitShown(QStringLiteral("historySummary"))->property("text").toString(),
        QStringLiteral("nothing recorded for this channel"));
    QVERIFY(m_ui->click(QStringLiteral("historyClose")));
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("historyLevelCurve")));
    QVERIFY(m_ui->click(QStringLiteral("healthPanelClose")));
}

// The preferences switch the recorder on and off and set how many days it
// keeps; a number beyond the bounds is bounded.
void TestHealthViewsLab::preferencesSwitchTheRecorderAndItsRetention()
{
    QVERIFY(m_recorder);
    // Also confirms that no live samples could have joined the prepared rows up to here.
    QVERIFY(!m_recorder->isRunning());
    QVERIFY(m_ui->click(QStringLiteral("logoButton")));
    QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("preferenceTab")));
    QVERIFY(m_ui->waitShown(QStringLiteral("recorderSwitch")));
    QVERIFY(m_ui->click(QStringLiteral("recorderSwitch")));
    QTRY_VERIFY(m_recorder->isRunning());
    QVERIFY(m_ui->waitShown(QStringLiteral("recorderSwitch"))->property("checked").toBool());

    QQuickItem *days = m_ui->waitShown(QStringLiteral("recorderRetentionField"));
    QVERIFY(days);
    QCOMPARE(days->property("text").toString(), QString::number(ShowRecorder::defaultRetentionDays));
    m_ui->typeInto(days, QStringLiteral("30"));
    QTRY_COMPARE(m_recorder->retentionDays(), 30);
    m_ui->typeInto(days, QStringLiteral("999"));
    // The bound is checked twice: in the recorder against its constant, and in the field as the
    // literal 365. The field must therefore show the corrected number and not the 999 typed, and a
    // new maximum needs the literal changed.
    QTRY_COMPARE(m_recorder->retentionDays(), ShowRecorder::maxRetentionDaysValue);
    QTRY_COMPARE(days->property("text").toString(), QStringLiteral("365"));

    // Switched off again so that the recorder is not running when the system is torn down.
    QVERIFY(m_ui->click(QStringLiteral("recorderSwitch")));
    QTRY_VERIFY(!m_recorder->isRunning());
    QVERIFY(m_ui->click(QStringLiteral("logoButton")));
}

QTEST_MAIN(TestHealthViewsLab)
#include "tst_healthviewslab.moc"
