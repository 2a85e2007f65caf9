// The dispatcher and its connections against device simulators over real
// sockets: host 1 runs the dispatcher (in this process, moved into host 1's
// namespace), hosts 2 and 3 run simulators. Host 2 is reached through two
// networks, so its announces arrive through two interfaces.
#include <QtTest>

#include <QProcess>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "comdispatch.h"
#include "freqconv.h"
#include "nddp.h"
#include "labrig.h"
#include "netlab.h"

namespace {

constexpr quint16 amp = 0x1234; // ArcoL on host 2
constexpr quint16 processor = 0x0042; // PelionF on host 3

bool sockOption(int fd, int level, int option)
{
    int value = 0;
    socklen_t size = sizeof value;
    return getsockopt(fd, level, option, &value, &size) == 0 && value != 0;
}

} // namespace

class TestComNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oneConnectionPerDevice();
    void readsWritesAndEarlyRequests();
    void silentDeviceIsDroppedAndReconnected();
    void heartbeatOnlyDeviceStaysConnected();
    void stalledConnectionsKeepLiveDevice();
    void busyModelThread();
    void connectionsOnSeveralThreads();
    void slowModelPausesReading();
    void splitAndPairedFrames();
    void nestedLoopKeepsOrder();
    void writeAfterLookupIsReadBack_data();
    void writeAfterLookupIsReadBack();
    void malformedBytesNeverCrash_data();
    void malformedBytesNeverCrash();
    void networkOffAndOn();

private:
    void control(QProcess *sim, const QByteArray &line);
    QList<ComMessage> of(quint16 handle, int type = -1, const QString &name = QString()) const
    {
        return LabRig::messagesOf(m_messages, handle, type, name);
    }
    int countOf(quint16 handle, int type, const QString &name = QString()) const
    {
        return of(handle, type, name).size();
    }
    // The names of the values reported for `handle` that are among `names`, in order.
    QStringList answeredNames(quint16 handle, const QStringList &names) const;
    bool waitConnected(quint16 handle, int times = 1, int timeoutMs = 15000);
    // Holds the connections' thread for that long and returns after.
    void stallConnections(int ms);

    LabRig m_rig;
    QProcess *m_sim2 = nullptr;
    QProcess *m_sim3 = nullptr;
    std::unique_ptr<ComDispatch> m_dispatch;
    QList<ComMessage> m_messages;
};

void TestComNetwork::initTestCase()
{
    LabRig::Options options;
    // A second network between hosts 1 and 2.
    options.prepare = [](NetLab &lab, QString *error) {
        const QString h1 = lab.hostNamespace(1);
        const QString h2 = lab.hostNamespace(2);
        const QList<QStringList> commands {
            { "-n", h1, "link", "add", "eth1", "type", "veth", "peer", "name", "eth1", "netns", h2 },
            { "-n", h1, "addr", "add", "10.78.0.1/24", "dev", "eth1" },
            { "-n", h2, "addr", "add", "10.78.0.2/24", "dev", "eth1" },
            { "-n", h1, "link", "set", "eth1", "up" },
            { "-n", h2, "link", "set", "eth1", "up" },
        };
        for (const QStringList &args : commands) {
            if (QProcess::execute(QStringLiteral("ip"), args) != 0) {
                *error = QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(" failed");
                return false;
            }
        }
        return true;
    };
    options.hostReadyText = { { 2, "listening on eth1" }, { 3, "tcp listening" } };
    QVERIFY2(m_rig.start({ { 0x1234, "SkuaL", "Stage left", 2, R"("firmware": "0x0103")" },
                             { 0x0042, "PelionF", "Front fill", 3, R"("firmware": "0x0207")" } },
                 options),
        qPrintable(m_rig.error()));
    m_sim2 = m_rig.simulator(0x1234);
    m_sim3 = m_rig.simulator(0x0042);
}

void TestComNetwork::cleanupTestCase()
{
    m_dispatch.reset();
    if (m_rig.isStarted())
        QVERIFY(m_rig.simulatorsRunning()); // the simulators never crashed
    m_rig.finish();
}

void TestComNetwork::init()
{
    m_messages.clear();
    m_dispatch = LabRig::recordingDispatch(&m_messages);
}

void TestComNetwork::cleanup()
{
    m_dispatch.reset();
    for (QProcess *sim : { m_sim2, m_sim3 })
        control(sim, "unmute\necho on\nbeat 0\nlag 0");
}

void TestComNetwork::control(QProcess *sim, const QByteArray &line)
{
    sim->write(line + '\n');
    sim->waitForBytesWritten(5000);
}

QStringList TestComNetwork::answeredNames(quint16 handle, const QStringList &names) const
{
    QStringList answered;
    for (const ComMessage &m : of(handle, ComMessage::Write)) {
        if (names.contains(m.name))
            answered << m.name;
    }
    return answered;
}

bool TestComNetwork::waitConnected(quint16 handle, int times, int timeoutMs)
{
    return QTest::qWaitFor([&] { return countOf(handle, ComMessage::Connected) >= times; }, timeoutMs);
}

void TestComNetwork::stallConnections(int ms)
{
    const QList<ComClient *> clients = m_dispatch->clients();
    QVERIFY(!clients.isEmpty());
    QMetaObject::invokeMethod(
        clients.first(), [ms] { QThread::msleep(ulong(ms)); }, Qt::BlockingQueuedConnection);
}

void TestComNetwork::oneConnectionPerDevice()
{
    QSignalSpy announces(m_dispatch->nddp(), &Nddp::message);
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(amp));
    QVERIFY(waitConnected(processor));

    // Several rounds, and host 2's announces through both interfaces.
    const auto ampAddresses = [&] {
        QSet<QString> seen;
        for (const QList<QVariant> &args : announces) {
            const NddpMessage msg = args.at(0).value<NddpMessage>();
            if (msg.handle == amp)
                seen.insert(msg.ipAddress.toString());
        }
        return seen;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ampAddresses().size() == 2 && announces.count() >= 10, 20000);

    for (quint16 handle : { amp, processor }) {
        QStringList identity;
        for (const ComMessage &m : of(handle, ComMessage::Write)) {
            if (m.name != QLatin1String("heartbeat"))
                identity << m.name;
        }
        QCOMPARE(identity, QStringList({ "model_name", "firmware_version", "oem_name", "ip_address" }));
        QCOMPARE(countOf(handle, ComMessage::Connected), 1);
        QCOMPARE(countOf(handle, ComMessage::Disconnected), 0);
    }
    QCOMPARE(of(amp, 0, "model_name").value(0).value, QVariant("ArcoL"));
    QCOMPARE(of(amp, 0, "firmware_version").value(0).value, QVariant(0x0103));
    QCOMPARE(of(amp, 0, "oem_name").value(0).value, QVariant("Stage left"));
    QCOMPARE(of(processor, 0, "ip_address").value(0).value, QVariant("10.77.0.3"));
    // Connected, then the first heartbeat notification.
    const QList<ComMessage> fromClient = of(processor);
    QCOMPARE(fromClient.at(4).type, int(ComMessage::Connected));
    QCOMPARE(fromClient.at(5).name, QStringLiteral("heartbeat"));
    QCOMPARE(fromClient.at(5).value.userType(), int(QMetaType::QTime));

    const QList<ComClient *> clients = m_dispatch->clients();
    QCOMPARE(clients.size(), 2);
    for (ComClient *client : clients) {
        // Keep-alive and low delay really reach the connected socket, looked
        // at on the connections' own thread.
        bool connected = false;
        bool keepAlive = false;
        bool noDelay = false;
        QMetaObject::invokeMethod(
            client,
            [&] {
                const QAbstractSocket *socket = client->findChild<QAbstractSocket *>();
                connected = socket && socket->state() == QAbstractSocket::ConnectedState;
                const int fd = socket ? int(socket->socketDescriptor()) : -1;
                keepAlive = fd >= 0 && sockOption(fd, SOL_SOCKET, SO_KEEPALIVE);
                noDelay = fd >= 0 && sockOption(fd, IPPROTO_TCP, TCP_NODELAY);
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(connected);
        QVERIFY(keepAlive);
        QVERIFY(noDelay);
    }
    control(m_sim2, "stats");
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(m_sim2).contains("stats connections=1 open=1"), 10000);
}

void TestComNetwork::readsWritesAndEarlyRequests()
{
    // A write made while the link is still coming up is discarded: here the
    // connection, on its own thread, is up by the time the write is made,
    // but the model has not heard so yet.
    connect(m_dispatch.get(), &ComDispatch::message, this, [this](const ComMessage &m) {
        if (m.handle == processor && m.name == QLatin1String("model_name")) {
            QThread::msleep(300);
            m_dispatch->dispatch(ComMessage(processor, ComMessage::Write, "in/2/name", "Early"));
        }
    });
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(processor));

    m_dispatch->dispatch(ComMessage(processor, ComMessage::Write, "out/1/gain", 1.2345));
    const QStringList reads { "name", "firmware_version", "out/1/gain", "out/1/high_pass/freq", "in/2/name",
        "out/1/high_pass/type", "device_handle" };
    for (const QString &name : reads)
        m_dispatch->dispatch(ComMessage(processor, ComMessage::Read, name));
    QTRY_VERIFY_WITH_TIMEOUT(countOf(processor, 0, "device_handle") == 1, 10000);

    QStringList names;
    for (const ComMessage &m : of(processor, ComMessage::Write)) {
        if (m.name != QLatin1String("heartbeat") && m.name != QLatin1String("model_name")
            && m.name != QLatin1String("oem_name") && m.name != QLatin1String("ip_address")
            && !(m.name == QLatin1String("firmware_version") && names.isEmpty()))
            names << m.name;
    }
    // The echo of the write first, at once, then the reads in request order.
    QCOMPARE(names, QStringList { "out/1/gain" } + reads);
    const QList<ComMessage> gains = of(processor, 0, "out/1/gain");
    QCOMPARE(gains.size(), 2);
    QCOMPARE(gains.at(0).value.toDouble(), 1.235); // quantised to the device's 0.005 dB steps
    QCOMPARE(gains.at(1).value.toDouble(), 1.235); // and stored so by the device
    QCOMPARE(of(processor, 0, "name").value(0).value, QVariant("Front fill"));
    QCOMPARE(of(processor, 0, "firmware_version").last().value, QVariant(0x0207));
    QCOMPARE(of(processor, 0, "in/2/name").value(0).value, QVariant("In 2"));
    QCOMPARE(of(processor, 0, "out/1/high_pass/type").value(0).value, QVariant("1st Order"));
    QVERIFY(qAbs(of(processor, 0, "out/1/high_pass/freq").value(0).value.toDouble() - 19.9986) < 0.001);
    QCOMPARE(of(processor, 0, "device_handle").value(0).value, QVariant(QByteArray("\x00\x42", 2)));
}

void TestComNetwork::silentDeviceIsDroppedAndReconnected()
{
    // When the amplifier was last heard (its heartbeats and reports), and when it was dropped.
    QElapsedTimer clock;
    clock.start();
    qint64 lastHeardMs = -1;
    qint64 droppedMs = -1;
    connect(m_dispatch.get(), &ComDispatch::message, this, [&](const ComMessage &m) {
        if (m.handle != amp || droppedMs >= 0)
            return;
        if (m.type == ComMessage::Disconnected)
            droppedMs = clock.elapsed();
        else if (m.type == ComMessage::Write)
            lastHeardMs = clock.elapsed();
    });
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(amp));
    QVERIFY(waitConnected(processor));
    control(m_sim2, "mute");
    QTRY_COMPARE_WITH_TIMEOUT(countOf(amp, ComMessage::Disconnected), 1, 15000);
    // Dropped within its window: more than the 3 s limit after it was last
    // heard, and not much later. The connection notes the time before it
    // passes a heartbeat on, and a loaded machine may let a few milliseconds
    // pass before this side looks at its clock.
    const qint64 silenceMs = droppedMs - lastHeardMs;
    QVERIFY2(silenceMs >= ComConstants::deadPeerTimeoutMs - 20, qPrintable(QString::number(silenceMs)));
    QVERIFY2(silenceMs <= ComConstants::deadPeerTimeoutMs + 250, qPrintable(QString::number(silenceMs)));
    QCOMPARE(countOf(processor, ComMessage::Disconnected), 0);

    control(m_sim2, "unmute");
    QTRY_COMPARE_WITH_TIMEOUT(countOf(amp, 0, "model_name"), 2, 15000);
    QVERIFY(waitConnected(amp, 2));
    QCOMPARE(m_dispatch->clients().size(), 2);
}

void TestComNetwork::heartbeatOnlyDeviceStaysConnected()
{
    control(m_sim3, "echo off\nbeat 900");
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(processor));
    // Six heartbeats 900 ms apart outlast the 3 s limit with room to spare.
    QTRY_VERIFY_WITH_TIMEOUT(countOf(processor, 0, "heartbeat") >= 7, 20000);
    QCOMPARE(countOf(processor, ComMessage::Disconnected), 0);
}

// The connections' thread stalls (a loaded machine, a debugger) past the
// dead-peer limit. Neither live device is dropped for the silence: the
// processor went on talking on its own (what it said waits unread), the
// amplifier only answers heartbeats, and none went out meanwhile. A device
// that stays silent after the stall still is.
void TestComNetwork::stalledConnectionsKeepLiveDevice()
{
    control(m_sim3, "beat 100");
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(processor));
    QVERIFY(waitConnected(amp));
    QTRY_VERIFY_WITH_TIMEOUT(countOf(processor, 0, "heartbeat") >= 3, 10000);
    stallConnections(ComConstants::deadPeerTimeoutMs + 500);
    for (quint16 handle : { processor, amp }) {
        const int heard = countOf(handle, 0, "heartbeat");
        QTRY_VERIFY_WITH_TIMEOUT(countOf(handle, 0, "heartbeat") > heard + 2, 10000);
    }
    QCOMPARE(countOf(processor, ComMessage::Disconnected), 0);
    QCOMPARE(countOf(amp, ComMessage::Disconnected), 0);

    control(m_sim2, "mute");
    stallConnections(ComConstants::deadPeerTimeoutMs + 500);
    QTRY_COMPARE_WITH_TIMEOUT(countOf(amp, ComMessage::Disconnected), 1, 10000);
    QCOMPARE(countOf(processor, ComMessage::Disconnected), 0);
}

// The model's thread is held (a view built, a session loaded) while
// requests wait: the connection sends them at its pace meanwhile, and the
// answers wait for the model, in order. A connection this side drops before
// the model took what it had reported is not heard from again.
void TestComNetwork::busyModelThread()
{
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(processor));
    QStringList asked;
    for (int i = 0; i < 100; ++i) {
        asked << (i % 3 == 0 ? "name" : i % 3 == 1 ? "out/1/gain" : "in/2/name");
        m_dispatch->dispatch(ComMessage(processor, ComMessage::Read, asked.last()));
    }
    // 200 ms of pacing, ten times over.
    QThread::msleep(2000);
    QCOMPARE(m_dispatch->queuedMessages(), 0);
    auto answers = [this] { return answeredNames(processor, { "name", "out/1/gain", "in/2/name" }); };
    QTRY_COMPARE_WITH_TIMEOUT(answers().size(), asked.size(), 5000);
    QCOMPARE(answers(), asked);

    for (int i = 0; i < 50; ++i)
        m_dispatch->dispatch(ComMessage(processor, ComMessage::Read, "name"));
    QThread::msleep(1500);
    // Their answers are in, still to be taken by this thread.
    m_dispatch->stopNetwork();
    m_dispatch->disconnectClient(processor);
    QCOMPARE(of(processor).last().type, int(ComMessage::Disconnected));
    const int heard = of(processor).size();
    QTest::qWait(500);
    QCOMPARE(of(processor).size(), heard);
    QCOMPARE(answers().size(), asked.size());
}

// Connections spread over threads as they come: each device on a thread of
// its own here, a burst of requests arrives whole and in order, one stalled
// thread does not hold the other's device, and a device that comes back
// takes the thread that has room.
void TestComNetwork::connectionsOnSeveralThreads()
{
    m_dispatch->setConnectionThreads(1, 2);
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(amp));
    QVERIFY(waitConnected(processor));
    QCOMPARE(m_dispatch->connectionThreadCount(), 2);
    const auto clientOf = [this](quint16 handle) -> ComClient * {
        for (ComClient *client : m_dispatch->clients()) {
            if (client->handle() == handle)
                return client;
        }
        return nullptr;
    };
    QVERIFY(clientOf(amp) && clientOf(processor));
    QVERIFY(clientOf(amp)->thread() != clientOf(processor)->thread());
    QVERIFY(clientOf(amp)->thread() != thread());

    const auto answered = [this](quint16 handle) {
        return answeredNames(handle, { "name", "out/2/gain", "in/3/name" });
    };
    QStringList asked;
    for (int i = 0; i < 60; ++i)
        asked << (i % 3 == 0 ? "name" : i % 3 == 1 ? "out/2/gain" : "in/3/name");
    for (const QString &name : qAsConst(asked)) {
        m_dispatch->dispatch(ComMessage(amp, ComMessage::Read, name));
        m_dispatch->dispatch(ComMessage(processor, ComMessage::Read, name));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        answered(amp).size() == asked.size() && answered(processor).size() == asked.size(), 5000);
    QCOMPARE(answered(amp), asked);
    QCOMPARE(answered(processor), asked);

    // The processor's thread held: the amplifier's reads are answered meanwhile.
    QElapsedTimer held;
    held.start();
    QMetaObject::invokeMethod(
        clientOf(processor), [] { QThread::msleep(2000); }, Qt::QueuedConnection);
    QTest::qWait(100);
    for (int i = 0; i < 20; ++i)
        m_dispatch->dispatch(ComMessage(amp, ComMessage::Read, "name"));
    QTRY_VERIFY_WITH_TIMEOUT(answered(amp).size() == asked.size() + 20, 1500);
    QVERIFY2(held.elapsed() < 2000, "the amplifier waited for the other thread");
    QTest::qWait(int(qMax<qint64>(0, 2200 - held.elapsed())));
    QCOMPARE(countOf(processor, ComMessage::Disconnected), 0);

    // Dropped and found again: back on the thread that has room, no third one.
    QThread *processorThread = clientOf(processor)->thread();
    m_dispatch->disconnectClient(amp);
    QVERIFY(waitConnected(amp, 2));
    QCOMPARE(m_dispatch->connectionThreadCount(), 2);
    QVERIFY(clientOf(amp)->thread() != processorThread);
    m_dispatch->dispatch(ComMessage(amp, ComMessage::Read, "in/3/name"));
    QTRY_COMPARE_WITH_TIMEOUT(answered(amp).size(), asked.size() + 21, 5000);
}

// A model that does not keep up: past its limit of reports handed over and
// not taken, the connection holds what it reads, each meter's latest value
// in the place of the older ones, even past the dead-peer limit; a setting
// the device reports meanwhile is kept, and the meters flow again once the
// model takes what it has.
void TestComNetwork::slowModelPausesReading()
{
    ComClientTiming timing;
    timing.maxReportsInFlight = 20;
    m_dispatch = std::make_unique<ComDispatch>(nullptr, timing);
    connect(
        m_dispatch.get(), &ComDispatch::message, this, [this](const ComMessage &m) { m_messages.append(m); });
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(processor));
    QStringList meters;
    for (int i = 1; i <= 4; ++i)
        meters << QStringLiteral("in/%1/meter").arg(i);
    for (int i = 1; i <= 8; ++i)
        meters << QStringLiteral("out/%1/meter").arg(i);
    for (const QString &meter : meters)
        m_dispatch->dispatch(ComMessage(processor, ComMessage::Subscribe, meter));
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Subscribe, "out/2/gain"));
    auto heard = [this] {
        int n = 0;
        for (const ComMessage &m : of(processor, ComMessage::Write))
            n += m.name.endsWith(QLatin1String("/meter")) ? 1 : 0;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(heard() >= 2 * meters.size(), 10000);
    for (int stall = 0; stall < 2; ++stall) {
        // Twelve meters at 20 Hz: about 840 values meanwhile, and a gain
        // changed on the device.
        const double gain = -4.5 - stall;
        control(m_sim3, "set 0x0042 out/2/gain " + QByteArray::number(gain));
        QThread::msleep(ComConstants::deadPeerTimeoutMs + 500);
        // Past the limit by what one read brought in at most.
        QVERIFY2(m_dispatch->reportsInFlight() <= timing.maxReportsInFlight + 3 * meters.size(),
            qPrintable(QString::number(m_dispatch->reportsInFlight())));
        const int before = heard();
        QTRY_VERIFY_WITH_TIMEOUT(heard() >= before + 10 * meters.size(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!of(processor, 0, "out/2/gain").isEmpty()
                && of(processor, 0, "out/2/gain").last().value == QVariant(gain),
            10000);
    }
    int dropped = 0;
    for (ComClient *client : m_dispatch->clients()) {
        if (client->handle() == processor)
            QMetaObject::invokeMethod(
                client, [&] { dropped = client->droppedMeters(); }, Qt::BlockingQueuedConnection);
    }
    QVERIFY2(dropped > 0, "no meter value was merged while the model was behind");
    QCOMPARE(countOf(processor, ComMessage::Disconnected), 0);
}

void TestComNetwork::splitAndPairedFrames()
{
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(amp));
    control(m_sim2, "split 0x1234 out/2/gain");
    QTRY_COMPARE_WITH_TIMEOUT(countOf(amp, 0, "out/2/gain"), 1, 10000);
    control(m_sim2, "pair 0x1234 out/3/gain out/4/name");
    QTRY_COMPARE_WITH_TIMEOUT(countOf(amp, 0, "out/4/name"), 1, 10000);
    // Anything still in flight arrives before the answer to a later read.
    m_dispatch->dispatch(ComMessage(amp, ComMessage::Read, "device_handle"));
    QTRY_COMPARE_WITH_TIMEOUT(countOf(amp, 0, "device_handle"), 1, 10000);
    QCOMPARE(countOf(amp, 0, "out/2/gain"), 1);
    QCOMPARE(countOf(amp, 0, "out/3/gain"), 1);
    QCOMPARE(countOf(amp, 0, "out/4/name"), 1);
    QCOMPARE(of(amp, 0, "out/4/name").value(0).value, QVariant("Out 4"));
}

// A handler that waits in an event loop of its own (the model does, building
// a session) goes on receiving, and in the devices' order: the rest of the
// frame it was called for before anything that came later.
void TestComNetwork::nestedLoopKeepsOrder()
{
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(amp));
    const QStringList names { "out/3/gain", "out/4/name", "device_handle" };
    QStringList order;
    QObject context;
    connect(m_dispatch.get(), &ComDispatch::message, &context, [&](const ComMessage &m) {
        if (m.handle != amp || m.type != ComMessage::Write || !names.contains(m.name))
            return;
        order << m.name;
        if (m.name != names.first())
            return;
        // A read answered while this handler waits.
        m_dispatch->dispatch(ComMessage(amp, ComMessage::Read, "device_handle"));
        QElapsedTimer waited;
        waited.start();
        while (!order.contains("device_handle") && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    });
    // Both values in one segment: one frame's worth of reports.
    control(m_sim2, "pair 0x1234 out/3/gain out/4/name");
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 10000);
    QCOMPARE(order, names);
}

// A write sent right after a read (or a subscription) of its slot: the
// answers, from before the write, come back after the write's local echo
// (the device answers late here); they are dropped, and a read-back after
// them leaves the device's word on the written value last. The device also
// reports the write to a subscriber. A write with no lookup before it costs
// only its echo.
void TestComNetwork::writeAfterLookupIsReadBack_data()
{
    QTest::addColumn<QList<int>>("lookups"); // message types sent before the write
    QTest::addColumn<QList<double>>("reported"); // the slot's reports from the write on
    const int read = ComMessage::Read;
    const int subscribe = ComMessage::Subscribe;
    // Echo, read-back (the stale answer dropped).
    QTest::newRow("read, then written") << QList<int> { read } << QList<double> { -6, -6 };
    // Echo, the device's report of the write, read-back (two stale answers dropped).
    QTest::newRow("subscribed and read, then written")
        << QList<int> { subscribe, read } << QList<double> { -6, -6, -6 };
    QTest::newRow("written alone") << QList<int>() << QList<double> { -6 };
}

void TestComNetwork::writeAfterLookupIsReadBack()
{
    QFETCH(QList<int>, lookups);
    QFETCH(QList<double>, reported);
    const QString gain = QStringLiteral("out/1/gain");
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(processor));
    // The output holds earlier rows' acknowledgements too.
    const int lagged = m_rig.lab().output(m_sim3).count("devsim: ok lag 100");
    control(m_sim3, "set 0x0042 out/1/gain 0\nlag 100");
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(m_sim3).count("devsim: ok lag 100") > lagged, 10000);
    const int before = countOf(processor, 0, gain);

    for (int type : lookups)
        m_dispatch->dispatch(ComMessage(processor, type, gain));
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Write, gain, -6.0));
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Read, "device_handle"));
    QTRY_COMPARE_WITH_TIMEOUT(countOf(processor, 0, "device_handle"), 1, 10000);

    QList<double> values;
    for (const ComMessage &m : of(processor, 0, gain).mid(before))
        values << m.value.toDouble();
    QCOMPARE(values, reported);
    const int got = m_rig.lab().output(m_sim3).count("devsim: get 0x0042 out/1/gain = -6");
    control(m_sim3, "get 0x0042 out/1/gain");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_rig.lab().output(m_sim3).count("devsim: get 0x0042 out/1/gain = -6") > got, 10000);
}

void TestComNetwork::malformedBytesNeverCrash_data()
{
    QTest::addColumn<QByteArray>("kind");
    for (const char *kind : { "random", "lengths", "prefixes", "fields" })
        QTest::newRow(kind) << QByteArray(kind);
}

void TestComNetwork::malformedBytesNeverCrash()
{
    QFETCH(QByteArray, kind);
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(amp));
    control(m_sim2, "malformed " + kind + " 300");
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(m_sim2).contains("300 " + kind + " malformed"), 10000);
    // The stream may be out of step now; a fresh connection is.
    control(m_sim2, "drop");
    QTRY_COMPARE_WITH_TIMEOUT(countOf(amp, ComMessage::Disconnected), 1, 10000);
    QVERIFY(waitConnected(amp, 2));
    m_dispatch->dispatch(ComMessage(amp, ComMessage::Read, "name"));
    QTRY_COMPARE_WITH_TIMEOUT(of(amp, 0, "name").value(0).value, QVariant("Stage left"), 10000);
}

void TestComNetwork::networkOffAndOn()
{
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(amp));
    QVERIFY(waitConnected(processor));

    // As the application switches off: discovery first, then every connection.
    m_dispatch->stopNetwork();
    QList<QPointer<ComClient>> ended;
    for (ComClient *client : m_dispatch->clients())
        ended.append(client);
    QCOMPARE(ended.size(), 2);
    m_dispatch->disconnectClient(amp);
    m_dispatch->disconnectClient(processor);
    QCOMPARE(countOf(amp, ComMessage::Disconnected), 1);
    QCOMPARE(countOf(processor, ComMessage::Disconnected), 1);
    QTest::ignoreMessage(QtInfoMsg, "Can't disconnect: client not found for handle:  4660");
    m_dispatch->disconnectClient(amp);
    QTest::ignoreMessage(QtInfoMsg, "Can't dispatch: client not found for handle:  66");
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Read, "name"));
    QCOMPARE(m_dispatch->clients().size(), 0);
    // Deleted later, on their thread.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(ended.cbegin(), ended.cend(), [](const auto &c) { return c.isNull(); }), 5000);

    m_dispatch->startNetwork();
    QVERIFY(waitConnected(amp, 2));
    QVERIFY(waitConnected(processor, 2));

    // Another instance's set-offline request reaches the model as type 7, with who asked.
    emit m_dispatch->nddp()->offlineRequestedByOther(QStringLiteral("10.77.0.9"));
    QCOMPARE(m_messages.last(),
        ComMessage(0, ComMessage::OfflineRequested, QString(), QStringLiteral("10.77.0.9")));
}

QTEST_GUILESS_MAIN(TestComNetwork)
#include "tst_comnetwork.moc"
