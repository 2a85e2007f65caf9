// Figures for the device connection: decoded value reports per second (single
// messages and batches, decode plus slot lookup; and through a whole
// connection, its checks included, from a local peer streaming meter
// batches as fast as it can) and the drain of a
// connection against the 500 messages per second its 2 ms pacing allows:
// the rate, and the smallest and mean gap between frames as the device
// receives them (kernel timestamps on the loopback, WireTap); how long a mute
// takes to reach the device behind a fader drag and behind an OSC burst of
// writes. The network parts talk over 127.0.0.1 inside a private namespace:
//   scripts/in-private-netns.sh build/bench/com/bench_comclient
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "comclient.h"
#include "comcodec.h"
#include "privatenetwork.h"
#include "wiretap.h"

namespace {

// Encodes one value report for a slot as a device would send it, with the raw value in the word
// field and no data set.
QByteArray meterRecord(const SlotDef &slot, qint16 word)
{
    DeviceMessage m;
    m.sourceHandle = 0x0102;
    m.sourceObject = slot.objectId();
    m.destinationHandle = 0xFF00;
    m.destinationObject = quint16(slot.objectId() + 15);
    m.typeCode = quint8(slot.type());
    m.command = 1;
    m.fieldId = slot.fieldId();
    // Negative values keep their bit pattern: -100 becomes 0xFF9C.
    m.word = quint16(word);
    return m.toBytes();
}

void decodeRates()
{
    const SlotMap &map = SlotMap::slotMapForModel(QStringLiteral("Pelion"));
    QVector<QByteArray> singles;
    QVector<DeviceMessage> records;
    for (int i = 1; i <= 4; ++i)
        singles << meterRecord(map.slotByName(QStringLiteral("in/%1/meter").arg(i)), qint16(-100 * i));
    for (int j = 1; j <= 8; ++j) {
        singles << meterRecord(map.slotByName(QStringLiteral("out/%1/meter").arg(j)), qint16(-50 * j));
        singles << meterRecord(
            map.slotByName(QStringLiteral("out/%1/limiter/tmax_gain_reduction").arg(j)), 1);
    }
    for (const QByteArray &s : singles)
        records << DeviceMessage::fromBytes(s);
    DeviceMessage batch = DeviceMessage::fromBytes(singles.first());
    batch.command = 15;
    batch.typeCode = 63;
    batch.data = DeviceMessage::batchData(records);
    batch.word = quint16(batch.data.size());
    const QByteArray batchBytes = batch.toBytes();

    qint64 reports = 0;
    double sum = 0;
    const auto sink = [&](const ComMessage &m) {
        ++reports;
        sum += m.value.toDouble();
    };
    QElapsedTimer t;
    t.start();
    const int rounds = 200000;
    for (int r = 0; r < rounds; ++r) {
        for (const QByteArray &s : singles)
            ComCodec::decode(s.constData(), s.size(), map, sink);
    }
    const double singleRate = reports / (t.nsecsElapsed() / 1e9);
    reports = 0;
    t.restart();
    for (int r = 0; r < rounds; ++r)
        ComCodec::decode(batchBytes.constData(), batchBytes.size(), map, sink);
    const double batchRate = reports / (t.nsecsElapsed() / 1e9);
    std::printf(
        "decode + slot lookup, single messages: %.2f million reports/s (target >= 1)\n", singleRate / 1e6);
    std::printf("decode + slot lookup, batches of %d:   %.2f million reports/s (target >= 1)\n",
        records.size(), batchRate / 1e6);
    if (sum == 42.0)
        std::printf(" \n");
}

// A batched connection reading what a local peer streams as fast as the
// socket takes it: frames of 20 meter records, every report handed on and
// taken at once.
void receiveRate()
{
    QString why;
    if (!PrivateNetwork::check(&why)) {
        std::printf("receive: %s\n", qPrintable(why));
        return;
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::printf("receive: cannot listen on 127.0.0.1 (%s)\n", qPrintable(server.errorString()));
        return;
    }
    const SlotMap &map = SlotMap::slotMapForModel(QStringLiteral("Pelion"));
    QVector<DeviceMessage> records;
    for (int j = 1; j <= 8; ++j) {
        records << DeviceMessage::fromBytes(
            meterRecord(map.slotByName(QStringLiteral("out/%1/meter").arg(j)), -50));
        records << DeviceMessage::fromBytes(
            meterRecord(map.slotByName(QStringLiteral("out/%1/limiter/tmax_gain_reduction").arg(j)), 1));
    }
    for (int i = 1; i <= 4; ++i)
        records << DeviceMessage::fromBytes(
            meterRecord(map.slotByName(QStringLiteral("in/%1/meter").arg(i)), -100));
    DeviceMessage batch = records.first();
    batch.command = 15;
    batch.typeCode = 63;
    batch.data = DeviceMessage::batchData(records);
    batch.word = quint16(batch.data.size());
    const QByteArray frame = ComCodec::frame("$OIPD", 0, 0, batch.toBytes());
    QByteArray chunk;
    while (chunk.size() < 256 * 1024)
        chunk += frame;
    QTcpSocket *device = nullptr;
    const auto feed = [&] {
        while (device && device->bytesToWrite() < 2 * chunk.size())
            device->write(chunk);
    };
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        device = server.nextPendingConnection();
        QObject::connect(device, &QTcpSocket::bytesWritten, feed);
        feed();
    });
    ComClientTiming timing;
    timing.port = server.serverPort();
    ComClient client(nullptr, 0x0102, QHostAddress::LocalHost, QStringLiteral("Pelion"), timing);
    client.setBatched(true);
    qint64 reports = 0;
    QObject::connect(&client, &ComClient::reports, [&](ComReports *taken) {
        reports += taken->size();
        client.batchTaken(taken->size());
    });
    client.connectToDevice();
    QElapsedTimer t;
    t.start();
    qint64 startNs = 0;
    qint64 startReports = 0;
    while (t.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (startNs == 0 && t.elapsed() >= 500) { // past the start
            startNs = t.nsecsElapsed();
            startReports = reports;
        }
    }
    const double rate = (reports - startReports) / ((t.nsecsElapsed() - startNs) / 1e9);
    std::printf("receive: %.2f million reports/s through a connection (frames of %d meter records)\n",
        rate / 1e6, records.size());
}

// A device on 127.0.0.1 for one connection: it takes the connection, hands
// on each frame that arrives whole (its header included), and, like a
// device, sends heartbeats of its own that keep the link alive while the
// client's heartbeats wait in its queue behind the requests.
class LoopbackDevice
{
public:
    explicit LoopbackDevice(std::function<void(const QByteArray &frame)> onFrame)
        : m_onFrame(std::move(onFrame))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_device = m_server.nextPendingConnection();
            m_device->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(m_device, &QTcpSocket::readyRead, [this] { readFrames(); });
        });
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            if (m_device)
                m_device->write(ComCodec::heartbeatFrame(0, 0));
        });
    }

    // False, with the reason printed after `what`, when it cannot listen.
    bool listen(const char *what)
    {
        if (m_server.listen(QHostAddress::LocalHost, 0))
            return true;
        std::printf("%s: cannot listen on 127.0.0.1 (%s)\n", what, qPrintable(m_server.errorString()));
        return false;
    }
    quint16 port() const { return m_server.serverPort(); }

    // A Pelion's connection to it, once connected; `ended` turns true if the
    // connection ends (before or after).
    std::unique_ptr<ComClient> connect(bool *ended)
    {
        m_beat.start(500);
        ComClientTiming timing;
        timing.port = port();
        auto client = std::make_unique<ComClient>(
            nullptr, 0x0102, QHostAddress::LocalHost, QStringLiteral("Pelion"), timing);
        bool up = false;
        const auto connected
            = QObject::connect(client.get(), &ComClient::message, [&up](const ComMessage &m) {
                  if (m.type == ComMessage::Connected)
                      up = true;
              });
        QObject::connect(client.get(), &ComClient::disconnected, [ended] { *ended = true; });
        client->connectToDevice();
        while (!up && !*ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(connected);
        return client;
    }

private:
    // The size of the whole frame at the front of `data`: a header of 17
    // bytes, its last two the payload's length (least significant byte
    // first), then the payload; 0 while it has not all come.
    static int wholeFrameSize(const QByteArray &data)
    {
        if (data.size() < 17)
            return 0;
        const int size = 17 + (quint8(data.at(15)) | quint8(data.at(16)) << 8);
        return data.size() >= size ? size : 0;
    }

    void readFrames()
    {
        m_buffer += m_device->readAll();
        while (const int size = wholeFrameSize(m_buffer)) {
            m_onFrame(m_buffer.left(size));
            m_buffer.remove(0, size);
        }
    }

    std::function<void(const QByteArray &frame)> m_onFrame;
    QTcpServer m_server;
    QTcpSocket *m_device = nullptr;
    QByteArray m_buffer;
    QTimer m_beat;
};

// A mute made right after `writes` writes spread evenly over `spanMs`
// across `gains` gain slots (the last value of each -10 dB). Prints when the mute and
// the last gain reached the device.
void muteBehindWrites(const char *what, int writes, int spanMs, int gains)
{
    const SlotMap &map = SlotMap::slotMapForModel(QStringLiteral("Pelion"));
    const SlotDef &mute = map.slotByName(QStringLiteral("out/8/mute"));
    QElapsedTimer clock;
    clock.start();
    qint64 muteAtNs = -1;
    qint64 lastGainAtNs = -1;
    int frames = 0;
    LoopbackDevice device([&](const QByteArray &frame) {
        const int length = frame.size() - 17;
        if (!frame.startsWith("$OIPD") || length < 14)
            return;
        ++frames;
        const quint16 object = quint16(quint8(frame.at(23)) << 8 | quint8(frame.at(24)));
        const quint16 field = quint16(quint8(frame.at(27)) << 8 | quint8(frame.at(28)));
        const qint16 word = qint16(quint8(frame.at(29)) << 8 | quint8(frame.at(30)));
        if (object == mute.objectId() && field == mute.fieldId())
            muteAtNs = clock.nsecsElapsed();
        else if (map.slotById(object, field).decode(SlotValue(word)).toDouble() == -10.0)
            lastGainAtNs = clock.nsecsElapsed();
    });
    if (!device.listen("mute"))
        return;
    bool ended = false;
    const std::unique_ptr<ComClient> connection = device.connect(&ended);
    ComClient &client = *connection;

    int written = 0;
    const qint64 startNs = clock.nsecsElapsed();
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const int due = qMin<qint64>(
            writes, (clock.nsecsElapsed() - startNs) * writes / (qint64(spanMs) * 1000000) + 1);
        for (; written < due; ++written) {
            const double gain = written >= writes - gains ? -10.0 : -40.0 + (written % 300) * 0.1;
            client.dispatchMessage(ComMessage(
                0x0102, ComMessage::Write, QStringLiteral("out/%1/gain").arg(written % gains + 1), gain));
        }
    });
    feed.start(1);
    while (written < writes)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    feed.stop();
    const qint64 mutedNs = clock.nsecsElapsed();
    client.dispatchMessage(ComMessage(0x0102, ComMessage::Write, QStringLiteral("out/8/mute"), true));
    while ((muteAtNs < 0 || client.queuedMessages() > 0)
        && clock.nsecsElapsed() - mutedNs < qint64(30) * 1000000000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    std::printf("mute behind %s (%d writes in %d ms over %d gains): at the device %.2f ms after it was made; "
                "%d frames sent for them, the last gains there %.2f ms after the mute\n",
        what, writes, spanMs, gains, (muteAtNs - mutedNs) / 1e6, frames - 1,
        lastGainAtNs < 0 ? -1.0 : (lastGainAtNs - mutedNs) / 1e6);
}

void muteLatency()
{
    QString why;
    if (!PrivateNetwork::check(&why)) {
        std::printf("mute: %s\n", qPrintable(why));
        return;
    }
    // A group fader dragged for 3 s: 8 gains per move, 120 moves a second.
    muteBehindWrites("a fader drag", 2880, 3000, 8);
    // An OSC controller sending 3000 values of one gain in 3 s, and in 1 s.
    muteBehindWrites("an OSC burst", 3000, 3000, 1);
    muteBehindWrites("an OSC burst", 3000, 1000, 1);
}

void drainRate()
{
    QString why;
    if (!PrivateNetwork::check(&why)) {
        std::printf("drain: %s\n", qPrintable(why));
        return;
    }
    int received = 0;
    LoopbackDevice device([&](const QByteArray &frame) { received += frame.startsWith("$OIPD") ? 1 : 0; });
    if (!device.listen("drain"))
        return;
    WireTap tap;
    if (!tap.start(QStringLiteral("lo"), device.port(), &why)) {
        std::printf("drain: %s\n", qPrintable(why));
        return;
    }
    bool ended = false;
    const std::unique_ptr<ComClient> connection = device.connect(&ended);
    ComClient &client = *connection;

    const int messages = 2500; // five seconds' worth
    for (int i = 0; i < messages; ++i)
        client.dispatchMessage(
            ComMessage(0x0102, ComMessage::Read, QStringLiteral("out/%1/gain").arg(i % 8 + 1)));
    while (received < messages && !ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QElapsedTimer settle;
    settle.start();
    QVector<WireTap::Frame> frames;
    do {
        if (settle.elapsed() > 0)
            QThread::msleep(10); // the tap's thread handles the last segments
        frames = tap.frames();
        frames.erase(
            std::remove_if(frames.begin(), frames.end(), [](const WireTap::Frame &f) { return f.heartbeat; }),
            frames.end());
    } while (frames.size() < messages && settle.elapsed() < 2000);
    if (ended || frames.size() < 2) {
        std::printf("drain: the connection ended after %d messages\n", received);
        return;
    }

    const WireTap::Gaps gaps = WireTap::gaps(frames);
    const double seconds = (frames.last().atNs - frames.first().atNs) / 1e9;
    const double rate = (frames.size() - 1) / seconds;
    std::printf("drain: %d messages at %.1f messages/s (allowed 500, target within 5%%: >= 475)\n",
        int(frames.size()), rate);
    std::printf(
        "drain: gaps at the device: smallest %.4f ms (must be >= 2.000), mean %.4f ms (target <= 2.100), "
        "median %.4f ms, %d frames sharing a segment\n",
        gaps.smallestMs, gaps.meanMs, gaps.medianMs, gaps.sharedSegments);
    QVector<WireTap::Frame> sent = tap.departures();
    sent.erase(std::remove_if(sent.begin(), sent.end(), [](const WireTap::Frame &f) { return f.heartbeat; }),
        sent.end());
    const WireTap::Gaps left = WireTap::gaps(sent);
    std::printf(
        "drain: gaps as the frames left (the sender's transmit path): smallest %.4f ms, mean %.4f ms, "
        "median %.4f ms over %d frames; a smaller gap at the device than here is the receiving side's "
        "jitter\n",
        left.smallestMs, left.meanMs, left.medianMs, left.frames);
    std::printf(
        "drain: timer %s\n", DeadlineTimer().isFine() ? "timerfd (sub-millisecond)" : "millisecond fallback");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // One log line per write would dominate the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("default.info=false"));
    decodeRates();
    receiveRate();
    muteLatency();
    drainRate();
    return 0;
}
