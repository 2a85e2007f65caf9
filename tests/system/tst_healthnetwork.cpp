#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "eventlog.h"
#include "health.h"
#include "labrig.h"
#include "machine.h"
#include "oscrequesthandler.h"
#include "system.h"
#include "systemcheck.h"
#include "output.h"

// Health end to end: the application's model on host 1, a simulated
// amplifier (200) and processor (100) on host 2 whose faults are scripted
// by the simulator's health commands. The cases run in order.
class TstHealthNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sessionAmplifierIsWatched();
    void alarmRaisedAndClearedWithBothTimes();
    void temperatureAndOutputFaults();
    void impedanceFaultShowsInTheLoadCheck();
    void editsAndFrontPanelShowTheirOrigin();
    void csvHoldsTheLog();
    void lostConnectionIsLogged();

private:
    void panel(const QByteArray &commands);
    QList<EventLog::Entry> entries(const QString &kind) const;
    QString deviceValue(const QByteArray &path);

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    QPointer<Machine> m_amp;
};

void TstHealthNetwork::initTestCase()
{
    QVERIFY2(m_rig.start(LabRig::processorAndAmplifier()), qPrintable(m_rig.error()));
    m_system = std::make_unique<System>(nullptr, LabRig::labTiming(), 200);
    MachineTiming machineTiming = m_system->machineTiming();
    machineTiming.healthPollIntervalMs = 150;
    m_system->setMachineTiming(machineTiming);
}

void TstHealthNetwork::cleanupTestCase()
{
    m_system.reset();
    m_rig.finish();
}

void TstHealthNetwork::panel(const QByteArray &commands)
{
    QVERIFY2(m_rig.command(200, QString::fromUtf8(commands)), m_rig.output(200).right(800).constData());
}

QList<EventLog::Entry> TstHealthNetwork::entries(const QString &kind) const
{
    QList<EventLog::Entry> list;
    for (const EventLog::Entry &e : m_system->eventLog()->entries()) {
        if (e.kind == kind && e.handle == 200)
            list.append(e);
    }
    return list;
}

// Orphans are not watched; once in the session the amplifier's readings
// arrive and its lamp turns ok, while the views' subscriptions stay as they were.
void TstHealthNetwork::sessionAmplifierIsWatched()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_system->orphanMap().size() == 2, 20000);
    Machine *amp = m_system->orphanMap().value(200);
    Machine *proc = m_system->orphanMap().value(100);
    QVERIFY(amp && proc);
    QTRY_VERIFY_WITH_TIMEOUT(amp->connectionStatus() == Machine::Connected && amp->isRefreshed(), 30000);
    QTest::qWait(500);
    QCOMPARE(amp->health()->state(), MachineHealth::Unknown);

    m_system->actionAddOrphanMachineToSession(amp);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().contains(200), 15000);
    m_amp = m_system->machineMap().value(200);
    QTRY_VERIFY_WITH_TIMEOUT(m_amp->connectionStatus() == Machine::Connected, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->health()->state(), MachineHealth::Ok, 15000);
    // The readings arrive one by one: the lamp may be ok before the temperature is in.
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->health()->readings().value("temperature").toDouble(), 35.0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_amp->health()->impedance(3) - 8.0) < 0.05, 10000);
    QVERIFY(!m_amp->currentSubscriptions().contains(QStringLiteral("worst_alarm")));
    QVERIFY(!m_amp->currentSubscriptions().contains(QStringLiteral("out/1/amplifier_impedance")));
    // The device itself holds the health subscriptions beside the views';
    // the readings that move with the signal are read, not streamed.
    const auto subscribed = [this](const QByteArray &path) {
        const QString count = m_rig.ask(200, QStringLiteral("subscribed"), QString::fromUtf8(path));
        return count.isEmpty() ? -1 : count.toInt();
    };
    QTRY_COMPARE_WITH_TIMEOUT(subscribed("worst_alarm"), 1, 10000);
    QCOMPARE(subscribed("out/3/amplifier_impedance"), 1);
    QCOMPARE(subscribed("out/3/overall_gain_reduction"), 0);
    // The processor, still an orphan, is read nothing of its health.
    QCOMPARE(proc->health()->state(), MachineHealth::Unknown);
}

void TstHealthNetwork::alarmRaisedAndClearedWithBothTimes()
{
    QVERIFY(m_amp);
    panel("alarm 200 17\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->health()->state(), MachineHealth::Fault, 10000);
    QCOMPARE(m_amp->health()->alarm(), 17);
    QCOMPARE(m_amp->health()->reason(), QStringLiteral("alarm 17"));
    QTRY_COMPARE_WITH_TIMEOUT(entries("alarm").size(), 1, 5000);
    QVERIFY(!entries("alarm").first().endTime.isValid());

    panel("alarm 200 0\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->health()->state(), MachineHealth::Ok, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(entries("alarm").size(), 2, 5000);
    const EventLog::Entry raised = entries("alarm").at(0);
    QVERIFY(raised.time.isValid());
    QVERIFY(raised.endTime.isValid());
    QVERIFY(raised.endTime >= raised.time);
    QVERIFY2(
        raised.text.startsWith(QLatin1String("alarm 17 raised, cleared after")), qPrintable(raised.text));
    QCOMPARE(entries("alarm").at(1).text, QStringLiteral("alarm 17 cleared"));
    QCOMPARE(raised.machine, QStringLiteral("Amp"));
}

void TstHealthNetwork::temperatureAndOutputFaults()
{
    QVERIFY(m_amp);
    panel("heat 200 78\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->health()->state(), MachineHealth::Warning, 10000);
    QVERIFY2(
        m_amp->health()->reason().contains(QStringLiteral("78.0 °C")), qPrintable(m_amp->health()->reason()));
    panel("heat 200 40\nprotect 200 2 3\n");
    QTRY_COMPARE_WITH_TIMEOUT(
        m_amp->health()->reason(), QStringLiteral("output 2: protection (reason 3)"), 10000);
    QCOMPARE(m_amp->health()->state(), MachineHealth::Fault);
    panel("protect 200 2 0\nlimit 200 4 -6\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->health()->reason(), QStringLiteral("output 4: limiting"), 10000);
    panel("limit 200 4 0\nfault 200 1 open\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_amp->health()->impedance(1) > 140.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->health()->state(), MachineHealth::Ok, 10000);

    QTRY_COMPARE_WITH_TIMEOUT(entries("protection").size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(entries("limiter").size(), 2, 5000);
    QVERIFY(entries("limiter").at(1).text.contains(QLatin1String("released after")));
    QVERIFY(entries("health").size() >= 2); // the temperature up, and back
}

// A V8 on output 3 loses a driver (twice its nominal load): the check finds
// it high, and so does the log; the other outputs carry no loudspeaker.
void TstHealthNetwork::impedanceFaultShowsInTheLoadCheck()
{
    QVERIFY(m_amp);
    m_amp->actionApplyPresetStartingAtChannel(2, QStringLiteral("V8"), QStringLiteral("FULL RANGE"));
    QTRY_VERIFY_WITH_TIMEOUT(m_amp->outputList().at(2)->presetId() > 1, 15000);
    panel("fault 200 1 none\n");
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_amp->health()->impedance(1) - 8.0) < 0.1, 10000);

    SystemCheck *check = m_system->systemCheck();
    check->actionRun();
    QCOMPARE(check->results().size(), 4);
    QCOMPARE(check->results().at(2).result, LoadCheck::Result::Pass);
    QCOMPARE(check->results().at(0).result, LoadCheck::Result::Unknown);
    QCOMPARE(check->summary(), QStringLiteral("1 pass, 0 low, 0 high, 3 unknown"));

    panel("fault 200 3 driver\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_amp->health()->impedance(3) > 15.0, 10000);
    check->actionRun();
    const LoadCheck::Row row = check->results().at(2);
    QCOMPARE(row.result, LoadCheck::Result::High);
    QCOMPARE(row.nominalOhms, 8.0);
    QCOMPARE(check->rows().at(2).toMap().value("result").toString(), QStringLiteral("high"));
    const QList<EventLog::Entry> load = entries("load");
    QVERIFY(!load.isEmpty());
    QVERIFY2(
        load.last().text == QStringLiteral("output 3 high: 16.0 Ω measured, 8.0 Ω nominal (V8 FULL RANGE)"),
        qPrintable(load.last().text));
    const EventLog::Entry summary = m_system->eventLog()->entries().last();
    QCOMPARE(summary.text, QStringLiteral("load check: 0 pass, 0 low, 1 high, 3 unknown"));
    panel("fault 200 3 none\n");
}

QString TstHealthNetwork::deviceValue(const QByteArray &path)
{
    return m_rig.deviceValue(200, QString::fromUtf8(path));
}

// An edit from the window (the fader's own interface), one over OSC and one
// from a browser are one entry each with their origin; a name changed on the device itself is
// a front-panel entry, and neither of our writes comes back as one.
void TstHealthNetwork::editsAndFrontPanelShowTheirOrigin()
{
    QVERIFY(m_amp);
    const int edits = entries("edit").size();
    m_amp->outputList().at(0)->gain()->actionSet(-4.5);
    QTRY_COMPARE_WITH_TIMEOUT(entries("edit").size(), edits + 1, 10000);
    const EventLog::Entry window = entries("edit").last();
    QCOMPARE(window.origin, QStringLiteral("window"));
    QVERIFY2(window.text.startsWith(QLatin1String("out/1/gain "))
            && window.text.endsWith(QLatin1String("-> -4.5")),
        qPrintable(window.text));
    QCOMPARE(window.machine, QStringLiteral("Amp"));

    OscRequestHandler osc(m_system.get());
    osc.setPeerFilter(OscPeerFilter(QHostAddress(QStringLiteral("127.0.0.1")), QString()));
    osc.handle(OscPeer { QHostAddress(QStringLiteral("127.0.0.1")), 9000 },
        OscMessage { QStringLiteral("/vossa/machine/200/out/2/gain"), { OscArgument::real(-3.0) } });
    QTRY_COMPARE_WITH_TIMEOUT(entries("edit").size(), edits + 2, 10000);
    const EventLog::Entry remote = entries("edit").last();
    QCOMPARE(remote.origin, QStringLiteral("OSC"));
    QVERIFY2(
        remote.text.startsWith(QLatin1String("OSC /vossa/machine/200/out/2/gain")), qPrintable(remote.text));
    // The browser remote runs the same handler under its own name.
    OscRequestHandler browser(m_system.get());
    browser.setPeerFilter(OscPeerFilter(QHostAddress(QStringLiteral("127.0.0.1")), QString()));
    browser.setOrigin(QStringLiteral("Browser"));
    browser.handle(OscPeer { QHostAddress(QStringLiteral("127.0.0.1")), 9001 },
        OscMessage { QStringLiteral("/vossa/machine/200/out/3/gain"), { OscArgument::real(-2.0) } });
    QTRY_COMPARE_WITH_TIMEOUT(entries("edit").size(), edits + 3, 10000);
    QCOMPARE(entries("edit").last().origin, QStringLiteral("browser"));
    // All three reached the device.
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue("out/3/gain").toDouble(), -2.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue("out/1/gain").toDouble(), -4.5, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue("out/2/gain").toDouble(), -3.0, 10000);

    // The input names are shown for every session machine: the device reports them.
    const int frontPanel = entries("front panel").size();
    panel("set 200 in/2/name Vox\n");
    QTRY_COMPARE_WITH_TIMEOUT(entries("front panel").size(), frontPanel + 1, 10000);
    const EventLog::Entry device = entries("front panel").last();
    QCOMPARE(device.origin, QStringLiteral("front panel"));
    QVERIFY2(
        device.text.startsWith(QLatin1String("in/2/name ")) && device.text.endsWith(QLatin1String("-> Vox")),
        qPrintable(device.text));
    QCOMPARE(entries("edit").size(), edits + 3); // the device's change is no edit of ours
    // Our own writes never showed as front panel.
    for (const EventLog::Entry &e : entries("front panel"))
        QVERIFY2(!e.text.contains(QLatin1String("/gain")), qPrintable(e.text));
}

void TstHealthNetwork::csvHoldsTheLog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.csv"));
    EventLog *log = m_system->eventLog();
    QVERIFY(log->actionExportCsv(QUrl::fromLocalFile(path).toString()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("time,end_time,machine,handle,kind,text,origin"));
    QCOMPARE(lines.size(), log->totalCount() + 2); // the header and the last line's end
    int row = 1;
    for (const EventLog::Entry &e : log->entries()) {
        const QByteArray &line = lines.at(row++);
        QVERIFY2(line.startsWith(e.time.toString(Qt::ISODateWithMs).toUtf8()), line.constData());
        QVERIFY2(line.contains(e.text.toUtf8()), line.constData());
        if (e.endTime.isValid())
            QVERIFY(line.contains(e.endTime.toString(Qt::ISODateWithMs).toUtf8()));
    }
    // Written nowhere: the log says so and nothing is committed.
    QVERIFY(!log->actionExportCsv(dir.filePath(QStringLiteral("no/such/dir/events.csv"))));
}

void TstHealthNetwork::lostConnectionIsLogged()
{
    QVERIFY(m_amp);
    panel("alarm 200 5\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->health()->alarm(), 5, 10000);
    panel("mute\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_amp->connectionStatus(), Machine::Disconnected, 20000);
    // The lamp no longer claims anything of a device that is gone; the alarm's entry gets its end.
    QCOMPARE(m_amp->health()->state(), MachineHealth::Unknown);
    const EventLog::Entry alarm = entries("alarm").last();
    QVERIFY2(alarm.text.startsWith(QLatin1String("alarm 5 raised, unknown since the connection was lost")),
        qPrintable(alarm.text));
    QVERIFY(alarm.endTime.isValid());
    QVERIFY(entries("connection").last().text == QLatin1String("connection lost"));
    panel("unmute\n");
}

QTEST_GUILESS_MAIN(TstHealthNetwork)
#include "tst_healthnetwork.moc"
