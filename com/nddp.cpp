#include "nddp.h"

#include "deadlinetimer.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>


namespace {
// Far more than one round of announces of a show-sized network; beyond it a
// flood is dropped rather than held.
constexpr int maxWaitingDatagrams = 4096;
// How long one turn of the event loop may spend on waiting datagrams. The
// announces of known devices cost microseconds and a round of them is taken in
// one turn; one that creates a machine costs about as much as the budget, so a
// round of new devices still takes one or two a turn.
constexpr qint64 handlingBudgetNs = 2'000'000;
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
        if (socket->writeDatagram(request, group, ComConstants::nddpPort) != request.size())
            qInfo() << "Could not send NDDP discovery";
    }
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
    received.clear();
}

void Nddp::sendOfflineRequest()
{
    qInfo() << "Sending offline request";
    const QByteArray request = NddpMessage::offlineRequest();
    const QHostAddress group{QLatin1String(ComConstants::nddpGroup)};
    for (QUdpSocket *socket : qAsConst(sendSockets)) {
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
    for (QUdpSocket *socket : qAsConst(receiveSockets)) {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (!datagram.isValid())
                continue;
            if (received.size() >= maxWaitingDatagrams) {
                if (!backlogReported)
                    qWarning() << "NDDP datagrams dropped: more than" << maxWaitingDatagrams << "wait to be handled";
                backlogReported = true;
                continue;
            }
            received.append(Received { datagram.data(), datagram.senderAddress() });
        }
    }
    if (!received.isEmpty() && !handlingQueued) {
        handlingQueued = true;
        QMetaObject::invokeMethod(this, &Nddp::handleNextDatagram, Qt::QueuedConnection);
    }
}

void Nddp::handleNextDatagram()
{
    handlingQueued = false;
    const qint64 endNs = DeadlineTimer::nowNs() + handlingBudgetNs;
    const QPointer<Nddp> guard(this);
    while (!received.isEmpty()) {
        if (DeadlineTimer::nowNs() >= endNs) {
            if (!handlingQueued) {
                handlingQueued = true;
                QMetaObject::invokeMethod(this, &Nddp::handleNextDatagram, Qt::QueuedConnection);
            }
            return;
        }
        const Received next = received.takeFirst();
        // A handler may call stop() (a set-offline request switches the
        // network off), which empties the list: what waited is then not
        // handled.
        handleDatagram(next.data, next.sender);
        if (!guard)
            return;
    }
    backlogReported = false;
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
    case NddpMessage::Kind::DiscoveryRequest:
        if (localAddresses.contains(sender))
            break;
        conflictTimer.start();
        emit conflictDetected();
        break;
    case NddpMessage::Kind::OfflineRequest:
        if (localAddresses.contains(sender))
            break;
        qInfo() << "=== Received a SETOFFLINE! from" << sender.toString() << "===";
        emit offlineRequestedByOther();
        break;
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
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return true;
    }
    return false;
}

void Nddp::refreshInterfaces()
{
    QList<QNetworkInterface> usable;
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
    connect(receiver, &QUdpSocket::errorOccurred, this,
            [receiver] { qInfo() << "Error on recv: " << receiver->errorString(); });
    connect(receiver, &QUdpSocket::readyRead, this, &Nddp::onUdpMessageReceived);
    if (!receiver->bind(QHostAddress::AnyIPv4, ComConstants::nddpPort, QUdpSocket::ReuseAddressHint))
        qInfo() << "Could not bind NDDP receive socket on" << interface.name();
    // errorString() is no guide here: only the result tells success.
    if (!receiver->joinMulticastGroup(group, interface))
        qInfo() << "Could not join the NDDP multicast group on" << interface.name();
    receiveSockets.append(receiver);
}
