#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

#include "group.h"
#include "logfile.h"
#include "machine.h"
#include "labrig.h"
#include "netlab.h"
#include "oscremote.h"
#include "oscrequesthandler.h"
#include "oscserver.h"
#include "oscsettings.h"
#include "oscsubscriptions.h"
#include "parameter.h"
#include "system.h"

namespace {
constexpr int OscPort = 9210;

// Sends COUNT datagrams to HOST:PORT from sixteen sockets in turn (so from
// sixteen ports), paced a little so that the server reads most of them:
// "stranger" writes to made-up paths, one in ten without its terminating
// zero; "write" writes to real paths.
const char *const Flood = R"(
import random, socket, struct, sys, time
host, port, kind, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
def pad(b):
    return b + b"\0" * (4 - len(b) % 4)
def message(address):
    return pad(address.encode()) + pad(b",f") + struct.pack(">f", random.uniform(-90, 10))
socks = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(16)]
for i in range(count):
    if kind == "write":
        data = message("/vossa/machine/100/out/%d/gain" % random.randint(1, 8))
    elif i % 10 == 0:
        data = b"/vossa/%d" % i
    else:
        data = message("/vossa/machine/%d/out/%d/gain" % (random.randint(0, 65535), random.randint(1, 99)))
    socks[i % 16].sendto(data, (host, port))
    if i % 200 == 199:
        time.sleep(0.004)
print("flood: sent", count, flush=True)
)";
} // namespace

// The remote control end to end: the application's model with its OSC
// server on host 1 (bound to its lab address, allowing host 3 only), two
// processors (100 and 101) and an amplifier (200) simulated on host 2, an
// OSC client on host 3 and one that is not allowed on host 2. 100 and 200
// are in the session, 101 stays an orphan. The cases run in order.
class TstOscNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listsMachines();
    void setIsWrittenToTheDevice();
    void frontPanelChangeReachesSubscriber();
    void askAfterFrontPanelChangeAnswersTheDevice();
    void leaseEndsWhenNotRenewed();
    void starMutesEverySessionMachine();
    void groupGainReachesEveryMember();
    void refusalsWriteNothing();
    void peerNotAllowedGetsNothing();
    void malformedPacketIsDropped();
    void metersArriveInBundles();
    void workedExamplesWithLibloTools();
    void subscriptionFloodStaysBounded();
    void refusedFloodBarelyLogs();

private:
    // Sends one line to the client and waits for `count` new lines starting with `expected`.
    bool exchange(QProcess *client, const QByteArray &line, const QString &expected, int count = 1);
    int linesOf(QProcess *client, const QString &start);
    void panel(const QByteArray &commands);
    // Asks the simulator and returns its answer ("get": the stored value;
    // "subscribed": how many connections subscribe to the slot).
    QString ask(const char *question, int handle, const QString &path)
    {
        return m_rig.ask(handle, QLatin1String(question), path);
    }
    QString deviceValue(int handle, const QString &path) { return ask("get", handle, path); }
    int subscriberCount(int handle, const QString &path) { return ask("subscribed", handle, path).toInt(); }
    bool settled(int handle) const { return LabRig::isSettled(m_system.get(), handle); }

    LabRig m_rig;
    QProcess *m_client = nullptr;
    QProcess *m_intruder = nullptr;
    std::unique_ptr<System> m_system;
    std::unique_ptr<OscRemote> m_remote;
};

void TstOscNetwork::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vossa"));
    // A settings file of this test's own.
    QCoreApplication::setApplicationName(QStringLiteral("tst_oscnetwork"));
    QVERIFY2(m_rig.start(LabRig::remoteShow(), LabRig::withHosts(3)), qPrintable(m_rig.error()));
    NetLab &lab = m_rig.lab();
    const QString server = lab.hostAddress(1).toString();
    const QStringList clientArguments = { QStringLiteral(OSC_CLIENT), server, QString::number(OscPort) };
    m_client = lab.start(3, QStringLiteral("/usr/bin/python3"), clientArguments);
    m_intruder = lab.start(2, QStringLiteral("/usr/bin/python3"), clientArguments);
    {
        QSettings settings;
        settings.setValue(QLatin1String(OscSettings::EnabledKey), true);
        settings.setValue(QLatin1String(OscSettings::PortKey), OscPort);
        settings.setValue(QLatin1String(OscSettings::BindAddressKey), server);
        settings.setValue(QLatin1String(OscSettings::AllowedPeersKey), lab.hostAddress(3).toString());
        settings.setValue(QLatin1String(OscSettings::ReadOnlyKey), false);
    }
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200);
    OscTiming timing;
    timing.leaseSecondMs = 100;
    m_remote = std::make_unique<OscRemote>(m_system.get(), nullptr, timing);
    m_remote->start();
    QVERIFY2(m_remote->running(), qPrintable(m_remote->status()));

    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(101) && settled(200), 30000);
    for (int handle : { 100, 200 })
        QVERIFY(LabRig::takeIntoSession(m_system.get(), handle, 15000));
    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(200), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(lab.output(m_client).contains("osc: client ready"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(lab.output(m_intruder).contains("osc: client ready"), 10000);
}

void TstOscNetwork::cleanupTestCase()
{
    m_remote.reset();
    m_system.reset();
    m_rig.finish();
}

int TstOscNetwork::linesOf(QProcess *client, const QString &start)
{
    const QStringList lines = QString::fromUtf8(m_rig.lab().output(client)).split(QLatin1Char('\n'));
    return int(
        std::count_if(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(start); }));
}

bool TstOscNetwork::exchange(QProcess *client, const QByteArray &line, const QString &expected, int count)
{
    const int before = linesOf(client, expected);
    client->write(line + '\n');
    return QTest::qWaitFor([&] { return linesOf(client, expected) >= before + count; }, 10000);
}

void TstOscNetwork::panel(const QByteArray &commands)
{
    QVERIFY(m_rig.command(100, QString::fromUtf8(commands)));
}

void TstOscNetwork::listsMachines()
{
    QVERIFY(exchange(m_client, "/vossa/machines -", "osc: /vossa/machine ,isssT 200"));
    const QString out = QString::fromUtf8(m_rig.lab().output(m_client));
    QVERIFY2(out.contains("osc: /vossa/machine ,isssT 100 Proc Pelion Connected\n"), qPrintable(out));
    QVERIFY2(out.contains("osc: /vossa/machine ,isssF 101 Spare Pelion Connected\n"), qPrintable(out));
    QVERIFY2(out.contains("osc: /vossa/machine ,isssT 200 Amp ArcoS Connected\n"), qPrintable(out));
    // In handle order.
    QVERIFY(out.indexOf(" 100 Proc") < out.indexOf(" 101 Spare")
        && out.indexOf(" 101 Spare") < out.indexOf(" 200 Amp"));
}

void TstOscNetwork::setIsWrittenToTheDevice()
{
    QSignalSpy written(m_system->machineMap().value(100), &Machine::parameterWritten);
    m_client->write("/vossa/machine/100/out/3/gain f -6\n");
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "out/3/gain"), QStringLiteral("-6"), 10000);
    // Through the machine's parameter, like a write from the window.
    QCOMPARE(written.count(), 1);
    QCOMPARE(written.first().first().toString(), QStringLiteral("out/3/gain"));
    QVERIFY(
        exchange(m_client, "/vossa/machine/100/out/3/gain -", "osc: /vossa/machine/100/out/3/gain ,f -6"));
    // A tablet's button sends 1.0 and 0.0.
    QCOMPARE(deviceValue(100, "in/2/mute"), QStringLiteral("false"));
    m_client->write("/vossa/machine/100/in/2/mute f 1\n");
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/2/mute"), QStringLiteral("true"), 10000);
    m_client->write("/vossa/name/Proc/in/2/mute f 0\n");
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/2/mute"), QStringLiteral("false"), 10000);
}

// The output mutes are not on the set-up view: the subscription itself
// makes the device report them.
void TstOscNetwork::frontPanelChangeReachesSubscriber()
{
    const QString pattern = QStringLiteral("/vossa/machine/*/out/2/mute");
    m_client->write("/vossa/subscribe si " + pattern.toUtf8() + " 300\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_remote->subscribers().size() == 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_system->machineMap().value(200)->currentSubscriptions().contains("out/2/mute"), 10000);
    // A device outside the session is not followed, even by a pattern that matches it.
    QVERIFY(m_system->orphanMap().value(101)->remoteSubscriptions().isEmpty());
    // The subscription goes out paced: a panel change before it arrives is not reported.
    QTRY_COMPARE_WITH_TIMEOUT(subscriberCount(200, "out/2/mute"), 1, 10000);

    panel("set 200 out/2/mute 1\n");
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(m_client, "osc: /vossa/machine/200/out/2/mute ,T") == 1, 10000);
    m_client->write("/vossa/unsubscribe s " + pattern.toUtf8() + "\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_remote->subscribers().isEmpty(), 10000);
}

// A value nobody follows is not reported by the device: the ask reads it
// from the device before answering.
void TstOscNetwork::askAfterFrontPanelChangeAnswersTheDevice()
{
    Machine *proc = m_system->machineMap().value(100);
    QVERIFY(!proc->currentSubscriptions().contains(QStringLiteral("out/6/gain")));
    QVERIFY(exchange(m_client, "/vossa/machine/100/out/6/gain -", "osc: /vossa/machine/100/out/6/gain ,f 0"));
    panel("set 100 out/6/gain -4\n");
    QVERIFY(
        exchange(m_client, "/vossa/machine/100/out/6/gain -", "osc: /vossa/machine/100/out/6/gain ,f -4"));
    QCOMPARE(proc->parameter(QStringLiteral("out/6/gain"))->value().toDouble(), -4.0);
}

void TstOscNetwork::leaseEndsWhenNotRenewed()
{
    // Twenty lease seconds of 100 ms each: long enough for a loaded machine
    // to see the change within it.
    m_client->write("/vossa/subscribe si /vossa/machine/100/in/1/mute 20\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_remote->subscribers().size() == 1, 10000);
    // The device answers the subscription with the value it holds: a write
    // sent before that answer arrives would be overtaken by it.
    QTRY_COMPARE_WITH_TIMEOUT(subscriberCount(100, "in/1/mute"), 1, 10000);
    Machine *proc = m_system->machineMap().value(100);
    proc->parameter("in/1/mute")->setValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(m_client, "osc: /vossa/machine/100/in/1/mute ,T") == 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_remote->subscribers().isEmpty(), 10000);

    proc->parameter("in/1/mute")->setValue(false);
    // The answer to the question comes; the change before it never did.
    QVERIFY(exchange(m_client, "/vossa/machine/100/in/1/mute -", "osc: /vossa/machine/100/in/1/mute ,F"));
    QCOMPARE(linesOf(m_client, "osc: /vossa/machine/100/in/1/mute"), 2);
}

void TstOscNetwork::starMutesEverySessionMachine()
{
    QCOMPARE(deviceValue(101, "mute_all"), QStringLiteral("false"));
    m_client->write("/vossa/machine/*/mute_all T\n");
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "mute_all"), QStringLiteral("true"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(200, "mute_all"), QStringLiteral("true"), 10000);
    // The orphan is not in the session.
    QCOMPARE(deviceValue(101, "mute_all"), QStringLiteral("false"));
    m_client->write("/vossa/machine/*/mute_all F\n");
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "mute_all"), QStringLiteral("false"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(200, "mute_all"), QStringLiteral("false"), 10000);
}

void TstOscNetwork::groupGainReachesEveryMember()
{
    Machine *proc = m_system->machineMap().value(100);
    Machine *amp = m_system->machineMap().value(200);
    m_system->actionAddGroup();
    Group *group = m_system->groupMap().value(0);
    QVERIFY(group);
    proc->setModuleMembership(0, 0);
    proc->setModuleMembership(0, 3);
    amp->setModuleMembership(0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(group->members().size() == 3, 15000);

    m_client->write("/vossa/group/1/gain f -7\n");
    for (const auto &slot : QList<QPair<int, QString>> {
             { 100, "in/1/group/1/gain" }, { 100, "in/4/group/1/gain" }, { 200, "in/2/group/1/gain" } })
        QTRY_COMPARE_WITH_TIMEOUT(deviceValue(slot.first, slot.second), QStringLiteral("-7"), 10000);
    QCOMPARE(deviceValue(100, "in/2/group/1/gain"), QStringLiteral("0"));
    QVERIFY(exchange(m_client, "/vossa/group/1/gain -", "osc: /vossa/group/1/gain ,f -7"));

    // A subscriber of the group hears a change made on one member's device.
    m_client->write("/vossa/subscribe si /vossa/group/1/mute 300\n");
    QTRY_COMPARE_WITH_TIMEOUT(subscriberCount(200, "in/2/group/1/mute"), 1, 10000);
    panel("set 200 in/2/group/1/mute 1\n");
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(m_client, "osc: /vossa/group/1/mute ,T") == 1, 10000);
    m_client->write("/vossa/unsubscribe s /vossa/group/1/mute\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_remote->subscribers().isEmpty(), 10000);
}

void TstOscNetwork::refusalsWriteNothing()
{
    const QString gain = QStringLiteral("/vossa/machine/100/out/4/gain");
    QCOMPARE(deviceValue(100, "out/4/gain"), QStringLiteral("0"));
    m_remote->actionSetReadOnly(true);
    QVERIFY(m_remote->running());
    QVERIFY(exchange(m_client, gain.toUtf8() + " f -9", "osc: /vossa/error ,ss " + gain + " read-only"));
    m_remote->actionSetReadOnly(false);
    QVERIFY(exchange(m_client, gain.toUtf8() + " s loud", "osc: /vossa/error ,ss " + gain + " wrong type"));
    QVERIFY(exchange(m_client, "/vossa/machine/100/out/9/gain f -9",
        "osc: /vossa/error ,ss /vossa/machine/100/out/9/gain unknown path"));
    QVERIFY(exchange(m_client, "/vossa/machine/300/out/4/gain f -9",
        "osc: /vossa/error ,ss /vossa/machine/300/out/4/gain unknown machine"));
    QCOMPARE(deviceValue(100, "out/4/gain"), QStringLiteral("0"));
    QCOMPARE(m_system->machineMap().value(100)->parameter("out/4/gain")->value().toDouble(), 0.0);

    // A device found on the network but not in the session is nobody's to change.
    QVERIFY(exchange(m_client, "/vossa/machine/101/name s HIJACK",
        "osc: /vossa/error ,ss /vossa/machine/101/name not in the session"));
    QVERIFY(exchange(m_client, "/vossa/machine/{101,300}/out/1/mute T",
        "osc: /vossa/error ,ss /vossa/machine/{101,300}/out/1/mute not in the session"));
    QVERIFY(deviceValue(101, "name").startsWith(QLatin1String("Spare ")));
    QCOMPARE(deviceValue(101, "out/1/mute"), QStringLiteral("false"));
}

void TstOscNetwork::peerNotAllowedGetsNothing()
{
    QSignalSpy received(m_remote->server(), &OscServer::received);
    m_intruder->write("/vossa/machine/100/out/4/gain f -9\n/vossa/machines -\n/vossa/nothing -\n");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 3, 10000);
    QCOMPARE(received.first().first().value<OscPeer>().address, m_rig.lab().hostAddress(2));
    // A round trip of the allowed client after them: the server has answered everything it meant to.
    QVERIFY(exchange(m_client, "/vossa/system/mute_all -", "osc: /vossa/system/mute_all ,F"));
    QCOMPARE(linesOf(m_intruder, "osc: /"), 0);
    QCOMPARE(deviceValue(100, "out/4/gain"), QStringLiteral("0"));
}

void TstOscNetwork::malformedPacketIsDropped()
{
    for (int n = 0; n < 3; ++n)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("OSC: dropped a malformed packet from "));
    // An address without its terminating zero, a type tag without its
    // argument, and a message without the type tag string OSC 1.0 asks for.
    m_client->write("raw 2f766f737361\nraw 2f610000"
                    "2c660000\nraw 2f766f7373612f6d616368696e657300\n");
    QVERIFY(exchange(m_client, "/vossa/system/network -", "osc: /vossa/system/network ,T"));
}

// The output meters of a processor, which the set-up view does not show:
// the subscription makes the device report them (its meters move 20 times a
// second), and the client receives them in bundles, no address more often
// than 20 times a second.
void TstOscNetwork::metersArriveInBundles()
{
    const int bundlesBefore = linesOf(m_client, "osc: #bundle");
    QElapsedTimer clock;
    clock.start();
    m_client->write("/vossa/subscribe si /vossa/machine/100/out/*/meter 300\n");
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(m_client, "osc: #bundle") >= bundlesBefore + 20, 30000);
    m_client->write("/vossa/unsubscribe s /vossa/machine/100/out/*/meter\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_remote->subscribers().isEmpty(), 10000);
    const qint64 elapsedMs = clock.elapsed();
    for (int n = 1; n <= 8; ++n) {
        const int count
            = linesOf(m_client, QStringLiteral("osc: /vossa/machine/100/out/%1/meter ,f ").arg(n));
        QVERIFY2(count >= 10 && count <= elapsedMs / 50 + 2,
            qPrintable(QStringLiteral("out/%1: %2 values in %3 ms").arg(n).arg(count).arg(elapsedMs)));
    }
    QCOMPARE(linesOf(m_client, "osc: undecodable"), 0);
}

// The README's worked examples, sent as a cue program, a button panel and a
// tablet controller send them: with liblo's own tools from the client's host.
void TstOscNetwork::workedExamplesWithLibloTools()
{
    const QString server = m_rig.lab().hostAddress(1).toString();
    const auto oscsend = [&](const QStringList &arguments) {
        QProcess *send = m_rig.lab().start(3, QStringLiteral("/usr/bin/oscsend"),
            QStringList { server, QString::number(OscPort) } + arguments);
        QVERIFY2(send, "oscsend (liblo-tools) is missing");
        QVERIFY(send->waitForFinished(10000));
        QCOMPARE(send->exitCode(), 0);
    };
    // A cue: the gain of output 7 of the processor, then every session machine unmuted.
    oscsend({ "/vossa/machine/100/out/7/gain", "f", "-4.5" });
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "out/7/gain"), QStringLiteral("-4.5"), 10000);
    // A button panel: a button sends 1.0 when pressed, 0.0 when released.
    oscsend({ "/vossa/name/Amp/out/3/mute", "f", "1.0" });
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(200, "out/3/mute"), QStringLiteral("true"), 10000);
    oscsend({ "/vossa/name/Amp/out/3/mute", "f", "0.0" });
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(200, "out/3/mute"), QStringLiteral("false"), 10000);
    // A tablet's fader at 66 % of its travel: 0 dB, where the view's fader puts it.
    oscsend({ "/vossa/machine/{100,200}/out/2/gain/norm", "f", "0.66" });
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(200, "out/2/gain"), QStringLiteral("0"), 10000);
    oscsend({ "/vossa/machine/{100,200}/out/2/gain/norm", "f", "0.33" });
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "out/2/gain"), QStringLiteral("-20"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(200, "out/2/gain"), QStringLiteral("-20"), 10000);

    // The tablet's feedback: oscdump on another port of the tablet's host.
    QProcess *dump = m_rig.lab().start(
        3, QStringLiteral("/usr/bin/oscdump"), { QStringLiteral("-L"), QStringLiteral("9211") });
    QVERIFY2(dump, "oscdump (liblo-tools) is missing");
    QTest::qWait(200);
    oscsend({ "/vossa/subscribe", "sii", "/vossa/machine/200/out/[1-4]/mute", "60", "9211" });
    QTRY_COMPARE_WITH_TIMEOUT(subscriberCount(200, "out/4/mute"), 1, 10000);
    panel("set 200 out/4/mute 1\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(dump).contains("/vossa/machine/200/out/4/mute T"), 10000);
    oscsend({ "/vossa/unsubscribe", "si", "/vossa/machine/200/out/[1-4]/mute", "9211" });
    QTRY_VERIFY_WITH_TIMEOUT(m_remote->subscribers().isEmpty(), 10000);
    panel("set 200 out/4/mute 0\n");
}

// Thousands of subscription attempts from the allowed client, most of them
// refused: every one is answered and the number kept stays bounded (what
// the flood costs the event loop is measured by bench_osc).
void TstOscNetwork::subscriptionFloodStaysBounded()
{
    // In rounds the client's own receive buffer holds the answers of; none
    // of the handles is a machine of the lab, so no value follows.
    int expectedErrors = linesOf(m_client, "osc: /vossa/error");
    for (int round = 0; round < 50; ++round) {
        QByteArray lines;
        for (int n = round * 100; n < (round + 1) * 100; ++n) {
            // Leases longer than the test, so none ends meanwhile.
            lines += n % 2
                ? QByteArray("/vossa/subscribe si /vossa/junk/") + QByteArray::number(n) + " 3600\n"
                : QByteArray("/vossa/subscribe si /vossa/machine/") + QByteArray::number(1000 + n)
                    + "/out/*/meter 3600\n";
            if (n % 2 || n / 2 >= OscSubscriptions::MaxPerHost)
                ++expectedErrors;
        }
        m_client->write(lines);
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(m_client, "osc: /vossa/error"), expectedErrors, 10000);
    }
    QCOMPARE(m_remote->handler()->subscriptions()->count(), OscSubscriptions::MaxPerHost);
    m_remote->handler()->subscriptions()->clear();
}

// 100,000 refused datagrams (from a peer that is not allowed, malformed, or
// writes while the remote control is read-only) reach the daily log file as
// fewer than 100 lines in any second.
void TstOscNetwork::refusedFloodBarelyLogs()
{
    QTemporaryDir logDir;
    QVERIFY(logDir.isValid());
    QVERIFY(LogFile::install(logDir.path()));
    QSignalSpy received(m_remote->server(), &OscServer::received);
    m_remote->actionSetReadOnly(true);
    const QString server = m_rig.lab().hostAddress(1).toString();
    QProcess *stranger = m_rig.lab().start(2, QStringLiteral("/usr/bin/python3"),
        { "-c", Flood, server, QString::number(OscPort), "stranger", "80000" });
    QProcess *writer = m_rig.lab().start(3, QStringLiteral("/usr/bin/python3"),
        { "-c", Flood, server, QString::number(OscPort), "write", "20000" });
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(stranger).contains("flood: sent 80000")
            && m_rig.lab().output(writer).contains("flood: sent 20000"),
        120000);
    m_remote->actionSetReadOnly(false);
    // A round trip after the flood: the server has read what it kept.
    QVERIFY(exchange(m_client, "/vossa/system/mute_all -", "osc: /vossa/system/mute_all ,F"));
    const int handled = received.count();
    const QString path = LogFile::currentPath();
    LogFile::uninstall();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QMap<QByteArray, int> perSecond; // by the time of day the line carries
    int refusals = 0;
    for (const QByteArray &line : lines) {
        const int at = line.indexOf("] ");
        if (at < 0)
            continue;
        ++perSecond[line.mid(at + 2, 8)];
        if (line.contains("not allowed") || line.contains("malformed") || line.contains("read-only"))
            ++refusals;
    }
    const int busiest = perSecond.isEmpty() ? 0 : *std::max_element(perSecond.cbegin(), perSecond.cend());
    const QString summary
        = QStringLiteral("%1 datagrams handled, %2 lines, %3 refusal lines, at most %4 in a second")
              .arg(handled)
              .arg(lines.size())
              .arg(refusals)
              .arg(busiest);
    qInfo().noquote() << summary;
    // A real flood reached the handler, and its refusals were logged.
    QVERIFY2(handled >= 5000, qPrintable(summary));
    QVERIFY2(refusals >= 3, qPrintable(summary));
    QVERIFY2(busiest < 100, qPrintable(summary));
    m_rig.lab().stop(stranger);
    m_rig.lab().stop(writer);
}

QTEST_MAIN(TstOscNetwork)
#include "tst_oscnetwork.moc"
