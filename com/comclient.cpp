#include "comclient.h"

#include <limits>
#include <utility>

#include <QAbstractSocket>
#include <QTime>

#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

#include "comcodec.h"

ComClient::ComClient(QObject *parent, quint16 handle, const QHostAddress &address, const QString &model,
                     const Timing &timing)
    : QObject(parent),
      m_handle(handle),
      m_address(address),
      m_timing(timing),
      // Unbuffered: the socket does not copy what arrives into a buffer of
      // its own (asking the system how much there is first); this side
      // reads it straight into its frame buffer, one read per arrival.
      m_socket(new QAbstractSocket(QAbstractSocket::TcpSocket, this)),
      m_slotMap(SlotMap::slotMapForModel(model)),
      m_drainTimer(this) // a child, so it follows the connection to another thread
{
    ComMessage::registerMetaType();
    m_lastReceivedNs = m_lastHeartbeatSentNs = DeadlineTimer::nowNs();
    connect(&m_drainTimer, &DeadlineTimer::timeout, this, &ComClient::drainMessageQueue);
    connect(m_socket, &QAbstractSocket::connected, this, &ComClient::onConnected);
    connect(m_socket, &QAbstractSocket::readyRead, this, &ComClient::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &ComClient::onError);
    m_out.reserve(256);
}

ComClient::~ComClient()
{
    // Closing the socket from its own destructor must not call back into us.
    m_socket->disconnect(this);
}

void ComClient::connectToDevice()
{
    m_queue.clear();
    m_urgent.clear();
    m_waitingWrites.clear();
    m_lastReceivedNs = DeadlineTimer::nowNs();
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
    if (msg.type == ComMessage::Write) {
        qInfo() << "WOOWW " << msg.name << msg.value;
        if (isUrgentWrite(msg.name)) {
            // A mute switched twice before the first left: the last word, in its place.
            for (ComMessage &waiting : m_urgent) {
                if (waiting.type == ComMessage::Write && waiting.name == msg.name) {
                    waiting.value = msg.value;
                    return;
                }
            }
            m_urgent.enqueue(std::move(msg));
        } else {
            const auto waiting = m_waitingWrites.constFind(msg.name);
            if (waiting != m_waitingWrites.constEnd()) {
                m_queue[int(*waiting - m_queueFrontSeq)].value = msg.value;
                return;
            }
            m_waitingWrites.insert(msg.name, m_queueFrontSeq + quint64(m_queue.size()));
            m_queue.enqueue(std::move(msg));
        }
    } else {
        m_queue.enqueue(std::move(msg));
    }
    if (m_idle && !m_ended)
        scheduleDrain(DeadlineTimer::nowNs());
}

bool ComClient::isUrgentWrite(const QString &path)
{
    return path.endsWith(QLatin1String("/mute")) || path == QLatin1String("mute_all")
        || path == QLatin1String("power_on");
}

ComMessage ComClient::takeNext()
{
    if (!m_urgent.isEmpty())
        return m_urgent.dequeue();
    ComMessage msg = m_queue.dequeue();
    const quint64 seq = m_queueFrontSeq++;
    if (msg.type == ComMessage::Write) {
        const auto waiting = m_waitingWrites.find(msg.name);
        if (waiting != m_waitingWrites.end() && *waiting == seq)
            m_waitingWrites.erase(waiting);
    }
    return msg;
}

void ComClient::post(ComMessage msg)
{
    // One call takes all that are there when it runs.
    if (m_posted.put(std::move(msg)))
        QMetaObject::invokeMethod(this, &ComClient::takePosted, Qt::QueuedConnection);
}

void ComClient::takePosted()
{
    QVector<ComMessage> taken = m_posted.takeAll();
    for (ComMessage &msg : taken)
        dispatchMessage(std::move(msg));
}

void ComClient::disconnectFromDevice()
{
    qInfo() << "Client" << m_handle << "disconnected on" << m_address.toString();
    m_drainTimer.stop();
    disconnect(&m_drainTimer, nullptr, this, nullptr);
    m_idle = false;
    m_ended = true;
    // A close from inside the socket's error signal may report the error
    // again; this run is enough.
    m_socket->disconnect(this);
    m_socket->close();
    flushReports(true);
    emit disconnected(m_handle);
}

void ComClient::onConnected()
{
    qInfo() << "Client" << m_handle << "connected on " << m_address.toString();
    applySocketOptions();
    m_peerIp = m_socket->peerAddress().toIPv4Address();
    m_localIp = m_socket->localAddress().toIPv4Address();
    m_queueFrontSeq += quint64(m_queue.size());
    m_queue.clear();
    m_urgent.clear();
    m_waitingWrites.clear();
    m_badWindowStartNs = DeadlineTimer::nowNs();
    report(ComMessage(m_handle, ComMessage::Connected));
    emitHeartbeat();
    scheduleDrain(DeadlineTimer::nowNs());
    flushReports();
}

void ComClient::report(ComMessage msg)
{
    if (m_batched) {
        // Never merged: only a device's own meter values are.
        if (m_reports.isEmpty())
            m_reports.reserve(m_reportsHint);
        m_reports.addMessage(std::move(msg));
    } else
        emit message(msg);
}

void ComClient::reportValue(int slotIndex, const SlotDef &slot, quint16 word, const char *blob)
{
    if (!m_batched) {
        const SlotValue raw = blob ? SlotValue(QByteArray(blob, word)) : SlotValue(qint16(word));
        ComMessage msg(m_handle, ComMessage::Write, slot.path(), slot.decode(raw));
        msg.slotIndex = slotIndex;
        emit message(msg);
        return;
    }
    if (m_holding.load() && isMeter(slotIndex)) {
        // Behind the model: a meter's newer value takes the place of the
        // one still held, which is dropped. Settings are all kept.
        const auto held = m_heldMeters.constFind(slotIndex);
        if (held != m_heldMeters.constEnd()) {
            if (blob)
                m_reports.replaceBlob(*held, blob, word);
            else
                m_reports.replaceValue(*held, word);
            ++m_droppedMeters;
            return;
        }
        m_heldMeters.insert(slotIndex, m_reports.size());
    }
    // Room for as many as the last batch held: a frame of meters would
    // otherwise grow the list several times.
    if (m_reports.isEmpty())
        m_reports.reserve(m_reportsHint);
    if (blob)
        m_reports.addBlob(slotIndex, blob, word);
    else
        m_reports.addValue(slotIndex, word);
}

bool ComClient::isMeter(int slotIndex)
{
    if (m_isMeter.empty()) {
        const QVector<SlotDef> &defs = m_slotMap.allSlots();
        m_isMeter.resize(size_t(defs.size()));
        for (int i = 0; i < defs.size(); ++i)
            m_isMeter[size_t(i)] = defs.at(i).path().endsWith(QLatin1String("meter"));
    }
    return slotIndex < int(m_isMeter.size()) && m_isMeter[size_t(slotIndex)];
}

void ComClient::flushReports(bool force)
{
    if (m_reports.isEmpty())
        return;
    if (!force && m_batched && m_reportsInFlight.load() >= m_timing.maxReportsInFlight) {
        // The model has not taken what it has: these wait here, meters
        // merged, until it does. Held, then looked again: either this side
        // sees the model's last take, or the model sees the hold.
        m_holding.store(true);
        if (m_reportsInFlight.load() >= m_timing.maxReportsInFlight)
            return;
    }
    m_holding.store(false);
    m_heldMeters.clear();
    m_reportsInFlight += m_reports.size();
    m_reportsHint = qBound(8, m_reports.size(), 256);
    m_reports.setMap(&m_slotMap);
    emit reports(&m_reports);
    // Taken by the receiver; without one, nothing piles up.
    m_reports.clear();
}

void ComClient::batchTaken(int size)
{
    const int left = m_reportsInFlight.fetch_sub(size) - size;
    // Reading resumes, and what was held goes out.
    if (left < m_timing.maxReportsInFlight && (m_readingPaused.exchange(false) || m_holding.load()))
        QMetaObject::invokeMethod(this, &ComClient::onReadyRead, Qt::QueuedConnection);
}

bool ComClient::mayRead()
{
    if (!m_batched || m_reportsInFlight.load() < m_timing.maxReportsInFlight)
        return true;
    // Behind the model, reading goes on while what is held (meters merged)
    // stays under the limit too: a stream of meters costs nothing more.
    if (m_reports.size() < m_timing.maxReportsInFlight)
        return true;
    // Paused, then looked again: either this side sees the model's last
    // take, or the model sees the pause and resumes reading.
    m_readingPaused.store(true);
    if (m_reportsInFlight.load() >= m_timing.maxReportsInFlight)
        return false;
    return m_readingPaused.exchange(false);
}

void ComClient::emitHeartbeat()
{
    report(ComMessage(m_handle, ComMessage::Write, QStringLiteral("heartbeat"), DeadlineTimer::timeOfDay()));
}

void ComClient::onReadyRead()
{
    const FlushReports flush { this };
    int reads = 0;
    for (;;) {
        if (m_ended || !mayRead())
            return;
        // Room for two frames of the largest size; what the device sends
        // beyond waits in the system's buffers, and then on the device.
        // Without a read the system may hold more, and so may one that took
        // all it could.
        bool mayHoldMore = true;
        const bool read = m_in.size() - m_inStart < inLimit;
        if (read) {
            if (m_inStart > 0) {
                m_in.remove(0, m_inStart);
                m_inStart = 0;
            }
            const int held = m_in.size();
            m_in.resize(held + inChunk);
            const qint64 n = m_socket->read(m_in.data() + held, inChunk);
            m_in.resize(held + int(qMax<qint64>(n, 0)));
            if (n < 0) {
                // The socket reports its end (a remote close among others)
                // only through this read: it is closed already.
                onError(m_socket->error());
                return;
            }
            mayHoldMore = n == inChunk;
        }
        switch (takeFrames()) {
        case Frames::NeedMore:
            // A read that took less than it could has emptied the system's
            // buffer: the next arrival calls again.
            if (!mayHoldMore)
                return;
            // A peer sending at line rate would keep this call reading for
            // ever: the timers and the other connections of this thread get
            // their turn, and this goes on after them.
            if (++reads >= maxReadsPerCall) {
                QMetaObject::invokeMethod(this, &ComClient::onReadyRead, Qt::QueuedConnection);
                return;
            }
            break;
        case Frames::Paused:
            return;
        case Frames::Unknown:
            // Stop until the next arrival. Without a read in this call the
            // socket might not report one (it waits for a read after each),
            // so then a call is due anyway.
            if (!read)
                QMetaObject::invokeMethod(this, &ComClient::onReadyRead, Qt::QueuedConnection);
            return;
        }
    }
}

ComClient::Frames ComClient::takeFrames()
{
    using namespace ComConstants;
    for (;;) {
        if (m_ended)
            return Frames::Paused;
        const int available = m_in.size() - m_inStart;
        if (available < frameHeaderLength)
            return Frames::NeedMore;
        if (!mayRead())
            return Frames::Paused;
        const char *header = m_in.constData() + m_inStart;
        const bool isMessage = std::memcmp(header, framePrefixMessage, framePrefixLength) == 0;
        const bool isHeartbeat
            = !isMessage && std::memcmp(header, framePrefixHeartbeat, framePrefixLength) == 0;
        if (!isMessage && !isHeartbeat) {
            m_inStart += frameHeaderLength;
            if (const int folded = m_unknownPrefixLog.admit(); folded == 0)
                qDebug() << "WARN: unknown oip_prefix received";
            else if (folded > 0)
                qDebug() << "WARN: unknown oip_prefix received"
                         << "(and" << folded << "more in the last second)";
            if (!noteBadFrame(frameHeaderLength))
                return Frames::Paused;
            return Frames::Unknown;
        }
        const int length = quint8(header[15]) | (quint8(header[16]) << 8);
        if (available < frameHeaderLength + length)
            return Frames::NeedMore;
        const char *payload = header + frameHeaderLength;
        m_inStart += frameHeaderLength + length;
        if (isHeartbeat) {
            m_lastReceivedNs = DeadlineTimer::nowNs();
            m_silenceForgiven = false;
            emitHeartbeat();
            continue;
        }
        // A device speaks for itself only, to this side only: the handles
        // of the message (a batch's records share them) are checked before
        // anything is decoded.
        const quint16 source = length >= deviceMessageHeaderLength
            ? quint16(quint8(payload[0]) << 8 | quint8(payload[1]))
            : quint16(0);
        const quint16 destination = length >= deviceMessageHeaderLength
            ? quint16(quint8(payload[4]) << 8 | quint8(payload[5]))
            : quint16(0);
        if (source != m_handle || destination != applicationHandle) {
            if (length < deviceMessageHeaderLength) {
                // Nothing to say who it is from.
            } else if (destination != applicationHandle) {
                if (const int folded = m_wrongDestinationLog.admit(); folded == 0)
                    qInfo().nospace() << "WARN: wrong dest handle " << destination;
                else if (folded > 0)
                    qInfo().nospace() << "WARN: wrong dest handle " << destination << " (and " << folded
                                      << " more in the last second)";
            } else {
                ++m_foreignReports;
                if (const int folded = m_foreignHandleLog.admit(); folded >= 0)
                    qInfo().nospace()
                        << "WARN: report under handle " << source << " dropped on the connection of "
                        << m_handle << " (" << m_address.toString() << "), " << folded
                        << " more since the last such line";
            }
            if (!noteBadFrame(frameHeaderLength + length))
                return Frames::Paused;
            continue;
        }
        // What a large read brings goes out in parts, each counted in
        // flight: the limit on what the model has not taken holds within
        // one read too.
        if (m_reports.size() >= reportsPerBatch)
            flushReports();
        // The payload stays where it is until this returns: reports copy
        // what they keep.
        const ComCodec::DecodeResult result = ComCodec::decodeRaw(
            payload, length, m_slotMap,
            [this](quint16, int slotIndex, const SlotDef &slot, quint16 word, const char *blob) {
                if (acceptReport(slotIndex))
                    reportValue(slotIndex, slot, word, blob);
            },
            &m_slotCache);
        if (result.valueMessages > 0) {
            m_lastReceivedNs = DeadlineTimer::nowNs();
            m_silenceForgiven = false;
        }
    }
}

void ComClient::onError(QAbstractSocket::SocketError)
{
    qInfo() << "SOCKET ERROR" << m_socket->errorString();
    disconnectFromDevice();
}

bool ComClient::noteBadFrame(int bytes)
{
    const qint64 now = DeadlineTimer::nowNs();
    if (now - m_badWindowStartNs > qint64(m_timing.deadPeerTimeoutMs) * 1000000) {
        m_badWindowStartNs = now;
        m_badFrames = 0;
        m_badBytes = 0;
    }
    ++m_badFrames;
    m_badBytes += bytes;
    if (m_badFrames <= m_timing.maxBadFrames && m_badBytes <= m_timing.maxBadBytes)
        return true;
    qInfo() << "Client" << m_handle << "sent" << m_badFrames << "unusable frames (" << m_badBytes
            << "bytes) within the silence limit: disconnecting";
    disconnectFromDevice();
    return false;
}

bool ComClient::acceptReport(int slotIndex)
{
    // Nearly always empty: outstanding lookups are few and answered soon.
    if (m_lookups.isEmpty())
        return true;
    const auto it = m_lookups.find(slotIndex);
    if (it == m_lookups.end())
        return true;
    const bool stale = it->stale > 0;
    if (stale)
        --it->stale;
    if (it->unanswered > 0)
        --it->unanswered;
    if (it->unanswered == 0 && it->stale == 0 && !it->readBackWaiting)
        m_lookups.erase(it);
    if (stale)
        ++m_staleReports;
    return !stale;
}

void ComClient::noteLookup(int slotIndex, qint64 nowNs)
{
    Lookups &lookups = m_lookups[slotIndex];
    if (nowNs - lookups.lastSentNs > qint64(m_timing.answerWindowMs) * 1000000) {
        // What was not answered by now never will be.
        lookups.unanswered = 0;
        lookups.stale = 0;
    }
    ++lookups.unanswered;
    lookups.lastSentNs = nowNs;
}

void ComClient::noteWrite(const ComMessage &msg, int slotIndex, qint64 nowNs)
{
    const auto it = m_lookups.find(slotIndex);
    if (it == m_lookups.end())
        return;
    if (nowNs - it->lastSentNs > qint64(m_timing.answerWindowMs) * 1000000) {
        if (!it->readBackWaiting)
            m_lookups.erase(it);
        return;
    }
    if (it->unanswered == 0)
        return;
    // Every answer still on its way predates this write.
    it->stale = it->unanswered;
    if (!it->readBackWaiting) {
        it->readBackWaiting = true;
        m_urgent.enqueue(ComMessage(msg.handle, ComMessage::Read, msg.name));
    }
}

void ComClient::sendRequest(const ComMessage &msg)
{
    const SlotDef *slot = nullptr;
    SlotValue encoded;
    if (!ComCodec::requestFrame(&m_out, msg, m_slotMap, m_peerIp, m_localIp, &slot, &encoded))
        return;
    writeFrame(m_out.constData(), m_out.size());
    m_lastSendNs = DeadlineTimer::nowNs();
    if (!slot)
        return;
    int slotIndex = -1;
    if (msg.type == ComMessage::Read || msg.type == ComMessage::Subscribe || msg.type == ComMessage::Write)
        m_slotMap.slotById(slot->objectId(), slot->fieldId(), &slotIndex);
    if (msg.type == ComMessage::Read || msg.type == ComMessage::Subscribe) {
        if (msg.type == ComMessage::Read) {
            const auto it = m_lookups.find(slotIndex);
            if (it != m_lookups.end())
                it->readBackWaiting = false;
        }
        noteLookup(slotIndex, m_lastSendNs);
    } else if (msg.type == ComMessage::Write) {
        noteWrite(msg, slotIndex, m_lastSendNs);
        report(ComMessage(msg.handle, ComMessage::Write, slot->path(), slot->decode(encoded)));
    }
}

// Out now, not when the event loop next serves the socket: the pacing counts
// from the moment the write returned, before anything reacts to the message,
// so the model's work does not stretch the interval. With nothing buffered
// the frame goes straight to the system (one send, no buffering and no write
// notifier switched on and off per message); what the system does not take
// goes through the socket's buffer, behind which everything later queues.
void ComClient::writeFrame(const char *data, int size)
{
    // A socket the device has just closed, whose error is still to be
    // reported (its system socket may be closed already): nothing more goes
    // to it.
    if (m_ended || m_socket->state() != QAbstractSocket::ConnectedState || !m_socket->isValid())
        return;
    int sent = 0;
#ifdef Q_OS_UNIX
    if (m_socket->bytesToWrite() == 0) {
        ssize_t n;
        do
            n = ::send(int(m_socket->socketDescriptor()), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        // A failure other than a full buffer: the connection is broken, and
        // its end is the socket's to report (on its next read, or the
        // silence limit does). Nothing more goes out on it.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)
            return;
        sent = n > 0 ? int(n) : 0;
    }
#endif
    if (sent == size)
        return;
    m_socket->write(data + sent, size - sent);
    // The write may have met the end of the connection (its error ends
    // this connection from inside the call): nothing more to flush then.
    if (!m_ended && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->flush();
}

void ComClient::drainMessageQueue()
{
    m_idle = false;
    const FlushReports flush { this };
    if (!m_queue.isEmpty() || !m_urgent.isEmpty())
        sendRequest(takeNext());
    if (m_ended)
        return;
    const qint64 now = DeadlineTimer::nowNs();
    const qint64 deadPeerNs = qint64(m_timing.deadPeerTimeoutMs) * 1000000;
    if (now - m_lastReceivedNs > deadPeerNs) {
        // The silence may be ours: this thread was busy elsewhere for the
        // whole window, so no heartbeat of ours went out for the device to
        // answer, or the device spoke and what it said is still to be read.
        // The device gets a fresh window then; for unread bytes once only,
        // until something usable is heard (a stream of garbage is unread
        // bytes too).
        const bool weWereSilent = now - m_lastHeartbeatSentNs > deadPeerNs;
        const bool forgive = weWereSilent || (!m_silenceForgiven && hasUnreadBytes());
        if (!forgive) {
            qInfo() << "Paired client seems dead. disconnecting";
            disconnectFromDevice();
            return;
        }
        if (!weWereSilent)
            m_silenceForgiven = true;
        m_lastReceivedNs = now;
    }
    if (now - m_lastHeartbeatSentNs > qint64(m_timing.heartbeatIntervalMs) * 1000000) {
        // Ahead of whatever waits: behind a long run of writes (a whole
        // configuration pushed) the device could not answer it within the
        // dead-peer limit, and a live device would be dropped.
        m_urgent.prepend(ComMessage(m_handle, ComMessage::Heartbeat));
        m_lastHeartbeatSentNs = now;
    }
    scheduleDrain(now);
}

bool ComClient::hasUnreadBytes() const
{
    // Taken in but left unread while paused (a partial frame waits there
    // too, so only then).
    if (m_readingPaused.load() && m_in.size() > m_inStart)
        return true;
#ifdef Q_OS_UNIX
    int pending = 0;
    const qintptr fd = m_socket->socketDescriptor();
    return fd >= 0 && ::ioctl(int(fd), FIONREAD, &pending) == 0 && pending > 0;
#else
    return false;
#endif
}

void ComClient::scheduleDrain(qint64 nowNs)
{
    if (!m_queue.isEmpty() || !m_urgent.isEmpty()) {
        // One drain interval after the last message left, counted from when
        // its write returned, or at once after a longer pause: never two
        // messages closer than the interval, however late a drain ran.
        m_idle = false;
        m_drainTimer.startAt(qMax(nowNs, m_lastSendNs + qint64(m_timing.drainIntervalMs) * 1000000));
        return;
    }
    // Nothing to send: wake only when the heartbeat or the dead-peer check
    // falls due (both compare with "more than", hence the extra nanosecond),
    // or earlier when a message is queued.
    const qint64 heartbeatDue = m_lastHeartbeatSentNs + qint64(m_timing.heartbeatIntervalMs) * 1000000 + 1;
    const qint64 deadPeerDue = m_lastReceivedNs + qint64(m_timing.deadPeerTimeoutMs) * 1000000 + 1;
    m_idle = true;
    if (m_sharedTick) {
        // The thread's tick looks (tick()).
        if (m_drainTimer.isActive())
            m_drainTimer.stop();
        return;
    }
    m_drainTimer.startAt(qMin(heartbeatDue, deadPeerDue), false);
}

void ComClient::tick(qint64 nowNs)
{
    if (!m_idle || m_ended)
        return;
    const qint64 heartbeatDue = m_lastHeartbeatSentNs + qint64(m_timing.heartbeatIntervalMs) * 1000000;
    const qint64 deadPeerDue = m_lastReceivedNs + qint64(m_timing.deadPeerTimeoutMs) * 1000000;
    if (nowNs > heartbeatDue || nowNs > deadPeerDue)
        drainMessageQueue();
}

qint64 ComClient::tickIntervalNs(const ComClientTiming &timing)
{
    // An eighth of the shorter period: a heartbeat leaves at most that much late.
    return qMax<qint64>(1000000, qint64(qMin(timing.heartbeatIntervalMs, timing.deadPeerTimeoutMs)) * 1000000 / 8);
}
