/*
 * Serves one TCP peer of the simulated devices. onReadyRead() cuts the byte stream into frames and
 * hands each message to handleMessage(), which works on the slot store the server finds for the
 * addressed handle. Framed answers and reports end in sendRaw(), where the server's mute and lag
 * apply; stream() goes around it. m_subscriptions holds the slots this peer follows and decides
 * what reportChange() and reportBatch() send. Each followed animated slot is counted once with the
 * server, so close() and a cancel must take back what a subscribe added.
 */
#include "simconnection.h"

#include <QDateTime>
#include <QTcpSocket>

#include <cstring>

#include "comcodec.h"
#include "comconstants.h"
#include "simdeviceserver.h"
#include "simslotstore.h"

using namespace ComConstants;

SimConnection::SimConnection(QTcpSocket *socket, SimDeviceServer *server)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
{
    // The socket now belongs to this object and is deleted with it.
    socket->setParent(this);
    // Sends small frames at once instead of letting TCP gather them.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A peer that floods this side waits on TCP, not in memory here.
    socket->setReadBufferSize(1024 * 1024);
    connect(socket, &QTcpSocket::readyRead, this, &SimConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &SimConnection::close);
    connect(&m_beatTimer, &QTimer::timeout, this, &SimConnection::sendHeartbeat);
    connect(&m_streamTimer, &QTimer::timeout, this, [this] {
        if (m_closed || QDateTime::currentMSecsSinceEpoch() >= m_streamUntilMs) {
            m_streamTimer.stop();
            m_streamChunk.clear();
            return;
        }
        // Whatever the system takes, and no more waiting here than that.
        if (m_socket->bytesToWrite() < 4 * m_streamChunk.size())
            m_socket->write(m_streamChunk);
    });
}

// Repeats raw bytes for ms milliseconds, without framing, mute or lag. The handler in the
// constructor writes another chunk only while fewer than four wait: with 1000-byte chunks, below
// 4000 bytes. A second call replaces both chunk and deadline.
void SimConnection::stream(const QByteArray &chunk, int ms)
{
    m_streamChunk = chunk;
    m_streamUntilMs = QDateTime::currentMSecsSinceEpoch() + ms;
    // An interval of 0 fires on each pass of the event loop, so other work still gets its turn.
    m_streamTimer.start(0);
}

QString SimConnection::peerText() const
{
    return QStringLiteral("%1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort());
}

bool SimConnection::subscribes(quint16 handle, quint32 address) const
{
    auto it = m_subscriptions.constFind(handle);
    return it != m_subscriptions.constEnd() && it->contains(address);
}

QList<quint32> SimConnection::subscriptions(quint16 handle) const
{
    return m_subscriptions.value(handle).keys();
}

void SimConnection::close()
{
    if (m_closed)
        return;
    // Set before anything else, so that a call coming back here during the teardown returns at
    // once.
    m_closed = true;
    m_beatTimer.stop();
    m_streamTimer.stop();
    for (auto device = m_subscriptions.cbegin(); device != m_subscriptions.cend(); ++device) {
        SimSlotStore *store = m_server->store(device.key());
        // A key holds the object in its upper 16 bits and the field in the lower: 0x00120003 is
        // object 0x12, field 3. When the server has no store for the handle, there is nothing to
        // take back and the loop is skipped.
        for (auto it = device->cbegin(); store && it != device->cend(); ++it) {
            if (SimSlotStore::isAnimated(store->map().slotById(quint16(it.key() >> 16), quint16(it.key()))))
                m_server->watchAnimated(store, it.key(), -1);
        }
    }
    m_subscriptions.clear();
    // Cut first, because abort() makes the socket emit disconnected, which is connected to this
    // method.
    m_socket->disconnect(this);
    m_socket->abort();
    emit closed(this);
    // Deferred, since this can be running inside the socket's own signal.
    deleteLater();
}

void SimConnection::setBeat(int intervalMs)
{
    if (intervalMs > 0)
        m_beatTimer.start(intervalMs);
    else
        m_beatTimer.stop();
}

QByteArray SimConnection::frame(const char *prefix, const QByteArray &payload) const
{
    return ComCodec::frame(
        prefix, m_socket->peerAddress().toIPv4Address(), m_socket->localAddress().toIPv4Address(), payload);
}

void SimConnection::sendRaw(const QByteArray &bytes)
{
    // Muted bytes are dropped, not kept for later. The mute is checked here and not when the timer
    // fires, so bytes already held back still go out.
    if (m_closed || m_server->isMuted())
        return;
    // Behind bytes already held back, whatever the lag is now.
    if (m_server->lag() <= 0 && m_lagged.isEmpty()) {
        m_socket->write(bytes);
        return;
    }
    // Each entry gets one timer, and each timer sends the oldest entry, not its own. Order thus
    // survives a change of lag: with A queued at 200 ms and then B at 50 ms, the first timer to
    // fire sends A and the second sends B.
    m_lagged.append(bytes);
    // The connection as context: the timer dies with it.
    QTimer::singleShot(qMax(0, m_server->lag()), this, [this] {
        if (!m_closed && !m_lagged.isEmpty())
            m_socket->write(m_lagged.takeFirst());
    });
}

// Lets the peer receive one frame in two pieces. The flush pushes the first piece out before the
// wait; the rest passes sendRaw() again, so a mute set meanwhile drops it.
void SimConnection::sendSplit(const QByteArray &bytes, int cut, int delayMs)
{
    sendRaw(bytes.left(cut));
    m_socket->flush();
    const QByteArray rest = bytes.mid(cut);
    QTimer::singleShot(delayMs, this, [this, rest] { sendRaw(rest); });
}

void SimConnection::sendHeartbeat()
{
    sendRaw(frame(framePrefixHeartbeat, QByteArray(1, heartbeatPayload)));
}

void SimConnection::sendMessage(const DeviceMessage &msg)
{
    // Values count only when the message is not about to be dropped. A batch counts as the number
    // in its first byte, read as unsigned so that 200 does not turn negative.
    if (!m_closed && !m_server->isMuted()) {
        if (msg.command == commandSet)
            m_server->countValues(1);
        else if (msg.command == commandBatch && !msg.data.isEmpty())
            m_server->countValues(quint8(msg.data.at(0)));
    }
    sendRaw(frame(framePrefixMessage, msg.toBytes()));
}

DeviceMessage SimConnection::report(
    SimSlotStore *store, const SlotDef &slot, quint16 destinationHandle, quint16 destinationObject) const
{
    // Reads the value the store holds now, so a report shows the latest one, not the one that led
    // to the call.
    const SlotValue value = store->value(slot.address());
    DeviceMessage m;
    m.sourceHandle = store->device().handle;
    m.sourceObject = slot.objectId();
    m.destinationHandle = destinationHandle;
    m.destinationObject = destinationObject;
    m.typeCode = quint8(slot.type());
    m.command = commandSet;
    m.fieldId = slot.fieldId();
    if (slot.type() == SlotType::Blob) {
        // Cut to what the 16-bit word can state: of 70000 bytes the first 65535 are sent.
        m.data = value.blob.left(0xFFFF);
        m.word = quint16(m.data.size());
    } else {
        m.word = quint16(value.word);
    }
    return m;
}

QByteArray SimConnection::reportFrame(SimSlotStore *store, const SlotDef &slot) const
{
    return frame(framePrefixMessage,
        report(store, slot, applicationHandle, quint16(slot.objectId() + applicationObjectOffset)).toBytes());
}

// Sends nothing unless this peer follows the slot; the report goes to the handle and object it
// named when subscribing.
void SimConnection::reportChange(SimSlotStore *store, const SlotDef &slot)
{
    const auto device = m_subscriptions.constFind(store->device().handle);
    if (device == m_subscriptions.constEnd())
        return;
    const auto sub = device->constFind(slot.address());
    if (sub == device->constEnd())
        return;
    sendMessage(report(store, slot, sub->subscriberHandle, sub->subscriberObject));
}

// Packs the changed slots this peer follows into as few messages as the limits allow: 300 small
// values go out as a batch of 255 and one of 45.
void SimConnection::reportBatch(SimSlotStore *store, const QVector<const SlotDef *> &changed)
{
    const auto device = m_subscriptions.constFind(store->device().handle);
    if (device == m_subscriptions.constEnd())
        return;
    QVector<DeviceMessage> records;
    // Starts at 1 for the count byte that leads the block.
    int blockSize = 1;
    const auto flush = [&] {
        if (records.isEmpty())
            return;
        // The batch itself is addressed to the application; each record inside keeps its own
        // subscriber's handle and object.
        DeviceMessage batch;
        batch.sourceHandle = store->device().handle;
        batch.destinationHandle = applicationHandle;
        batch.typeCode = blobTypeCode;
        batch.command = commandBatch;
        batch.data = DeviceMessage::batchData(records);
        batch.word = quint16(batch.data.size());
        sendMessage(batch);
        records.clear();
        blockSize = 1;
    };
    for (const SlotDef *slot : changed) {
        const auto sub = device->constFind(slot->address());
        if (sub == device->constEnd())
            continue;
        const DeviceMessage record = report(store, *slot, sub->subscriberHandle, sub->subscriberObject);
        const int recordSize = batchRecordHeaderLength + record.data.size();
        // A batch holds at most 255 records and its block must fit the
        // message's 16-bit word (and the frame's length).
        if (records.size() == 255 || blockSize + recordSize > 0xFFFF - deviceMessageHeaderLength)
            flush();
        records.append(record);
        blockSize += recordSize;
    }
    flush();
}

void SimConnection::onReadyRead()
{
    // A read may end inside a frame or bring several. The unfinished tail stays in m_buffer for
    // the next call, while pos passes over the finished frames so that the buffer is cut only
    // once, at the end.
    m_buffer += m_socket->readAll();
    int pos = 0;
    while (!m_closed && m_buffer.size() - pos >= frameHeaderLength) {
        const char *header = m_buffer.constData() + pos;
        const bool isMessage = std::memcmp(header, framePrefixMessage, framePrefixLength) == 0;
        const bool isHeartbeat = std::memcmp(header, framePrefixHeartbeat, framePrefixLength) == 0;
        // Low byte first: 0x34 then 0x12 is 0x1234, or 4660 bytes. The casts keep bytes above 0x7F
        // from being sign-extended.
        const int length = quint8(header[15]) | (quint8(header[16]) << 8);
        if (!isMessage && !isHeartbeat) {
            // Resynchronise on the next prefix.
            m_server->count(SimDeviceServer::BadFrame);
            int next = m_buffer.indexOf("$OIP", pos + 1);
            // With no prefix in sight, the last 3 bytes are kept, as they may begin a
            // four-character prefix that the next read completes.
            pos = next < 0 ? m_buffer.size() - 3 : next;
            continue;
        }
        // The payload is not all here yet; pos still stands on the header, so the frame is read
        // again from its start.
        if (m_buffer.size() - pos - frameHeaderLength < length)
            break;
        // Points into m_buffer, which must not change until the message has been read from it.
        const char *payload = header + frameHeaderLength;
        pos += frameHeaderLength + length;
        if (isHeartbeat) {
            m_server->count(SimDeviceServer::HeartbeatIn);
            if (m_server->echoesHeartbeats())
                sendHeartbeat();
            continue;
        }
        handleMessage(DeviceMessage::fromBytes(payload, length));
    }
    m_buffer.remove(0, qMin(pos, m_buffer.size()));
}

void SimConnection::handleMessage(const DeviceMessage &msg)
{
    SimSlotStore *store = m_server->store(msg.destinationHandle);
    if (!store) {
        m_server->count(SimDeviceServer::Unrouted);
        qInfo().noquote() << QStringLiteral("devsim: message for unknown handle 0x%1 dropped")
                                 .arg(msg.destinationHandle, 4, 16, QLatin1Char('0'));
        return;
    }
    const quint16 handle = store->device().handle;
    switch (msg.command) {
    case commandSet: {
        m_server->count(SimDeviceServer::Set);
        const SlotDef &slot = store->map().slotById(msg.destinationObject, msg.fieldId);
        // The message must name the slot's own type, or the value would be read in the wrong form.
        if (!slot.isValid() || int(slot.type()) != msg.typeCode) {
            qInfo().noquote() << "devsim: set of unknown slot" << msg.destinationObject << msg.fieldId
                              << "dropped";
            return;
        }
        // The word is taken as signed: 0xFFFF sets -1.
        const SlotValue value
            = slot.type() == SlotType::Blob ? SlotValue(msg.data) : SlotValue(qint16(msg.word));
        if (m_server->isPinned(store, slot.address())) {
            // The device keeps its value and says so to whoever follows the slot.
            qInfo().noquote() << "devsim: set of pinned slot" << slot.path() << "refused";
            reportChange(store, slot);
            return;
        }
        m_server->storeValue(store, slot, value);
        return;
    }
    case commandGet: {
        m_server->count(SimDeviceServer::Get);
        const SlotDef &slot = store->map().slotById(msg.destinationObject, msg.fieldId);
        if (!slot.isValid())
            return;
        // A get is answered to its sender, whether or not it follows the slot.
        sendMessage(report(store, slot, msg.sourceHandle, msg.sourceObject));
        return;
    }
    case commandSubscribe: {
        m_server->count(SimDeviceServer::Subscribe);
        const SlotDef &slot = store->map().slotById(msg.destinationObject, msg.fieldId);
        if (!slot.isValid())
            return;
        const WireReader r(msg.data.constData(), msg.data.size());
        Subscription sub;
        sub.subscriberHandle = r.u16(0);
        sub.subscriberObject = r.u16(2);
        sub.flags = r.u16(8);
        // Asked before the insert, which replaces an earlier entry. A repeated subscribe may
        // change who gets the reports but must not count the slot again, or the single -1 at the
        // cancel would leave it watched.
        const bool isNew = !subscribes(handle, slot.address());
        m_subscriptions[handle].insert(slot.address(), sub);
        if (isNew && SimSlotStore::isAnimated(slot))
            m_server->watchAnimated(store, slot.address(), +1);
        // Sends the present value at once, so the subscriber need not wait for a change.
        reportChange(store, slot);
        return;
    }
    case commandCancel: {
        m_server->count(SimDeviceServer::Cancel);
        // Ends all of the peer's subscriptions to this device; the object and field in the message
        // are not looked at.
        const QHash<quint32, Subscription> subs = m_subscriptions.take(handle);
        for (auto it = subs.cbegin(); it != subs.cend(); ++it) {
            if (SimSlotStore::isAnimated(store->map().slotById(quint16(it.key() >> 16), quint16(it.key()))))
                m_server->watchAnimated(store, it.key(), -1);
        }
        return;
    }
    default:
        m_server->count(SimDeviceServer::Unknown);
        return;
    }
}
