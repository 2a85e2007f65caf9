#include "comclient.h"

#include <limits>

#include <QTcpSocket>
#include <QTime>

#include <cstring>

#include "comcodec.h"

ComClient::ComClient(QObject *parent, quint16 handle, const QHostAddress &address, const QString &model,
                     const Timing &timing)
    : QObject(parent),
      m_handle(handle),
      m_address(address),
      m_timing(timing),
      m_socket(new QTcpSocket(this)),
      m_slotMap(SlotMap::slotMapForModel(model))
{
    ComMessage::registerMetaType();
    m_clock.start();
    m_lastReceived = m_lastHeartbeatSent = m_clock.elapsed();
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setTimerType(Qt::PreciseTimer);
    m_drainTimer.setInterval(m_timing.drainIntervalMs);
    connect(&m_drainTimer, &QTimer::timeout, this, &ComClient::drainMessageQueue);
    connect(m_socket, &QTcpSocket::connected, this, &ComClient::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &ComClient::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            &ComClient::onError);
    m_out.reserve(256);
    m_payload.reserve(256);
}

ComClient::~ComClient()
{
    // Closing the socket from its own destructor must not call back into us.
    m_socket->disconnect(this);
}

void ComClient::connectToDevice()
{
    m_queue.clear();
    m_lastReceived = m_clock.elapsed();
    applySocketOptions();
    m_socket->connectToHost(m_address, m_timing.port, QIODevice::ReadWrite);
}

void ComClient::applySocketOptions()
{
    // Options set before the socket is connected are kept by the socket but
    // not passed to the system; onConnected() applies them again.
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void ComClient::dispatchMessage(ComMessage msg)
{
    if (msg.type == ComMessage::Write)
        qInfo() << "WOOWW " << msg.name << msg.value;
    m_queue.enqueue(msg);
    if (m_idle && !m_ended)
        wakeDrain();
}

void ComClient::disconnectFromDevice()
{
    qInfo() << "Client" << m_handle << "disconnected on" << m_address.toString();
    m_drainTimer.stop();
    disconnect(&m_drainTimer, nullptr, this, nullptr);
    m_ended = true;
    // A close from inside the socket's error signal may report the error
    // again; this run is enough.
    m_socket->disconnect(this);
    m_socket->close();
    emit disconnected(m_handle);
}

void ComClient::onConnected()
{
    qInfo() << "Client" << m_handle << "connected on " << m_address.toString();
    applySocketOptions();
    m_queue.clear();
    emit message(ComMessage(m_handle, ComMessage::Connected));
    emitHeartbeat();
    m_nextDrainNs = m_clock.nsecsElapsed();
    armDrain();
}

void ComClient::emitHeartbeat()
{
    emit message(ComMessage(m_handle, ComMessage::Write, QStringLiteral("heartbeat"), QTime::currentTime()));
}

void ComClient::onReadyRead()
{
    using namespace ComConstants;
    while (!m_ended) {
        if (!m_socket->isTransactionStarted())
            m_socket->startTransaction();
        char header[frameHeaderLength];
        if (m_socket->read(header, frameHeaderLength) != frameHeaderLength) {
            m_socket->rollbackTransaction();
            return;
        }
        const bool isMessage = std::memcmp(header, framePrefixMessage, framePrefixLength) == 0;
        const bool isHeartbeat = !isMessage && std::memcmp(header, framePrefixHeartbeat, framePrefixLength) == 0;
        if (!isMessage && !isHeartbeat) {
            m_socket->commitTransaction();
            qDebug() << "WARN: unknown oip_prefix received";
            return;
        }
        const int length = quint8(header[15]) | (quint8(header[16]) << 8);
        if (m_socket->bytesAvailable() < length) {
            m_socket->rollbackTransaction();
            return;
        }
        m_payload.resize(length);
        if (m_socket->read(m_payload.data(), length) != length) {
            m_socket->rollbackTransaction();
            return;
        }
        m_socket->commitTransaction();
        if (isHeartbeat) {
            m_lastReceived = m_clock.elapsed();
            emitHeartbeat();
            continue;
        }
        const ComCodec::DecodeResult result = ComCodec::decode(
            m_payload.constData(), length, m_slotMap, [this](const ComMessage &msg) { emit message(msg); });
        if (result.valueMessages > 0)
            m_lastReceived = m_clock.elapsed();
    }
}

void ComClient::onError(QAbstractSocket::SocketError)
{
    qInfo() << "SOCKET ERROR" << m_socket->errorString();
    disconnectFromDevice();
}

void ComClient::sendRequest(const ComMessage &msg)
{
    const SlotDef *slot = nullptr;
    SlotValue encoded;
    const quint32 peer = m_socket->peerAddress().toIPv4Address();
    const quint32 local = m_socket->localAddress().toIPv4Address();
    if (!ComCodec::requestFrame(&m_out, msg, m_slotMap, peer, local, &slot, &encoded))
        return;
    m_socket->write(m_out.constData(), m_out.size());
    if (msg.type == ComMessage::Write && slot)
        emit message(ComMessage(msg.handle, ComMessage::Write, slot->path(), slot->decode(encoded)));
}

void ComClient::drainMessageQueue()
{
    if (!m_queue.isEmpty()) {
        sendRequest(m_queue.dequeue());
        m_lastSendNs = m_clock.nsecsElapsed();
    }
    if (m_ended)
        return;
    const qint64 now = m_clock.elapsed();
    if (now - m_lastReceived > m_timing.deadPeerTimeoutMs) {
        qInfo() << "Paired client seems dead. disconnecting";
        disconnectFromDevice();
        return;
    }
    if (now - m_lastHeartbeatSent > m_timing.heartbeatIntervalMs) {
        m_queue.enqueue(ComMessage(m_handle, ComMessage::Heartbeat));
        m_lastHeartbeatSent = now;
    }
    if (m_queue.isEmpty())
        sleepDrain(now);
    else
        armDrain();
}

void ComClient::armDrain()
{
    // Drains keep to a fixed schedule: the time a drain takes does not add
    // to the interval. A drain that ran late by less than an interval keeps
    // its slot, so the next send may follow closely; one that ran later
    // restarts the schedule instead of catching up. Either way the interval
    // between sends never averages below the drain interval.
    const qint64 intervalNs = qint64(m_timing.drainIntervalMs) * 1000000;
    const qint64 now = m_clock.nsecsElapsed();
    m_nextDrainNs += intervalNs;
    if (m_nextDrainNs < now - intervalNs)
        m_nextDrainNs = now;
    const qint64 waitNs = m_nextDrainNs - now;
    m_idle = false;
    m_drainTimer.start(waitNs <= 0 ? 0 : int((waitNs + 999999) / 1000000));
}

void ComClient::sleepDrain(qint64 nowMs)
{
    // Nothing to send: wake only when the heartbeat or the dead-peer check
    // falls due (both compare with "more than", hence the extra millisecond),
    // or earlier when a message is queued.
    const qint64 heartbeatDue = m_lastHeartbeatSent + m_timing.heartbeatIntervalMs + 1;
    const qint64 deadPeerDue = m_lastReceived + m_timing.deadPeerTimeoutMs + 1;
    const qint64 waitMs = qMax<qint64>(0, qMin(heartbeatDue, deadPeerDue) - nowMs);
    m_idle = true;
    m_drainTimer.start(int(qMin<qint64>(waitMs, std::numeric_limits<int>::max())));
}

void ComClient::wakeDrain()
{
    // The first message after a pause goes out at once, but never sooner
    // than one interval after the previous send; the fixed schedule resumes from it.
    const qint64 intervalNs = qint64(m_timing.drainIntervalMs) * 1000000;
    const qint64 now = m_clock.nsecsElapsed();
    m_nextDrainNs = qMax(now, m_lastSendNs + intervalNs);
    m_idle = false;
    const qint64 waitNs = m_nextDrainNs - now;
    m_drainTimer.start(waitNs <= 0 ? 0 : int((waitNs + 999999) / 1000000));
}
