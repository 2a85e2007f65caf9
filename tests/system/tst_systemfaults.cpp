#include <QProcess>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

#include "comclient.h"
#include "comconstants.h"
#include "labrig.h"
#include "machine.h"
#include "netlab.h"
#include "parameter.h"
#include "slotmetatypes.h"
#include "system.h"

namespace {
// Writes to a socket whose device had gone (the connection kept sending
// after a reset): Qt warns of each.
std::atomic<int> writesToGoneSockets { 0 };
QtMessageHandler previousHandler = nullptr;

void watchWrites(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("called on an uninitialized socket device")))
        ++writesToGoneSockets;
    previousHandler(type, context, text);
}
} // namespace

// Faults of devices and of the network while a session runs: the model on
// host 1, a processor (100) and an amplifier (200) simulated on host 2, bad
// announces and a second instance on host 3. Every case ends with the application alive,
// the session's machines in place and their values kept. The cases run in
// order on the same system and devices.
class TstSystemFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void silentMidRefresh();
    void linkDownAndUp();
    void secondInstanceAsksOffline();
    void garbageOnConnection_data();
    void garbageOnConnection();
    void malformedAnnounces();
    void restartedMidRefresh();
    void restartedWithChangedValues();
    void spoofedReportsChangeNothing();
    void connectDisconnectCycles();

private:
    void panel(const QByteArray &commands);
    QString deviceValue(int handle, const QString &path);
    QVariant value(int handle, const QString &name) const;
    bool settled(int handle) const { return LabRig::isSettled(m_system.get(), handle); }
    // Runs `commands` on the simulator the moment the processor starts refreshing.
    void atNextRefresh(const QByteArray &commands);
    void checkNothingLost();

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    QPointer<Machine> m_proc;
    QPointer<Machine> m_amp;
};

void TstSystemFaults::initTestCase()
{
    NetLab::quietWriteLog();
    previousHandler = qInstallMessageHandler(watchWrites);
    registerSlotMetaTypes(); // as the application does: record values compare by content
    QVERIFY2(m_rig.start(LabRig::processorAndAmplifier(), LabRig::withHosts(3)), qPrintable(m_rig.error()));
    ComClientTiming timing;
    timing.heartbeatIntervalMs = 300;
    timing.deadPeerTimeoutMs = 1000;
    m_system = std::make_unique<System>(nullptr, timing, 200);

    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(200), 30000);
    m_proc = m_system->machineByHandle(100);
    m_amp = m_system->machineByHandle(200);
    m_system->actionAddOrphanMachineToSession(m_proc);
    m_system->actionAddOrphanMachineToSession(m_amp);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_system->machineMap().contains(100) && m_system->machineMap().contains(200), 10000);
    // Values that differ from a fresh device's, set on the front panel, so a
    // restarted device is told apart from one that kept its values.
    panel("set 100 in/2/name Keep\nset 200 in/3/name Kept\n");
    QTRY_VERIFY_WITH_TIMEOUT(value(100, "in/2/name") == "Keep" && value(200, "in/3/name") == "Kept", 10000);
}

void TstSystemFaults::cleanupTestCase()
{
    m_system.reset();
    m_rig.finish();
    qInstallMessageHandler(previousHandler);
    QCOMPARE(writesToGoneSockets.load(), 0);
}

void TstSystemFaults::panel(const QByteArray &commands)
{
    QVERIFY(m_rig.command(100, QString::fromUtf8(commands)));
}

QString TstSystemFaults::deviceValue(int handle, const QString &path)
{
    const QMap<QString, QString> values = m_rig.deviceValues(handle, { path }, 10000);
    // Blob slots also show their bytes after " hex ".
    return values.value(path).section(QStringLiteral(" hex "), 0, 0).trimmed();
}

QVariant TstSystemFaults::value(int handle, const QString &name) const
{
    const Machine *m = m_system->machineByHandle(handle);
    const Parameter *p = m ? m->parameter(name) : nullptr;
    return p ? p->value() : QVariant();
}

void TstSystemFaults::atNextRefresh(const QByteArray &commands)
{
    QVERIFY(m_proc);
    auto fired = std::make_shared<bool>(false);
    QMetaObject::Connection c = connect(m_proc, &Machine::connectionStatusChanged, this, [=] {
        if (!*fired && m_proc->connectionStatus() == Machine::Refreshing) {
            *fired = true;
            m_rig.send(100, QString::fromUtf8(commands));
        }
    });
    panel("drop\n");
    QTRY_VERIFY_WITH_TIMEOUT(*fired, 30000);
    disconnect(c);
}

// The same machines, still in the session, with the session's values.
void TstSystemFaults::checkNothingLost()
{
    QCOMPARE(m_system->machineByHandle(100), m_proc.data());
    QCOMPARE(m_system->machineByHandle(200), m_amp.data());
    QVERIFY(!m_system->isOrphan(m_proc) && !m_system->isOrphan(m_amp));
    QCOMPARE(value(100, "in/2/name").toString(), QStringLiteral("Keep"));
    QCOMPARE(value(200, "in/3/name").toString(), QStringLiteral("Kept"));
}

// The processor falls silent just as it starts answering a refresh: it is
// dropped, and refreshed again once it speaks; its values are untouched.
// While silent it also takes no new connection, so the refresh after is
// not one that a muted device half answers.
void TstSystemFaults::silentMidRefresh()
{
    atNextRefresh("mute\nrefuse on\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_proc->connectionStatus(), Machine::Disconnected, 15000);
    panel("unmute\nrefuse off\n");
    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(200), 30000);
    QCOMPARE(m_proc->connectionStatus(), Machine::Connected);
    checkNothingLost();
    QCOMPARE(deviceValue(100, "in/2/name"), QStringLiteral("Keep"));
}

// The devices' host loses its link: both go, and both come back with it.
void TstSystemFaults::linkDownAndUp()
{
    QVERIFY(m_rig.setHostLinked(2, false));
    QTRY_VERIFY_WITH_TIMEOUT(m_proc->connectionStatus() == Machine::Disconnected
            && m_amp->connectionStatus() == Machine::Disconnected,
        15000);
    QVERIFY(m_rig.setHostLinked(2, true));
    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(200), 40000);
    QCOMPARE(m_proc->connectionStatus(), Machine::Connected);
    QCOMPARE(m_amp->connectionStatus(), Machine::Connected);
    checkNothingLost();
}

// A second instance appears on another host and keeps asking the others to
// go offline: this one shows the conflict and goes offline, its session
// machines kept. Back online once the other is gone, the machines reconnect
// as they were, with their values still on the devices.
void TstSystemFaults::secondInstanceAsksOffline()
{
    QProcess *other = m_rig.lab().start(3, QStringLiteral(NDDP_INSTANCE_PROGRAM), { "--offline" });
    QTRY_VERIFY_WITH_TIMEOUT(!m_system->networkEnabled(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_proc->connectionStatus() == Machine::Disconnected
            && m_amp->connectionStatus() == Machine::Disconnected,
        15000);
    checkNothingLost();
    m_rig.lab().stop(other);

    m_system->actionSetNetworkEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(200), 40000);
    QCOMPARE(m_proc->connectionStatus(), Machine::Connected);
    QCOMPARE(m_amp->connectionStatus(), Machine::Connected);
    QTRY_VERIFY_WITH_TIMEOUT(!m_system->networkConflictDetected(), 15000);
    checkNothingLost();
    QCOMPARE(deviceValue(100, "in/2/name"), QStringLiteral("Keep"));
    QCOMPARE(deviceValue(200, "in/3/name"), QStringLiteral("Kept"));
}

void TstSystemFaults::garbageOnConnection_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : { "random", "lengths", "prefixes", "fields" })
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Bad bytes on every connection: the application logs them, may drop the
// connection, and reconnects; nothing crashes, nothing is lost.
void TstSystemFaults::garbageOnConnection()
{
    QFETCH(QString, kind);
    panel(QStringLiteral("malformed %1 50\n").arg(kind).toUtf8());
    // Whatever the bytes did, the machines settle again.
    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(200), 40000);
    checkNothingLost();
    QCOMPARE(deviceValue(200, "in/3/name"), QStringLiteral("Kept"));
}

// Broken announces from another host on the discovery port: no machine is
// made of them and the known ones are untouched.
void TstSystemFaults::malformedAnnounces()
{
    QVERIFY(m_rig.lab().enter(3));
    QUdpSocket sender;
    const bool bound = sender.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    m_rig.lab().leave();
    QVERIFY(m_rig.lab().enter(1));
    QVERIFY(bound);

    const QByteArray good(
        "$DDPIAH\x07\x08\x0a\x4d\x00\x02\xc0\xa8\x01\x01\x00\x00\x34\x12\x05Stage\x02t2\x00\x02t3\x05SkuaL"
        "\x01\x00\x03\x01\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00",
        54);
    QList<QByteArray> bad { QByteArray(), QByteArray("$"), QByteArray("$DDPIAH"),
        QByteArray("$DDPSETOFFLINE"), QByteArray(1500, '\xff'), QByteArray(8, '\0') };
    for (int cut = 8; cut < 26; cut += 3) // up to the middle of the name
        bad.append(good.left(cut));
    QByteArray longName = good;
    longName[21] = char(0xff); // a name length far past the datagram
    bad.append(longName);
    const int orphans = m_system->orphanMap().size();
    for (const QByteArray &datagram : qAsConst(bad))
        sender.writeDatagram(datagram, QHostAddress(QStringLiteral("10.77.0.255")), ComConstants::nddpPort);

    // Announces of the real devices keep coming and are still understood.
    QTest::qWait(2000);
    QVERIFY(m_system->networkEnabled());
    QCOMPARE(m_system->orphanMap().size(), orphans);
    QVERIFY(!m_system->machineByHandle(0x1234));
    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(200), 30000);
    checkNothingLost();
}

// Restarted while refreshing, the processor comes back with a fresh device's
// values: the session keeps its own and marks the machine ConnectedDirty.
void TstSystemFaults::restartedMidRefresh()
{
    atNextRefresh("restart 300\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_proc->connectionStatus() == Machine::ConnectedDirty && m_proc->isRefreshed(), 40000);
    checkNothingLost();
    QVERIFY(deviceValue(100, "in/2/name") != QLatin1String("Keep"));
}

// Restarted with other values while in the session, between refreshes.
void TstSystemFaults::restartedWithChangedValues()
{
    panel("set 100 in/2/name Keep\nset 200 in/3/name Kept\n");
    QTRY_VERIFY_WITH_TIMEOUT(settled(100), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/2/name"), QStringLiteral("Keep"), 10000);
    panel("restart 300\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_amp->connectionStatus() == Machine::Disconnected, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_amp->connectionStatus() == Machine::ConnectedDirty && m_amp->isRefreshed()
            && m_proc->connectionStatus() == Machine::ConnectedDirty && m_proc->isRefreshed(),
        40000);
    checkNothingLost();
}

// One device connected and disconnected many times by a client of its own:
// the device ends with no connection left over and the session undisturbed.
// A stranger on the network, connected as a device of its own (0x0666),
// reports a gain, a mute, group values and a group record under the
// processor's handle: neither the processor's machine nor the device itself
// changes, and no group appears.
void TstSystemFaults::spoofedReportsChangeNothing()
{
    QProcess *stranger = m_rig.lab().start(3, QStringLiteral(DEVSIM_PROGRAM),
        { "--model", "ArcoS", "--handle", "0x0666", "--name", "Stranger" });
    QTRY_VERIFY_WITH_TIMEOUT(settled(0x0666), 30000);
    const QStringList paths { "out/1/gain", "in/1/mute", "in/1/group/1/gain", "overlays" };
    QStringList onDevice;
    QList<QVariant> inModel;
    for (const QString &path : paths) {
        onDevice << deviceValue(100, path);
        inModel << value(100, path);
    }
    const int groups = m_system->groupMap().size();
    QByteArray commands = "set 0x0666 out/1/gain -20\nset 0x0666 in/1/mute true\n"
                          "set 0x0666 in/1/group/1/gain -20\ngroup 0x0666 1 10 10 1 2\n";
    for (const QString &path : paths)
        commands += "spoof 0x0666 100 " + path.toUtf8() + '\n';
    // Reported after the spoofs on the same connection: once it is in, they are too.
    commands += "set 0x0666 in/2/mute true\n";
    const int before = m_rig.lab().output(stranger).count("devsim: ok");
    stranger->write(commands);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_rig.lab().output(stranger).count("devsim: ok") >= before + commands.count('\n'), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(value(0x0666, "in/2/mute"), QVariant(true), 10000);

    for (int i = 0; i < paths.size(); ++i) {
        QCOMPARE(value(100, paths.at(i)), inModel.at(i));
        QCOMPARE(deviceValue(100, paths.at(i)), onDevice.at(i));
    }
    QCOMPARE(m_system->groupMap().size(), groups);
    QVERIFY(settled(100) && settled(200));
    m_rig.lab().stop(stranger);
    QTRY_VERIFY_WITH_TIMEOUT(!settled(0x0666), 15000);
    checkNothingLost();
}

void TstSystemFaults::connectDisconnectCycles()
{
    const int cycles = qEnvironmentVariableIsSet("CARDELA_FAULT_CYCLES")
        ? qEnvironmentVariableIntValue("CARDELA_FAULT_CYCLES")
        : 1000;
    auto openConnections = [&] { return m_rig.simulatorCount(100, QStringLiteral("open")); };
    const int open = openConnections();
    QVERIFY(open >= 2);

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < cycles; ++i) {
        ComClient client(nullptr, 200, m_rig.address(200), QStringLiteral("ArcoS"));
        QSignalSpy messages(&client, &ComClient::message);
        client.connectToDevice();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const QList<QVariant> &m : qAsConst(messages))
                             if (m.at(0).value<ComMessage>().type == ComMessage::Connected)
                                 return true;
                         return false;
                     },
                     10000),
            qPrintable(QStringLiteral("cycle %1 did not connect").arg(i)));
        client.disconnectFromDevice();
    }
    qInfo("%d connect/disconnect cycles in %lld ms", cycles, clock.elapsed());
    QTRY_COMPARE_WITH_TIMEOUT(openConnections(), open, 15000);
    QVERIFY(settled(100) && settled(200));
    checkNothingLost();
}

QTEST_MAIN(TstSystemFaults)
#include "tst_systemfaults.moc"
