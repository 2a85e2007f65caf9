// One device connection against a device played by the test itself: a
// QTcpServer on 127.0.0.1 whose accepted socket the test reads frame by frame
// and writes byte by byte. Timers are shortened through ComClientTiming;
// timings are checked on both sides (not too early, not too late), and the
// pacing where the device receives it (WireTap on the loopback).
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <memory>

#include "comclient.h"
#include "privatenetwork.h"
#include "slotmap.h"
#include "wiretap.h"

namespace {

constexpr quint16 handle = 0x0102;
constexpr quint16 witnessHandle = 0x0103;
const QString model = QStringLiteral("Pelion");

const QString connectedLine = QStringLiteral("Client 258 connected on  \"127.0.0.1\"");
const QString disconnectedLine = QStringLiteral("Client 258 disconnected on \"127.0.0.1\"");
const char *deadLine = "Paired client seems dead. disconnecting";
const char *unknownPrefixLine = "WARN: unknown oip_prefix received";

// "$OIPN", two zero bytes, 127.0.0.1 twice, length 1, "H".
const QByteArray heartbeatFrame = QByteArray::fromHex("244f49504e00007f0000017f0000010100") + 'H';

QByteArray frame(const QByteArray &prefix, const QByteArray &payload)
{
    QByteArray out = prefix;
    out += QByteArray::fromHex("00007f0000017f000001");
    out += char(payload.size() & 0xFF);
    out += char(payload.size() >> 8);
    return out + payload;
}

void appendU16(QByteArray *out, quint16 value)
{
    out->append(char(value >> 8));
    out->append(char(value & 0xFF));
}

// A device message from this device to the application (no data block).
QByteArray deviceMessage(quint16 object, quint16 field, quint8 type, quint8 command, quint16 word)
{
    QByteArray out;
    appendU16(&out, handle);
    appendU16(&out, object);
    appendU16(&out, 0xFF00);
    appendU16(&out, object + 15);
    out += char(type);
    out += char(command);
    appendU16(&out, field);
    appendU16(&out, word);
    return out;
}

const SlotDef &outGain()
{
    return SlotMap::slotMapForModel(model).slotByName(QStringLiteral("out/1/gain"));
}

QByteArray gainReport(double dB, quint8 command = 1)
{
    const SlotDef &slot = outGain();
    return frame("$OIPD",
        deviceMessage(
            slot.objectId(), slot.fieldId(), quint8(slot.type()), command, quint16(slot.encode(dB).word)));
}

// The device end of one connection: accepts a single client, splits what it
// sends into frames (with their arrival times) and writes what it is given.
class Peer
{
public:
    struct Frame
    {
        QByteArray bytes;
        qint64 atNs;
    };

    explicit Peer(const QElapsedTimer &clock)
        : m_clock(clock)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            socket = m_server.nextPendingConnection();
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(socket, &QTcpSocket::readyRead, &m_server, [this] { read(); });
            QObject::connect(socket, &QTcpSocket::disconnected, &m_server, [this] { closed = true; });
        });
        m_server.setMaxPendingConnections(1);
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

    // One write, flushed at once: on the loopback it arrives in one piece.
    void send(const QByteArray &bytes)
    {
        socket->write(bytes);
        socket->flush();
    }

    QList<Frame> framesWithPrefix(const char *prefix) const
    {
        QList<Frame> out;
        for (const Frame &f : frames) {
            if (f.bytes.startsWith(prefix))
                out << f;
        }
        return out;
    }

    QTcpSocket *socket = nullptr;
    QList<Frame> frames;
    bool closed = false;
    std::function<void(const QByteArray &)> onHeartbeat; // how the device answers a heartbeat

private:
    void read()
    {
        m_buffer += socket->readAll();
        while (m_buffer.size() >= 17) {
            const int length = quint8(m_buffer.at(15)) | quint8(m_buffer.at(16)) << 8;
            if (m_buffer.size() < 17 + length)
                return;
            frames << Frame { m_buffer.left(17 + length), m_clock.nsecsElapsed() };
            m_buffer.remove(0, 17 + length);
            if (onHeartbeat && frames.last().bytes.startsWith("$OIPN"))
                onHeartbeat(frames.last().bytes);
        }
    }

    const QElapsedTimer &m_clock;
    QTcpServer m_server;
    QByteArray m_buffer;
};

// Warnings and errors logged by anything under test: there should be none.
QStringList *loggedWarnings = nullptr;
QtMessageHandler testLibHandler = nullptr;
int unknownPrefixesLogged = 0;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (loggedWarnings && (type == QtWarningMsg || type == QtCriticalMsg))
        loggedWarnings->append(text);
    if (type == QtDebugMsg && text == QLatin1String(unknownPrefixLine))
        ++unknownPrefixesLogged;
    testLibHandler(type, context, text); // keeps QTest::ignoreMessage working
}

} // namespace

class TestComClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void disconnectRunsTwice_data();
    void disconnectRunsTwice();
    void unknownPrefixIsSkipped_data();
    void unknownPrefixIsSkipped();
    void heartbeatAfterIdleInterval();
    void silenceLimit_data();
    void silenceLimit();
    void oneMessagePerDrain();
    void backlogKeepsLiveDevice();
    void pacingHoldsAcrossStalls();
    void writesMergeAndMutesGoFirst();

private:
    ComClientTiming timing(
        int heartbeatMs, int deadPeerMs, int drainMs = ComConstants::drainIntervalMs) const;
    std::unique_ptr<ComClient> makeClient(const ComClientTiming &timing) const;
    bool connectToPeer(ComClient *client);
    void waitUntilAnyTimerOfAnEndedClientHasRun(const ComClientTiming &timing);

    QElapsedTimer m_clock;
    std::unique_ptr<Peer> m_peer;
    QStringList m_warnings;
};

void TestComClient::initTestCase()
{
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    ComMessage::registerMetaType();
    loggedWarnings = &m_warnings;
    testLibHandler = qInstallMessageHandler(recordWarnings);
    m_clock.start();
}

void TestComClient::cleanupTestCase()
{
    qInstallMessageHandler(testLibHandler);
    loggedWarnings = nullptr;
}

void TestComClient::init()
{
    m_warnings.clear();
    m_peer = std::make_unique<Peer>(m_clock);
    QVERIFY(m_peer->listen());
}

void TestComClient::cleanup()
{
    m_peer.reset();
    QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1String(" | "))));
}

ComClientTiming TestComClient::timing(int heartbeatMs, int deadPeerMs, int drainMs) const
{
    ComClientTiming t;
    t.heartbeatIntervalMs = heartbeatMs;
    t.deadPeerTimeoutMs = deadPeerMs;
    t.drainIntervalMs = drainMs;
    t.port = m_peer->port();
    return t;
}

std::unique_ptr<ComClient> TestComClient::makeClient(const ComClientTiming &timing) const
{
    return std::make_unique<ComClient>(nullptr, handle, QHostAddress::LocalHost, model, timing);
}

// Connects and waits until both ends see the connection.
bool TestComClient::connectToPeer(ComClient *client)
{
    QSignalSpy messages(client, &ComClient::message);
    QTest::ignoreMessage(QtInfoMsg, qPrintable(connectedLine));
    client->connectToDevice();
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty() && m_peer->socket, 10000);
        QCOMPARE(messages.at(0).at(0).value<ComMessage>(), ComMessage(handle, ComMessage::Connected));
        QCOMPARE(messages.at(1).at(0).value<ComMessage>().name, QStringLiteral("heartbeat"));
    }();
    return !QTest::currentTestFailed();
}

// A second connection with the same timing against a silent device runs its
// whole course to the dead-peer end; any timer the ended connection might
// still have armed has come due by then.
void TestComClient::waitUntilAnyTimerOfAnEndedClientHasRun(const ComClientTiming &timing)
{
    Peer peer(m_clock);
    QVERIFY(peer.listen());
    ComClientTiming witnessTiming = timing;
    witnessTiming.port = peer.port();
    ComClient witness(nullptr, witnessHandle, QHostAddress::LocalHost, model, witnessTiming);
    QSignalSpy ended(&witness, &ComClient::disconnected);
    QTest::ignoreMessage(QtInfoMsg, "Client 259 connected on  \"127.0.0.1\"");
    QTest::ignoreMessage(QtInfoMsg, deadLine);
    QTest::ignoreMessage(QtInfoMsg, "Client 259 disconnected on \"127.0.0.1\"");
    witness.connectToDevice();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
}

void TestComClient::disconnectRunsTwice_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("connected") << "connected";
    QTest::newRow("ended by the device closing") << "closed by the device";
    QTest::newRow("ended as dead") << "dead";
    QTest::newRow("never connected") << "never connected";
}

void TestComClient::disconnectRunsTwice()
{
    QFETCH(QString, before);
    const ComClientTiming t = timing(50, 300);
    // The connection's own end comes first, then the dispatcher's call.
    int ownEnd = 0;
    std::unique_ptr<ComClient> client = makeClient(t);
    QSignalSpy ended(client.get(), &ComClient::disconnected);
    QAbstractSocket *socket = client->findChild<QAbstractSocket *>();
    QVERIFY(socket);
    if (before != QLatin1String("never connected")) {
        if (before == QLatin1String("dead")) {
            QTest::ignoreMessage(QtInfoMsg, deadLine);
            QTest::ignoreMessage(QtInfoMsg, qPrintable(disconnectedLine));
            ownEnd = 1;
        } else {
            m_peer->onHeartbeat = [this](const QByteArray &) { m_peer->send(heartbeatFrame); };
        }
        QVERIFY(connectToPeer(client.get()));
    }
    if (before == QLatin1String("closed by the device")) {
        QTest::ignoreMessage(QtInfoMsg, "SOCKET ERROR \"The remote host closed the connection\"");
        QTest::ignoreMessage(QtInfoMsg, qPrintable(disconnectedLine));
        m_peer->onHeartbeat = nullptr;
        m_peer->socket->disconnectFromHost();
        ownEnd = 1;
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), ownEnd, 20000);

    QTest::ignoreMessage(QtInfoMsg, qPrintable(disconnectedLine));
    client->disconnectFromDevice();
    QTest::ignoreMessage(QtInfoMsg, qPrintable(disconnectedLine));
    client->disconnectFromDevice();
    QCOMPARE(ended.count(), ownEnd + 2);
    for (const QList<QVariant> &args : ended)
        QCOMPARE(args.at(0).value<quint16>(), handle);
    QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    if (m_peer->socket)
        QTRY_VERIFY_WITH_TIMEOUT(m_peer->closed, 10000);

    // Ended stays ended: a late request goes nowhere and nothing wakes up.
    const int framesAtEnd = m_peer->frames.size();
    QSignalSpy messages(client.get(), &ComClient::message);
    client->dispatchMessage(ComMessage(handle, ComMessage::Read, QStringLiteral("out/1/gain")));
    waitUntilAnyTimerOfAnEndedClientHasRun(t);
    QCOMPARE(ended.count(), ownEnd + 2);
    QCOMPARE(messages.count(), 0);
    QCOMPARE(m_peer->frames.size(), framesAtEnd);
}

void TestComClient::unknownPrefixIsSkipped_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("unknown letter") << QByteArray("$OIPX");
    QTest::newRow("lower case") << QByteArray("$oipd");
    QTest::newRow("last letter lower case") << QByteArray("$OIPn");
    QTest::newRow("rotated") << QByteArray("OIPD$");
    QTest::newRow("zero bytes") << QByteArray(5, '\0');
}

void TestComClient::unknownPrefixIsSkipped()
{
    QFETCH(QByteArray, prefix);
    std::unique_ptr<ComClient> client = makeClient(timing(60000, 60000));
    QSignalSpy ended(client.get(), &ComClient::disconnected);
    QVERIFY(connectToPeer(client.get()));
    QSignalSpy messages(client.get(), &ComClient::message);
    const QAbstractSocket *socket = client->findChild<QAbstractSocket *>();

    // An unknown frame header with no payload, then two good frames, all in one piece.
    const QByteArray report = gainReport(-6.0);
    QTest::ignoreMessage(QtDebugMsg, unknownPrefixLine);
    const int unknownBefore = unknownPrefixesLogged;
    m_peer->send(frame(prefix, QByteArray()) + report + heartbeatFrame);
    // Exactly the 17 header bytes are consumed (the good frames decode
    // whole below); reading stops there, so they wait for the next arrival,
    // however long.
    QTRY_COMPARE_WITH_TIMEOUT(unknownPrefixesLogged, unknownBefore + 1, 10000);
    QTest::qWait(200);
    QCOMPARE(messages.count(), 0);

    m_peer->send(heartbeatFrame);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 3, 10000);
    const ComMessage value = messages.at(0).at(0).value<ComMessage>();
    QCOMPARE(value.handle, handle);
    QCOMPARE(value.name, QStringLiteral("out/1/gain"));
    QCOMPARE(value.value, outGain().decode(outGain().encode(-6.0)));
    for (int i : { 1, 2 })
        QCOMPARE(messages.at(i).at(0).value<ComMessage>().name, QStringLiteral("heartbeat"));
    QCOMPARE(socket->bytesAvailable(), qint64(0));
    QCOMPARE(ended.count(), 0);
}

// How late a timer may come on a busy machine (both sides are checked: a
// heartbeat or an end must never come early, and never a whole interval late).
constexpr int SlackMs = 250;

void TestComClient::heartbeatAfterIdleInterval()
{
    const int heartbeatMs = 400;
    const qint64 startNs = m_clock.nsecsElapsed();
    std::unique_ptr<ComClient> client = makeClient(timing(heartbeatMs, 60000));
    QSignalSpy messages(client.get(), &ComClient::message);
    QVERIFY(connectToPeer(client.get()));

    QTRY_VERIFY_WITH_TIMEOUT(m_peer->frames.size() >= 4, 20000);
    qint64 previousNs = startNs;
    for (int i = 0; i < m_peer->frames.size(); ++i) {
        const Peer::Frame &f = m_peer->frames.at(i);
        QCOMPARE(f.bytes, heartbeatFrame);
        // Queued more than one interval after the one before (the first:
        // after the connection was made), and due no later than the interval
        // plus the slack.
        const double afterMs = (f.atNs - previousNs) / 1e6;
        QVERIFY2(f.atNs > startNs + qint64(i + 1) * heartbeatMs * 1000000,
            qPrintable(QStringLiteral("heartbeat %1 after %2 ms").arg(i + 1).arg((f.atNs - startNs) / 1e6)));
        QVERIFY2(afterMs <= heartbeatMs + SlackMs,
            qPrintable(
                QStringLiteral("heartbeat %1 came %2 ms after the one before").arg(i + 1).arg(afterMs)));
        previousNs = f.atNs;
    }
    // The device said nothing, so the model heard of no heartbeat beyond the
    // one that announces the connection.
    QCOMPARE(messages.count(), 2);
}

void TestComClient::silenceLimit_data()
{
    QTest::addColumn<QByteArray>("answer"); // the device's answer to each heartbeat
    QTest::addColumn<bool>("alive");
    QTest::addColumn<int>("reportsPerAnswer"); // messages the model gets per answer

    const SlotDef &gain = outGain();
    QByteArray batch = deviceMessage(0, 0, 63, 15, 11);
    batch += char(1);
    appendU16(&batch, gain.objectId());
    appendU16(&batch, gain.objectId() + 15);
    batch += char(gain.type());
    batch += char(1);
    appendU16(&batch, gain.fieldId());
    appendU16(&batch, quint16(gain.encode(-1.0).word));

    QTest::newRow("silent") << QByteArray() << false << 0;
    QTest::newRow("heartbeat") << heartbeatFrame << true << 1;
    QTest::newRow("value report") << gainReport(-1.0) << true << 1;
    QTest::newRow("value report in a batch") << frame("$OIPD", batch) << true << 1;
    QTest::newRow("report of an unknown slot")
        << frame("$OIPD", deviceMessage(0x7777, 0x7777, 5, 1, 0)) << true << 0;
    QTest::newRow("read request") << gainReport(-1.0, 2) << false << 0;
}

void TestComClient::silenceLimit()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, alive);
    QFETCH(int, reportsPerAnswer);
    const int heartbeatMs = 100;
    const int deadPeerMs = 1000;
    if (!answer.isEmpty())
        m_peer->onHeartbeat = [this, answer](const QByteArray &) { m_peer->send(answer); };

    const qint64 startNs = m_clock.nsecsElapsed();
    std::unique_ptr<ComClient> client = makeClient(timing(heartbeatMs, deadPeerMs));
    QSignalSpy ended(client.get(), &ComClient::disconnected);
    QSignalSpy messages(client.get(), &ComClient::message);
    qint64 endedAtNs = 0;
    connect(client.get(), &ComClient::disconnected, this, [&] {
        if (endedAtNs == 0)
            endedAtNs = m_clock.nsecsElapsed();
    });
    if (!alive) {
        QTest::ignoreMessage(QtInfoMsg, deadLine);
        QTest::ignoreMessage(QtInfoMsg, qPrintable(disconnectedLine));
    }
    QVERIFY(connectToPeer(client.get()));
    messages.clear(); // the connection's own notifications

    if (alive) {
        // Fifteen heartbeats take more than 1.5 dead-peer limits.
        QTRY_VERIFY_WITH_TIMEOUT(m_peer->frames.size() >= 15, 20000);
        QVERIFY(m_clock.nsecsElapsed() - startNs > 1500000000);
        QCOMPARE(ended.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(messages.count() >= 14 * reportsPerAnswer, 10000);
        if (reportsPerAnswer == 0)
            QCOMPARE(messages.count(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    QCOMPARE(ended.at(0).at(0).value<quint16>(), handle);
    // Dropped within its window: after more than the limit of silence
    // (counted from the connect, the last time anything was heard), and
    // not much later.
    // In nanoseconds: a drop on time ends a fraction of a millisecond past the limit.
    const qint64 endedAfterNs = endedAtNs - startNs;
    const QString endedAfter = QString::number(endedAfterNs / 1e6, 'f', 3);
    QVERIFY2(endedAfterNs > qint64(deadPeerMs) * 1000000, qPrintable(endedAfter));
    QVERIFY2(endedAfterNs <= qint64(deadPeerMs + SlackMs) * 1000000, qPrintable(endedAfter));
    // The client's heartbeats went out until then; the device sees the close.
    QVERIFY(m_peer->frames.size() >= 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->closed, 10000);
    QCOMPARE(ended.count(), 1);
}

void TestComClient::oneMessagePerDrain()
{
    const int drainMs = 20;
    QVector<qint64> echoNs;
    QStringList echoNames;
    std::unique_ptr<ComClient> client = makeClient(timing(100, 60000, drainMs));
    QVERIFY(connectToPeer(client.get()));
    connect(client.get(), &ComClient::message, this, [&](const ComMessage &m) {
        echoNs << m_clock.nsecsElapsed();
        echoNames << m.name;
    });
    // Right after a heartbeat went out the queue is empty and the drain sleeps.
    QTRY_VERIFY_WITH_TIMEOUT(!m_peer->frames.isEmpty(), 20000);

    const int count = 8;
    QStringList names;
    const qint64 dispatchedNs = m_clock.nsecsElapsed();
    for (int i = 1; i <= count; ++i) {
        names << QStringLiteral("out/%1/gain").arg(i);
        QTest::ignoreMessage(
            QtInfoMsg, qPrintable(QStringLiteral("WOOWW  \"%1\" QVariant(double, -2.5)").arg(names.last())));
        client->dispatchMessage(ComMessage(handle, ComMessage::Write, names.last(), -2.5));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->framesWithPrefix("$OIPD").size(), count, 20000);

    // Each write leaves on its own drain, echoed as it goes: the k-th no
    // sooner than k drain intervals after they were all queued.
    QCOMPARE(echoNames, names);
    for (int k = 0; k < count; ++k) {
        const qint64 earliestNs = dispatchedNs + qint64(k) * drainMs * 1000000;
        QVERIFY2(echoNs.at(k) >= earliestNs,
            qPrintable(QStringLiteral("write %1 sent %2 ms after queueing")
                           .arg(k)
                           .arg((echoNs.at(k) - dispatchedNs) / 1e6)));
    }
    const QList<Peer::Frame> writes = m_peer->framesWithPrefix("$OIPD");
    const SlotMap &map = SlotMap::slotMapForModel(model);
    for (int k = 0; k < count; ++k) {
        const QByteArray payload = writes.at(k).bytes.mid(17);
        QCOMPARE(payload.size(), 14); // one device message per frame
        const SlotDef &slot = map.slotByName(names.at(k));
        QCOMPARE(quint16(quint8(payload.at(6)) << 8 | quint8(payload.at(7))), slot.objectId());
        QCOMPARE(int(payload.at(9)), 1);
    }
}

// A queue far longer than the dead-peer limit can drain (a whole
// configuration pushed to a device) does not end the connection of a device
// that answers every heartbeat: the heartbeats go out between the requests.
void TestComClient::backlogKeepsLiveDevice()
{
    const int deadPeerMs = 400;
    std::unique_ptr<ComClient> client = makeClient(timing(100, deadPeerMs));
    QSignalSpy ended(client.get(), &ComClient::disconnected);
    m_peer->onHeartbeat = [this](const QByteArray &) { m_peer->send(heartbeatFrame); };
    QVERIFY(connectToPeer(client.get()));

    // At one per 2 ms, 600 reads take three dead-peer limits; the device
    // answers none of them.
    const int count = 600;
    const qint64 startNs = m_clock.nsecsElapsed();
    for (int i = 0; i < count; ++i)
        client->dispatchMessage(
            ComMessage(handle, ComMessage::Read, QStringLiteral("out/%1/gain").arg(i % 8 + 1)));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->framesWithPrefix("$OIPD").size(), count, 20000);
    QVERIFY(m_clock.nsecsElapsed() - startNs > qint64(deadPeerMs) * 2 * 1000000);
    QCOMPARE(ended.count(), 0);
    // Heartbeats went out while the reads were still queued.
    const qint64 lastReadNs = m_peer->framesWithPrefix("$OIPD").last().atNs;
    int heartbeatsAmongReads = 0;
    for (const Peer::Frame &f : m_peer->framesWithPrefix("$OIPN"))
        heartbeatsAmongReads += f.atNs > startNs && f.atNs < lastReadNs;
    QVERIFY2(heartbeatsAmongReads >= 3, qPrintable(QString::number(heartbeatsAmongReads)));
}

// With the real 2 ms interval and an event loop that stalls now and then
// (a slow view, a long file write), no two frames reach the device closer
// than the interval: a late drain delays the next one instead of letting it
// follow back to back.
void TestComClient::pacingHoldsAcrossStalls()
{
    WireTap tap;
    QString why;
    QVERIFY2(tap.start(QStringLiteral("lo"), m_peer->port(), &why), qPrintable(why));
    std::unique_ptr<ComClient> client = makeClient(timing(60000, 60000));
    m_peer->onHeartbeat = [this](const QByteArray &) { m_peer->send(heartbeatFrame); };
    QVERIFY(connectToPeer(client.get()));

    const int count = 60;
    QTimer stall;
    int stalls = 0;
    connect(&stall, &QTimer::timeout, this, [&] {
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 3500000) { // 3.5 ms: past one slot, short of two
        }
        ++stalls;
    });
    stall.start(9);
    for (int i = 0; i < count; ++i)
        client->dispatchMessage(
            ComMessage(handle, ComMessage::Read, QStringLiteral("out/%1/gain").arg(i % 8 + 1)));
    // A plain event loop: QTRY_* would sleep between its looks and hold the
    // drains back itself.
    QEventLoop loop;
    QTimer look;
    connect(&look, &QTimer::timeout, &loop, [&] {
        if (m_peer->framesWithPrefix("$OIPD").size() >= count)
            loop.quit();
    });
    look.start(20);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    stall.stop();
    QCOMPARE(m_peer->framesWithPrefix("$OIPD").size(), count);
    QVERIFY(stalls >= 5);

    // This connection's frames as they left, stamped in the transmit path:
    // on a loaded machine the loopback's receive side may hand two frames up
    // together after a delay, which is not the sender's spacing (the tap's
    // thread may still be handling the last segment).
    const quint16 clientPort = client->findChild<QAbstractSocket *>()->localPort();
    const auto sent = [&] {
        QVector<WireTap::Frame> frames = tap.departures();
        frames.erase(std::remove_if(frames.begin(), frames.end(),
                         [&](const WireTap::Frame &f) { return f.sourcePort != clientPort || f.heartbeat; }),
            frames.end());
        return frames;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sent().size(), count, 5000);
    const QVector<WireTap::Frame> frames = sent();
    const WireTap::Gaps gaps = WireTap::gaps(frames);
    QCOMPARE(gaps.sharedSegments, 0);
    // The tap stamps frames on the wall clock, the connection paces on the
    // monotonic one: allow their drift over one gap, a few microseconds.
    // A drain that restarted at once after running late would put two frames
    // together after every stall (at least five here); on a loaded machine
    // the kernel may itself hold one frame back until just before the next
    // (its send path waits for the loopback's receiving side), so one short
    // gap is the measuring side's, more are the connection's.
    QStringList shortGaps;
    for (int i = 1; i < frames.size(); ++i) {
        const double ms = (frames.at(i).atNs - frames.at(i - 1).atNs) / 1e6;
        if (ms < 2.0 - 0.005)
            shortGaps << QString::number(ms, 'f', 4);
    }
    QVERIFY2(shortGaps.size() <= 1,
        qPrintable(
            QStringLiteral("gaps under 2 ms: %1 (mean %2 ms)").arg(shortGaps.join(", ")).arg(gaps.meanMs)));
}

// Requests made faster than the drain sends them: a write of a slot whose
// write still waits takes that one's place with the newer value; mutes,
// mute-all and sleep go ahead of the rest (a mute switched twice leaves
// once, with the last value); reads keep their order behind.
void TestComClient::writesMergeAndMutesGoFirst()
{
    std::unique_ptr<ComClient> client = makeClient(timing(60000, 60000));
    m_peer->onHeartbeat = [this](const QByteArray &) { m_peer->send(heartbeatFrame); };
    QVERIFY(connectToPeer(client.get()));
    QSignalSpy echoes(client.get(), &ComClient::message);
    const QList<ComMessage> made {
        { handle, ComMessage::Write, "out/1/gain", -1.0 },
        { handle, ComMessage::Read, "out/2/gain" },
        { handle, ComMessage::Write, "out/1/gain", -2.0 },
        { handle, ComMessage::Write, "out/3/mute", true },
        { handle, ComMessage::Read, "out/4/gain" },
        { handle, ComMessage::Write, "in/1/gain", -4.0 },
        { handle, ComMessage::Write, "out/1/gain", -3.0 },
        { handle, ComMessage::Write, "mute_all", true },
        { handle, ComMessage::Write, "out/3/mute", false },
        { handle, ComMessage::Write, "power_on", false },
    };
    // All made within one turn of the event loop: none has left yet.
    for (const ComMessage &m : made) {
        if (m.type == ComMessage::Write)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^WOOWW  \"%1\"").arg(m.name)));
        client->dispatchMessage(m);
    }
    QCOMPARE(client->queuedMessages(), 7);
    const QStringList expected { "write out/3/mute false", "write mute_all true", "write power_on false",
        "write out/1/gain -3", "read out/2/gain", "read out/4/gain", "write in/1/gain -4" };
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->framesWithPrefix("$OIPD").size(), expected.size(), 10000);
    const SlotMap &map = SlotMap::slotMapForModel(model);
    QStringList received;
    for (const Peer::Frame &f : m_peer->framesWithPrefix("$OIPD")) {
        const QByteArray p = f.bytes.mid(17);
        const SlotDef &slot = map.slotById(quint16(quint8(p.at(6)) << 8 | quint8(p.at(7))),
            quint16(quint8(p.at(10)) << 8 | quint8(p.at(11))));
        const qint16 word = qint16(quint8(p.at(12)) << 8 | quint8(p.at(13)));
        received << (p.at(9) == 1
                ? QStringLiteral("write %1 %2").arg(slot.path(), slot.decode(SlotValue(word)).toString())
                : QStringLiteral("read %1").arg(slot.path()));
    }
    QCOMPARE(received, expected);
    QStringList echoed;
    for (const QList<QVariant> &args : echoes)
        echoed << args.at(0).value<ComMessage>().name;
    QCOMPARE(echoed, (QStringList { "out/3/mute", "mute_all", "power_on", "out/1/gain", "in/1/gain" }));
}

QTEST_GUILESS_MAIN(TestComClient)
#include "tst_comclient.moc"
