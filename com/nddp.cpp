#include "nddp.h"

#include "deadlinetimer.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

#include <iterator>

namespace {
// Far more than one round of announces of a show-sized network; beyond it a
// flood is dropped rather than held. Announces of new handles have a smaller
// queue of their own, so they never crowd out those of known devices.
constexpr int maxWaitingUrgent = 4096;
constexpr int maxWaitingFresh = 1024;
// How long one turn of the event loop may spend on waiting datagrams. The
// announces of known devices cost microseconds and a round of them is taken in
// one turn; one that creates a machine costs about as much as the budget, so a
// round of new devices still takes one or two a turn.
constexpr qint64 handlingBudgetNs = 2'000'000;
constexpr qint64 secondNs = 1'000'000'000;
// Senders remembered for the rate of new handles and as instances; a flood
// from made-up addresses is forgotten past it.
constexpr int maxRememberedSenders = 4096;
// The receive buffer asked of the kernel (it may give less): room for the
// datagrams of a flood while this thread is busy for a moment.
constexpr int receiveBufferBytes = 4 * 1024 * 1024;
// The largest UDP payload: no datagram is cut.
constexpr int maxDatagramBytes = 65536;

quint16 announcedHandle(const QByteArray &data)
{
    return quint16(quint8(data.at(19)) | (quint8(data.at(20)) << 8));
}
} // namespace

Nddp::Nddp(QObject *parent, int discoveryPeriodMs, int conflictTimeoutMs) : QObject(parent)
{
    qRegisterMetaType<NddpMessage>("NddpMessage");
    discoveryTimer.setSingleShot(true);
    discoveryTimer.setInterval(discoveryPeriodMs);
    conflictTimer.setSingleShot(true);
    conflictTimer.setInterval(conflictTimeoutMs);
    // Resolved when no request came for the whole timeout, never sooner.
    conflictTimer.setTimerType(Qt::PreciseTimer);
    connect(&discoveryTimer, &QTimer::timeout, this, &Nddp::start);
    connect(&conflictTimer, &QTimer::timeout, this, &Nddp::onConflictTimerTimeout);
}

Nddp::~Nddp()
{
    // The sockets are children; they go with this object.
    discoveryTimer.stop();
    conflictTimer.stop();
}

void Nddp::start()
{
    refreshInterfaces();
    const QByteArray request = NddpMessage::discoveryRequest();
    const QHostAddress group{QLatin1String(ComConstants::nddpGroup)};
    for (QUdpSocket *socket : qAsConst(sendSockets)) {
        // A failed send is only logged: the other interfaces still get their request, and the next
        // timer pass tries again.
        if (socket->writeDatagram(request, group, ComConstants::nddpPort) != request.size())
            qInfo() << "Could not send NDDP discovery";
    }
    // The timer is single-shot and restarted here, so an extra call to start() postpones the next
    // request instead of adding a second cycle.
    discoveryTimer.start();
}

void Nddp::stop()
{
    discoveryTimer.stop();
    conflictTimer.stop();
    emit conflictResolved();
    for (QUdpSocket *socket : qAsConst(sendSockets))
        socket->deleteLater();
    for (QUdpSocket *socket : qAsConst(receiveSockets)) {
        // No more ready-read calls for a socket that is on its way out.
        disconnect(socket, nullptr, this, nullptr);
        socket->deleteLater();
    }
    sendSockets.clear();
    receiveSockets.clear();
    localAddresses.clear();
    urgent.clear();
    fresh.clear();
    waiting.clear();
}

void Nddp::sendOfflineRequest()
{
    qInfo() << "Sending offline request";
    const QByteArray request = NddpMessage::offlineRequest();
    const QHostAddress group{QLatin1String(ComConstants::nddpGroup)};
    const QByteArray discovery = NddpMessage::discoveryRequest();
    for (QUdpSocket *socket : qAsConst(sendSockets)) {
        // The others follow a request only from a host they have heard
        // running discovery: one that started after our last round has not
        // yet. The two leave in this order through the same socket.
        socket->writeDatagram(discovery, group, ComConstants::nddpPort);
        if (socket->writeDatagram(request, group, ComConstants::nddpPort) != request.size())
            qInfo() << "Could not send NDDP set-offline request";
    }
}

void Nddp::onUdpMessageReceived()
{
    // Everything waiting is taken in now, so the sockets' buffers never
    // overflow while announces are handled; they are handled over the event
    // loop's turns, a small budget of time in each. A new device's announce
    // costs a machine with all its parameters, and a round of hundreds of them
    // would otherwise hold the loop for the whole round: the devices found
    // first could not start their connections and refreshes until the last
    // was created.
    // One call a datagram (asking first whether one waits, and how large it
    // is, took two more): read until none is left, the last call failing as
    // a temporary error, which also re-arms the socket's notification.
    if (m_datagram.size() < maxDatagramBytes)
        m_datagram.resize(maxDatagramBytes);
    for (QUdpSocket *socket : qAsConst(receiveSockets)) {
        if (socket->state() != QAbstractSocket::BoundState)
            continue;
        for (;;) {
            QHostAddress sender;
            const qint64 n = socket->readDatagram(m_datagram.data(), m_datagram.size(), &sender);
            if (n < 0)
                break;
            take(QByteArray(m_datagram.constData(), int(n)), sender);
        }
    }
    reportDrops(DeadlineTimer::nowNs());
    if ((!urgent.isEmpty() || !fresh.isEmpty()) && !handlingQueued) {
        handlingQueued = true;
        QMetaObject::invokeMethod(this, &Nddp::handleNextDatagram, Qt::QueuedConnection);
    }
}

void Nddp::take(const QByteArray &data, const QHostAddress &sender)
{
    const NddpMessage::Kind kind = NddpMessage::kindOf(data);
    if (kind == NddpMessage::Kind::Ignored)
        return;
    const quint32 from = sender.toIPv4Address();
    const quint16 handle = kind == NddpMessage::Kind::Announce ? announcedHandle(data) : 0;
    const quint64 key = (quint64(from) << 32) | (quint64(kind) << 16) | handle;
    // The same thing from the same sender, still waiting: nothing to add.
    if (waiting.contains(key))
        return;
    const bool isNew = kind == NddpMessage::Kind::Announce && !(m_expected && m_expected(handle));
    QList<Received> &queue = isNew ? fresh : urgent;
    if (queue.size() >= (isNew ? maxWaitingFresh : maxWaitingUrgent)) {
        ++m_dropped;
        return;
    }
    if (isNew && !newHandleAllowed(from, DeadlineTimer::nowNs())) {
        ++m_dropped;
        return;
    }
    waiting.insert(key);
    queue.append(Received { data, sender, key });
}

bool Nddp::newHandleAllowed(quint32 sender, qint64 nowNs)
{
    if (m_newBySender.size() >= maxRememberedSenders) {
        for (auto it = m_newBySender.begin(); it != m_newBySender.end();)
            it = nowNs - it->startNs >= secondNs ? m_newBySender.erase(it) : std::next(it);
    }
    const auto it = m_newBySender.find(sender);
    if (it == m_newBySender.end()) {
        if (m_newBySender.size() >= maxRememberedSenders)
            return false;
        m_newBySender.insert(sender, Window { nowNs, 1 });
        return m_newPerSender > 0;
    }
    if (nowNs - it->startNs >= secondNs) {
        it->startNs = nowNs;
        it->count = 0;
    }
    if (it->count >= m_newPerSender)
        return false;
    ++it->count;
    return true;
}

void Nddp::reportDrops(qint64 nowNs)
{
    // One line a second at most, however long a flood lasts.
    if (m_dropped == m_droppedReported || nowNs - m_dropReportNs < secondNs)
        return;
    qWarning() << "NDDP datagrams dropped:" << m_dropped - m_droppedReported
               << "(announces of new handles beyond" << m_newPerSender
               << "a second from one sender, or too many waiting)";
    m_droppedReported = m_dropped;
    m_dropReportNs = nowNs;
}

bool Nddp::isInstance(const QHostAddress &sender, qint64 nowNs) const
{
    const auto it = m_instances.constFind(sender.toIPv4Address());
    return it != m_instances.constEnd() && nowNs - *it <= qint64(conflictTimer.interval()) * 1'000'000;
}

void Nddp::handleNextDatagram()
{
    handlingQueued = false;
    const qint64 endNs = DeadlineTimer::nowNs() + handlingBudgetNs;
    const QPointer<Nddp> guard(this);
    while (!urgent.isEmpty() || !fresh.isEmpty()) {
        if (DeadlineTimer::nowNs() >= endNs) {
            if (!handlingQueued) {
                handlingQueued = true;
                QMetaObject::invokeMethod(this, &Nddp::handleNextDatagram, Qt::QueuedConnection);
            }
            return;
        }
        // Known devices and the requests first: a flood of new handles
        // never holds up a device's return.
        const Received next = !urgent.isEmpty() ? urgent.takeFirst() : fresh.takeFirst();
        waiting.remove(next.key);
        // A handler may call stop() (a set-offline request switches the
        // network off), which empties the lists: what waited is then not
        // handled.
        handleDatagram(next.data, next.sender);
        if (!guard)
            return;
    }
}

void Nddp::onConflictTimerTimeout()
{
    emit conflictResolved();
}

void Nddp::handleDatagram(const QByteArray &data, const QHostAddress &sender)
{
    switch (NddpMessage::kindOf(data)) {
    case NddpMessage::Kind::Announce:
        emit message(NddpMessage::fromAnnounce(data));
        break;
    case NddpMessage::Kind::DiscoveryRequest: {
        if (localAddresses.contains(sender))
            break;
        const qint64 now = DeadlineTimer::nowNs();
        if (m_instances.size() >= maxRememberedSenders) {
            const qint64 timeoutNs = qint64(conflictTimer.interval()) * 1'000'000;
            for (auto it = m_instances.begin(); it != m_instances.end();)
                it = now - *it > timeoutNs ? m_instances.erase(it) : std::next(it);
        }
        if (m_instances.size() < maxRememberedSenders || m_instances.contains(sender.toIPv4Address()))
            m_instances.insert(sender.toIPv4Address(), now);
        conflictTimer.start();
        emit conflictDetected();
        break;
    }
    case NddpMessage::Kind::OfflineRequest: {
        if (localAddresses.contains(sender))
            break;
        const qint64 now = DeadlineTimer::nowNs();
        if (!isInstance(sender, now)) {
            // Anyone can send this datagram: only another instance may ask.
            ++m_ignoredOffline;
            if (now - m_ignoredReportNs >= secondNs) {
                qWarning() << "Set-offline request ignored from" << sender.toString()
                           << ": it sends no discovery requests, it is no instance of the application";
                m_ignoredReportNs = now;
            }
            break;
        }
        qInfo() << "=== Received a SETOFFLINE! from" << sender.toString() << "===";
        emit offlineRequestedByOther(sender.toString());
        break;
    }
    case NddpMessage::Kind::Ignored:
        break;
    }
}

bool Nddp::isUsable(const QNetworkInterface &interface)
{
    const QNetworkInterface::InterfaceFlags flags = interface.flags();
    if (!(flags & (QNetworkInterface::IsUp | QNetworkInterface::CanMulticast)))
        return false;
    if (flags & QNetworkInterface::IsLoopBack)
        return false;
    const QList<QNetworkAddressEntry> entries = interface.addressEntries();
    // One IPv4 address is enough, as the group and the sockets are IPv4; an interface with IPv6
    // addresses alone is skipped.
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return true;
    }
    return false;
}

void Nddp::refreshInterfaces()
{
    QList<QNetworkInterface> usable;
    // Compared as a set, so a different interface order is no change. An address that moves to
    // another interface is not noticed either, until the age limit forces a rebuild.
    QSet<QHostAddress> addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (!isUsable(interface))
            continue;
        usable.append(interface);
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses.insert(entry.ip());
        }
    }

    // With unchanged addresses, sockets 29 s old are kept and those 31 s old are replaced. Before
    // any rebuild, an empty set equals the empty localAddresses, so a host without usable
    // interfaces opens nothing.
    const bool fresh = !lastRebuild.isValid() || lastRebuild.elapsed() <= ComConstants::nddpSocketRebuildAgeMs;
    if (addresses == localAddresses && fresh)
        return;

    // Only reached from start(), never inside a socket's own signal, so the
    // old sockets can go at once.
    deleteSockets();
    for (const QNetworkInterface &interface : qAsConst(usable))
        openSockets(interface);
    localAddresses = addresses;
    lastRebuild.start();
}

void Nddp::deleteSockets()
{
    qDeleteAll(sendSockets);
    qDeleteAll(receiveSockets);
    sendSockets.clear();
    receiveSockets.clear();
}

void Nddp::openSockets(const QNetworkInterface &interface)
{
    const QHostAddress group{QLatin1String(ComConstants::nddpGroup)};

    auto *sender = new QUdpSocket(this);
    connect(sender, &QUdpSocket::errorOccurred, this,
            [sender] { qInfo() << "Error on send: " << sender->errorString(); });
    if (!sender->bind(QHostAddress::AnyIPv4, ComConstants::nddpPort,
                      QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        qInfo() << "Could not bind NDDP send socket on" << interface.name();
    // Options need the bound socket to exist.
    sender->setSocketOption(QAbstractSocket::MulticastTtlOption, ComConstants::nddpMulticastTtl);
    sender->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    // Without it, sending to the group fails where no default route exists.
    sender->setMulticastInterface(interface);
    sendSockets.append(sender);

    auto *receiver = new QUdpSocket(this);
    connect(receiver, &QUdpSocket::errorOccurred, this, [receiver](QAbstractSocket::SocketError error) {
        // Nothing left to read: how each round of reads ends.
        if (error != QAbstractSocket::TemporaryError)
            qInfo() << "Error on recv: " << receiver->errorString();
    });
    connect(receiver, &QUdpSocket::readyRead, this, &Nddp::onUdpMessageReceived);
    if (!receiver->bind(QHostAddress::AnyIPv4, ComConstants::nddpPort, QUdpSocket::ReuseAddressHint))
        qInfo() << "Could not bind NDDP receive socket on" << interface.name();
    receiver->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBufferBytes);
    // errorString() is no guide here: only the result tells success.
    if (!receiver->joinMulticastGroup(group, interface))
        qInfo() << "Could not join the NDDP multicast group on" << interface.name();
    receiveSockets.append(receiver);
}
