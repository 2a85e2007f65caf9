#include "simdeviceserver.h"

#include <QTcpSocket>

#include "comcodec.h"
#include "groupsmetadata.h"
#include "groupsmetadataconv.h"
#include "simconnection.h"

namespace {
constexpr int animationIntervalMs = 50; // about 20 reports a second per moving slot
}

SimDeviceServer::SimDeviceServer(const QList<SimDevice> &devices, quint16 port, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_random(20240611)
{
    for (const SimDevice &device : devices) {
        m_stores.push_back(std::make_unique<SimSlotStore>(device));
        m_byHandle.insert(device.handle, m_stores.back().get());
    }
    connect(&m_server, &QTcpServer::newConnection, this, &SimDeviceServer::onNewConnection);
    m_animationTimer.setInterval(animationIntervalMs);
    connect(&m_animationTimer, &QTimer::timeout, this, &SimDeviceServer::animate);
    m_animationTimer.start();
}

SimDeviceServer::~SimDeviceServer()
{
    const QList<SimConnection *> connections = m_connections;
    for (SimConnection *connection : connections)
        connection->disconnect(this);
    m_connections.clear();
}

bool SimDeviceServer::listen()
{
    // Makes the call harmless when the port is already open, so callers need not check.
    if (m_server.isListening())
        return true;
    if (!m_server.listen(QHostAddress::AnyIPv4, m_port)) {
        qWarning().noquote() << "devsim: cannot listen on TCP port" << m_port << m_server.errorString();
        return false;
    }
    qInfo().noquote() << "devsim: tcp listening on port" << m_port;
    return true;
}

SimSlotStore *SimDeviceServer::store(quint16 handle) const
{
    return m_byHandle.value(handle);
}

void SimDeviceServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_refusing) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        count(Connection);
        auto *connection = new SimConnection(socket, this);
        connect(connection, &SimConnection::closed, this, &SimDeviceServer::onConnectionClosed);
        m_connections.append(connection);
        connection->setBeat(m_beatMs);
        qInfo().noquote() << "devsim: connection from" << connection->peerText() << "("
                          << m_connections.size() << "open )";
    }
}

void SimDeviceServer::onConnectionClosed(SimConnection *connection)
{
    if (m_connections.removeOne(connection))
        qInfo().noquote() << "devsim: connection from" << connection->peerText() << "closed ("
                          << m_connections.size() << "open )";
}

// Stores first and reports second, since reportChange reads the value back from the store. When
// setValue returns false, nothing is sent. Pins are not looked at here; handleMessage does that
// before it calls.
void SimDeviceServer::storeValue(SimSlotStore *store, const SlotDef &slot, const SlotValue &value)
{
    if (!store->setValue(slot.address(), value))
        return;
    for (SimConnection *connection : qAsConst(m_connections))
        connection->reportChange(store, slot);
}

bool SimDeviceServer::setPanelValue(quint16 handle, const QString &path, const QString &text)
{
    SimSlotStore *device = store(handle);
    if (!device)
        return false;
    const SlotDef &slot = device->map().slotByName(path);
    if (!slot.isValid())
        return false;
    QVariant value = text;
    if (slot.type() == SlotType::Bool)
        value = text == QLatin1String("true") || text == QLatin1String("on") || text.toInt() != 0;
    storeValue(device, slot, slot.encode(value));
    qInfo().noquote() << "devsim: panel set" << QString::number(handle, 16) << path << "="
                      << slot.decode(device->value(slot.address())).toString();
    return true;
}

bool SimDeviceServer::setBlob(quint16 handle, const QString &path, const QByteArray &bytes)
{
    SimSlotStore *device = store(handle);
    // An unknown device gives an empty SlotDef, so the validity test below covers both a missing
    // device and a missing path, and device is not used before it. The reference keeps the
    // temporary alive to the end of the method.
    const SlotDef &slot = device ? device->map().slotByName(path) : SlotDef();
    if (!slot.isValid() || !isBlobType(slot.type()))
        return false;
    storeValue(device, slot, SlotValue(bytes));
    qInfo().noquote() << "devsim: blob set" << QString::number(handle, 16) << path << bytes.size() << "bytes";
    return true;
}

bool SimDeviceServer::setGroup(quint16 handle, int n, int x, int y, const QList<int> &inputs)
{
    SimSlotStore *device = store(handle);
    const SlotDef &slot = device ? device->map().slotByName(QStringLiteral("overlays")) : SlotDef();
    if (!slot.isValid() || n < 1 || n > GroupsMetadata::GroupCount)
        return false;
    const int inputCount = SlotMap::inputCount(device->device().model);
    for (int input : inputs) {
        if (input < 1 || input > inputCount)
            return false;
    }
    // The slot holds all groups in one record, so it is read, changed for one group and written
    // back whole; the other groups keep their positions and members.
    GroupsMetadata record = GroupsMetadataConv::fromBytes(device->value(slot.address()).blob);
    record.positions[n - 1] = qMakePair(x, y);
    // Every flag of the group is written, so inputs that are not listed leave it. Inputs count
    // from 1 and modules from 0: inputs 1 and 3 set modules 0 and 2.
    for (int m = 0; m < GroupsMetadata::ModuleCount; ++m)
        record.isInModulesGroup[n - 1][m] = inputs.contains(m + 1);
    storeValue(device, slot, SlotValue(GroupsMetadataConv::toBytes(record)));
    qInfo().noquote() << "devsim: group set" << QString::number(handle, 16) << n;
    return true;
}

QString SimDeviceServer::slotText(quint16 handle, const QString &path) const
{
    SimSlotStore *device = store(handle);
    const SlotDef &slot = device ? device->map().slotByName(path) : SlotDef();
    if (!slot.isValid() || !device->contains(slot.address()))
        return QString();
    const QString text = device->describe(slot);
    // Null is kept for "no such slot", so a value without text is returned as an empty, non-null
    // string.
    return text.isNull() ? QStringLiteral("") : text;
}

int SimDeviceServer::subscriberCount(quint16 handle, const QString &path) const
{
    SimSlotStore *device = store(handle);
    const SlotDef &slot = device ? device->map().slotByName(path) : SlotDef();
    if (!slot.isValid())
        return -1;
    int count = 0;
    // A connection counts once however often it subscribed, because its subscriptions are keyed by
    // address.
    for (SimConnection *connection : qAsConst(m_connections))
        count += connection->subscribes(handle, slot.address()) ? 1 : 0;
    return count;
}

bool SimDeviceServer::pin(quint16 handle, const QString &path, const QString &text)
{
    SimSlotStore *device = store(handle);
    if (!device || !device->map().slotByName(path).isValid())
        return false;
    m_pinned[device].remove(device->map().slotByName(path).address());
    if (!text.isNull())
        setPanelValue(handle, path, text);
    m_pinned[device].insert(device->map().slotByName(path).address());
    return true;
}

bool SimDeviceServer::unpin(quint16 handle, const QString &path)
{
    SimSlotStore *device = store(handle);
    if (!device)
        return false;
    // Clears the pins of this device only; the word is tested before the path lookup, so it cannot
    // name a slot here.
    if (path == QLatin1String("all")) {
        m_pinned.remove(device);
        return true;
    }
    const SlotDef &slot = device->map().slotByName(path);
    if (!slot.isValid())
        return false;
    m_pinned[device].remove(slot.address());
    return true;
}

bool SimDeviceServer::isPinned(SimSlotStore *store, quint32 address) const
{
    // Looks up without creating an entry for devices that have no pins.
    const auto it = m_pinned.constFind(store);
    return it != m_pinned.constEnd() && it->contains(address);
}

void SimDeviceServer::setBeat(int intervalMs)
{
    // Kept for connections that are opened later.
    m_beatMs = intervalMs;
    for (SimConnection *connection : qAsConst(m_connections))
        connection->setBeat(intervalMs);
}

void SimDeviceServer::dropAll()
{
    // Works on a copy, because each close() emits closed and onConnectionClosed then removes the
    // connection from m_connections.
    const QList<SimConnection *> connections = m_connections;
    for (SimConnection *connection : connections)
        connection->close();
}

// Connections that are already open stay open; only new ones are affected.
void SimDeviceServer::setRefusing(bool refusing)
{
    m_refusing = refusing;
    // No listener: connection attempts are refused by the system.
    if (refusing) {
        m_server.close();
        qInfo().noquote() << "devsim: refusing connections";
    } else {
        listen();
    }
}

void SimDeviceServer::restart(int downMs, bool resetValues)
{
    qInfo().noquote() << "devsim: restarting";
    // The listener goes first, so a dropped application cannot reconnect during the pause. The
    // connections go before the reset, so none of them lives on with values that no longer hold.
    m_server.close();
    dropAll();
    if (resetValues) {
        for (auto &store : m_stores)
            store->reset();
    }
    // Pins are lifted even when the values are kept.
    m_pinned.clear();
    QTimer::singleShot(downMs, this, [this] {
        // Tested when the pause is over, so a refuse command given in the meantime still holds.
        if (!m_refusing)
            listen();
        qInfo().noquote() << "devsim: restarted";
    });
}

// Counts the subscriptions to an animated slot over all connections. With two subscribers the
// count is 2; when one leaves it is 1 and the slot keeps moving, and at 0 the slot is dropped and
// stands still. Callers must pair each +1 with one -1.
void SimDeviceServer::watchAnimated(SimSlotStore *store, quint32 address, int delta)
{
    QHash<quint32, int> &watched = m_animated[store];
    const int refs = watched.value(address) + delta;
    if (refs > 0)
        watched.insert(address, refs);
    else
        watched.remove(address);
    // Has to come last, since watched refers to the entry removed here. It also clears the entry
    // that the lookup above creates for a store without watched slots.
    if (watched.isEmpty())
        m_animated.remove(store);
}

void SimDeviceServer::animate()
{
    if (m_connections.isEmpty())
        return;
    // Holds pointers to the slot definitions in the store's map, not copies; they are used up
    // before the next store's turn.
    QVector<const SlotDef *> moved;
    for (auto it = m_animated.cbegin(); it != m_animated.cend(); ++it) {
        SimSlotStore *store = it.key();
        moved.clear();
        for (auto address = it->cbegin(); address != it->cend(); ++address) {
            const SlotDef &slot = store->map().slotById(quint16(address.key() >> 16), quint16(address.key()));
            // Each slot moves once per tick, before any report, so all connections are told the
            // same value.
            store->animate(slot, &m_random);
            moved.append(&slot);
        }
        // Each connection picks its own subscribed slots from the list, so passing all of them is
        // fine.
        for (SimConnection *connection : qAsConst(m_connections))
            connection->reportBatch(store, moved);
    }
}

void SimDeviceServer::sendMalformed(const QString &kind, int count)
{
    using namespace ComConstants;
    for (SimConnection *connection : qAsConst(m_connections)) {
        QByteArray bytes;
        const quint16 handle = m_stores.empty() ? 0 : m_stores.front()->device().handle;
        for (int i = 0; i < count; ++i) {
            QByteArray payload(int(m_random.bounded(0, 120)), Qt::Uninitialized);
            for (char &c : payload)
                c = char(m_random.bounded(256));
            if (kind == QLatin1String("random")) {
                bytes += payload;
            } else if (kind == QLatin1String("prefixes")) {
                QByteArray frame = ComCodec::frame(framePrefixMessage, 0, 0, payload);
                frame.replace(0, 5, i % 2 ? "$OIPX" : "HELLO");
                bytes += frame;
            } else if (kind == QLatin1String("lengths")) {
                QByteArray frame
                    = ComCodec::frame(i % 2 ? framePrefixMessage : framePrefixHeartbeat, 0, 0, payload);
                const quint16 wrong = quint16(m_random.bounded(0, 0x10000));
                frame[15] = char(wrong & 0xFF);
                frame[16] = char(wrong >> 8);
                bytes += frame;
            } else {
                // Well framed, with device messages full of wrong fields:
                // foreign destinations, unknown addresses, type codes that do
                // not match, blocks and batches that run past their end.
                DeviceMessage m = DeviceMessage::fromBytes(payload);
                m.sourceHandle = handle;
                if (i % 3)
                    m.destinationHandle = applicationHandle;
                if (i % 4 == 0) {
                    m.command = commandBatch;
                    m.typeCode = blobTypeCode;
                    m.data = payload;
                    m.word = quint16(m_random.bounded(0, 300));
                } else if (i % 4 == 1) {
                    m.command = commandSet;
                    m.sourceObject = quint16(m_random.bounded(0, 430));
                    m.fieldId = quint16(m_random.bounded(0, 40));
                }
                bytes += ComCodec::frame(
                    framePrefixMessage, 0, 0, m.toBytes().left(int(m_random.bounded(0, 200))));
            }
        }
        connection->sendRaw(bytes);
    }
    qInfo().noquote() << "devsim: sent" << count << kind << "malformed items to" << m_connections.size()
                      << "connections";
}

bool SimDeviceServer::sendSplit(quint16 handle, const QString &path)
{
    SimSlotStore *device = store(handle);
    const SlotDef &slot = device ? device->map().slotByName(path) : SlotDef();
    if (!device || !slot.isValid())
        return false;
    for (SimConnection *connection : qAsConst(m_connections))
        connection->sendSplit(connection->reportFrame(device, slot), ComConstants::frameHeaderLength, 200);
    qInfo().noquote() << "devsim: split report of" << path << "sent";
    return true;
}

bool SimDeviceServer::sendPair(quint16 handle, const QString &first, const QString &second)
{
    SimSlotStore *device = store(handle);
    if (!device)
        return false;
    const SlotDef &a = device->map().slotByName(first);
    const SlotDef &b = device->map().slotByName(second);
    if (!a.isValid() || !b.isValid())
        return false;
    for (SimConnection *connection : qAsConst(m_connections))
        connection->sendRaw(connection->reportFrame(device, a) + connection->reportFrame(device, b));
    qInfo().noquote() << "devsim: pair of reports" << first << second << "sent";
    return true;
}

bool SimDeviceServer::sendSpoofed(quint16 handle, quint16 asHandle, const QString &path)
{
    SimSlotStore *device = store(handle);
    const SlotDef &slot = device ? device->map().slotByName(path) : SlotDef();
    if (!device || !slot.isValid())
        return false;
    for (SimConnection *connection : qAsConst(m_connections)) {
        QByteArray frame = connection->reportFrame(device, slot);
        // The source handle: the payload's first two bytes.
        frame[ComConstants::frameHeaderLength] = char(asHandle >> 8);
        frame[ComConstants::frameHeaderLength + 1] = char(asHandle & 0xFF);
        connection->sendRaw(frame);
    }
    qInfo().noquote() << "devsim: report of" << path << "sent as" << QString::number(asHandle, 16);
    return true;
}

void SimDeviceServer::streamGarbage(int ms)
{
    QByteArray chunk(16 * 1024, Qt::Uninitialized);
    for (char &c : chunk)
        c = char(m_random.bounded(256));
    for (SimConnection *connection : qAsConst(m_connections))
        connection->stream(chunk, ms);
    qInfo().noquote() << "devsim: streaming garbage for" << ms << "ms to" << m_connections.size()
                      << "connections";
}

void SimDeviceServer::flood(int ms)
{
    using namespace ComConstants;
    for (SimConnection *connection : qAsConst(m_connections)) {
        QByteArray chunk;
        for (const auto &store : m_stores) {
            // Only to a connection that follows the device.
            if (connection->subscriptions(store->device().handle).isEmpty())
                continue;
            // Every meter of the device, in batches of at most 255 records.
            QVector<const SlotDef *> meters;
            for (const SlotDef &slot : store->map().allSlots()) {
                if (slot.path().endsWith(QLatin1String("meter")))
                    meters.append(&slot);
            }
            QVector<DeviceMessage> records;
            for (const SlotDef *slot : meters) {
                DeviceMessage m;
                m.sourceObject = slot->objectId();
                m.destinationObject = quint16(slot->objectId() + applicationObjectOffset);
                m.typeCode = quint8(slot->type());
                m.command = commandSet;
                m.fieldId = slot->fieldId();
                m.word = quint16(store->value(slot->address()).word);
                records.append(m);
            }
            DeviceMessage batch;
            batch.sourceHandle = store->device().handle;
            batch.destinationHandle = applicationHandle;
            batch.typeCode = blobTypeCode;
            batch.command = commandBatch;
            batch.data = DeviceMessage::batchData(records);
            batch.word = quint16(batch.data.size());
            const QByteArray frame = ComCodec::frame(framePrefixMessage, 0, 0, batch.toBytes());
            while (chunk.size() < 64 * 1024)
                chunk += frame;
        }
        if (!chunk.isEmpty())
            connection->stream(chunk, ms);
    }
    qInfo().noquote() << "devsim: flooding for" << ms << "ms";
}

QString SimDeviceServer::statsText() const
{
    return QStringLiteral("devsim: stats connections=%1 open=%2 gets=%3 sets=%4 subscribes=%5 cancels=%6 "
                          "heartbeats=%7 unrouted=%8 unknown=%9 badframes=%10 values=%11")
        .arg(m_counters[Connection])
        .arg(m_connections.size())
        .arg(m_counters[Get])
        .arg(m_counters[Set])
        .arg(m_counters[Subscribe])
        .arg(m_counters[Cancel])
        .arg(m_counters[HeartbeatIn])
        .arg(m_counters[Unrouted])
        .arg(m_counters[Unknown])
        .arg(m_counters[BadFrame])
        .arg(m_valuesSent);
}
