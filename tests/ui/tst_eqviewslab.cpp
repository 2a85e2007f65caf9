// The mixer, the equaliser and the group panel against simulated devices on a
// private test network, driven with real mouse events: a fader drag and a
// cell drag reach the device, a front-panel change moves the fader, BYPASS
// twice gives the gains back, a group of two devices' inputs is driven from
// its strip and lists its members. A machine that joins the session first
// writes its group slots out, so the writes of a view wait their turn behind
// them: the waits are generous.

#include "graphdata.h"
#include "group.h"
#include "input.h"
#include "machine.h"
#include "netlab.h"
#include "parametric.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

class TestEqViewsLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void faderDragAndFrontPanel();
    void cellDragMovesDeviceAndCurve();
    void bypassTwiceRestoresGains();
    void groupStripDrivesMembers();

private:
    QString deviceValue(int handle, const QString &path);
    Machine *joinSession(int handle);
    void openTab(Machine *machine, const QString &tab);
    QQuickItem *child(QQuickItem *parent, const QString &name) const;
    // Waits until the window has drawn a frame since now.
    void settle();

    std::unique_ptr<NetLab> m_lab;
    QProcess *m_sim = nullptr;
    QTemporaryFile m_devices;
    std::unique_ptr<System> m_system;
    std::unique_ptr<WindowDriver> m_ui;
};

void TestEqViewsLab::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the main window needs an X display (./test provides one)");
    Startup::registerQmlTypes();
    registerSlotMetaTypes();
    m_lab = std::make_unique<NetLab>();
    QString why;
    const NetLab::SetUp result = m_lab->setUp(3, &why);
    QVERIFY2(result == NetLab::SetUp::Ready, qPrintable(why));

    QVERIFY(m_devices.open());
    m_devices.write(R"([{"model": "Pelion", "handle": 100, "name": "Stage left",
                         "slots": {"in/1/eq/2/gain": 6, "in/1/eq/2/freq": 1000}},
                        {"model": "Pelion", "handle": 200, "name": "Stage right"}])");
    m_devices.flush();
    m_sim = m_lab->start(2, QStringLiteral(DEVSIM_PROGRAM), {"--devices", m_devices.fileName()});
    QVERIFY(m_lab->enter(1));
}

void TestEqViewsLab::init()
{
    ComClientTiming timing;
    timing.heartbeatIntervalMs = 300;
    timing.deadPeerTimeoutMs = 1500;
    m_system = std::make_unique<System>(nullptr, timing, 300);
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    QString error;
    QVERIFY2(m_ui->load(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(m_system->orphanMap().size() == 2, 20000);
    for (Machine *m : m_system->orphanMap())
        QTRY_VERIFY_WITH_TIMEOUT(m->connectionStatus() == Machine::Connected && m->isRefreshed(), 30000);
}

void TestEqViewsLab::cleanup()
{
    m_ui.reset();
    m_system.reset();
    // The simulator goes back to its starting values for the next case.
    const int restarts = m_lab->output(m_sim).count("devsim: restarted");
    m_sim->write("restart 100\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->output(m_sim).count("devsim: restarted") > restarts, 30000);
}

void TestEqViewsLab::cleanupTestCase()
{
    if (m_lab)
        m_lab->leave();
    m_lab.reset();
}

QString TestEqViewsLab::deviceValue(int handle, const QString &path)
{
    const QByteArray tag = QStringLiteral("devsim: get %1 %2 = ").arg(handle).arg(path).toUtf8();
    const int before = m_lab->output(m_sim).count(tag);
    m_sim->write(QStringLiteral("get %1 %2\n").arg(handle).arg(path).toUtf8());
    QByteArray out;
    if (!QTest::qWaitFor([&] { return (out = m_lab->output(m_sim)).count(tag) > before; }, 10000))
        return QStringLiteral("(no answer)");
    const int at = out.lastIndexOf(tag) + tag.size();
    return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed();
}

Machine *TestEqViewsLab::joinSession(int handle)
{
    Machine *m = m_system->orphanMap().value(handle);
    if (!m)
        return nullptr;
    m_system->actionAddOrphanMachineToSession(m);
    if (!QTest::qWaitFor([&] { return m_system->machineMap().value(handle) == m && m->isRefreshed(); }, 15000))
        return nullptr;
    return m;
}

void TestEqViewsLab::openTab(Machine *machine, const QString &tab)
{
    QTRY_VERIFY(!m_ui->root()->property("progressRunning").toBool());
    if (m_system->currentMachine() != machine)
        m_system->actionToggleMachineSelection(machine);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("settingsPanel")));
    QTRY_VERIFY(m_ui->click(QStringLiteral("panelTab_") + tab));
}

QQuickItem *TestEqViewsLab::child(QQuickItem *parent, const QString &name) const
{
    if (!parent)
        return nullptr;
    for (QQuickItem *item : parent->findChildren<QQuickItem *>(name))
        if (item->isVisible())
            return item;
    return nullptr;
}

void TestEqViewsLab::settle()
{
    QTRY_VERIFY(!m_ui->root()->property("progressRunning").toBool());
    QSignalSpy swapped(m_ui->window(), &QQuickWindow::frameSwapped);
    m_ui->window()->update();
    QTRY_VERIFY(swapped.count() > 0);
}

void TestEqViewsLab::faderDragAndFrontPanel()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("MIXER"));
    QQuickItem *slice = nullptr;
    QTRY_VERIFY((slice = m_ui->item(QStringLiteral("volumeSlice_in_0"))) && slice->isVisible());
    QQuickItem *knob = child(slice, QStringLiteral("faderKnob"));
    QVERIFY(knob);
    Input *input = machine->inputList().at(0);
    const double before = input->gain()->value();

    // 40 pixels up at 4 pixels per dB: ten decibels more, on the device too.
    settle();
    m_ui->drag(knob, QPoint(0, -40));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(input->gain()->value() - (before + 10)) < 0.3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/1/gain").toDouble() - input->gain()->value()) < 0.05, 30000);

    // A change on the device's front panel moves the fader of input B.
    QQuickItem *knobB = child(m_ui->item(QStringLiteral("volumeSlice_in_1")), QStringLiteral("faderKnob"));
    QVERIFY(knobB);
    const qreal yBefore = knobB->y();
    m_sim->write("set 100 in/2/gain -30\n");
    QTRY_COMPARE_WITH_TIMEOUT(machine->inputList().at(1)->gain()->value(), -30.0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(knobB->y() > yBefore + 20, 30000);
}

void TestEqViewsLab::cellDragMovesDeviceAndCurve()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("EQ"));
    QQuickItem *freq = nullptr;
    QTRY_VERIFY((freq = m_ui->item(QStringLiteral("cellFreq_IIR2"))) && freq->isVisible());
    Parametric *cell = machine->inputList().at(0)->eqCells().at(1);
    const double f0 = cell->freq()->value();
    const double g0 = cell->gain()->value();
    auto *graph = m_ui->item(QStringLiteral("eqGraph"))->property("graphData").value<GraphData *>();
    QVERIFY(graph);
    QTRY_VERIFY(graph->globalCurve() && !graph->globalCurve()->yValues().isEmpty());
    const QVector<qreal> curveBefore = graph->globalCurve()->yValues();

    // 100 pixels right (5 steps: × e^0.5) and 100 up (+2 dB).
    settle();
    m_ui->drag(freq, QPoint(100, -100));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(cell->freq()->value() / f0 - std::exp(0.5)) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(cell->gain()->value() - (g0 + 2)) < 0.15, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/1/eq/2/freq").toDouble() - cell->freq()->value()) < 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, "in/1/eq/2/gain").toDouble() - cell->gain()->value()) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(graph->globalCurve()->yValues() != curveBefore, 30000);
    // The peak of the total response sits near the new frequency.
    const QVector<qreal> xs = graph->globalCurve()->xValues();
    const QVector<qreal> ys = graph->globalCurve()->yValues();
    const int peak = int(std::max_element(ys.begin(), ys.end()) - ys.begin());
    QVERIFY2(qAbs(std::log(xs.at(peak) / cell->freq()->value())) < 0.1, qPrintable(QString::number(xs.at(peak))));
}

void TestEqViewsLab::bypassTwiceRestoresGains()
{
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    openTab(machine, QStringLiteral("EQ"));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("bypassButton")));
    QCOMPARE(deviceValue(100, "in/1/eq/2/gain").toDouble(), 6.0);

    QVERIFY(m_ui->click(QStringLiteral("bypassButton")));
    QTRY_VERIFY(m_system->currentBypass());
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/1/eq/2/gain").toDouble(), 0.0, 30000);
    QVERIFY(m_ui->click(QStringLiteral("bypassButton")));
    QTRY_VERIFY(!m_system->currentBypass());
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/1/eq/2/gain").toDouble(), 6.0, 30000);
}

void TestEqViewsLab::groupStripDrivesMembers()
{
    Machine *left = joinSession(100);
    Machine *right = joinSession(200);
    QVERIFY(left && right);
    m_system->actionAddGroup();
    QTRY_COMPARE(m_system->groupMap().size(), 1);
    Group *group = m_system->groupMap().first();
    group->actionToggleMachineModule(left, 0);
    group->actionToggleMachineModule(right, 2);
    QTRY_VERIFY_WITH_TIMEOUT(left->inputList().at(0)->groupMemberShip().value(group->index()), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(right->inputList().at(2)->groupMemberShip().value(group->index()), 30000);
    if (m_system->currentMachine())
        m_system->actionToggleMachineSelection(m_system->currentMachine());
    m_system->actionToggleGroupSelection(group);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("groupSlice")));

    // The member list: machine, module letter and the input's name.
    QQuickItem *members = m_ui->item(QStringLiteral("groupMembers"));
    QVERIFY(members);
    QTRY_COMPARE_WITH_TIMEOUT(members->property("count").toInt(), 2, 30000);
    const QStringList rows = m_ui->item(QStringLiteral("groupTable"))->property("members").toStringList();
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows.value(0).startsWith(QStringLiteral("Stage left A: ")), qPrintable(rows.join('|')));
    QVERIFY2(rows.value(1).startsWith(QStringLiteral("Stage right C: ")), qPrintable(rows.join('|')));
    QQuickItem *firstRow = nullptr;
    QTRY_VERIFY((firstRow = m_ui->item(QStringLiteral("groupMember_0"))));
    QCOMPARE(firstRow->childItems().value(0)->property("text").toString(), rows.value(0));

    // Twenty pixels up the group fader: +5 dB in both devices' group slots of those inputs.
    QQuickItem *knob = child(m_ui->item(QStringLiteral("groupSlice")), QStringLiteral("faderKnob"));
    QVERIFY(knob);
    settle();
    const QPointF at = knob->mapToScene(QPointF(knob->width() / 2, knob->height() / 2));
    QVERIFY2(m_ui->window()->contentItem()->childAt(at.x(), at.y()) != nullptr, "the group fader is on screen");
    m_ui->drag(knob, QPoint(0, -20));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(group->gain()->value() - 5) < 0.3, 30000);
    const QString slot = QStringLiteral("in/%1/group/%2/gain");
    const double g = group->gain()->value();
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(100, slot.arg(1).arg(group->index() + 1)).toDouble() - g) < 0.05, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(200, slot.arg(3).arg(group->index() + 1)).toDouble() - g) < 0.05, 30000);
    QCOMPARE(deviceValue(200, slot.arg(1).arg(group->index() + 1)).toDouble(), 0.0);
}

QTEST_MAIN(TestEqViewsLab)
#include "tst_eqviewslab.moc"
