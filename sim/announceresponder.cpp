/*
 * Answers multicast discovery requests on behalf of the simulated devices. A timer compares the
 * usable IPv4 interfaces with the links in use and reopens the sockets when they differ. One
 * receiver joins the group on the links, and each link has its own sender bound to its address. A
 * request is counted, then answered with one announce per device. Nothing is heard before start()
 * has run.
 */
#include "announceresponder.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include "comconstants.h"
#include "nddpmessage.h"

namespace {
constexpr int refreshIntervalMs = 2000;
}

AnnounceResponder::AnnounceResponder(const QList<SimDevice> &devices, QObject *parent)
    : QObject(parent), m_devices(devices)
{
    m_refreshTimer.setInterval(refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AnnounceResponder::refresh);
}

void AnnounceResponder::start()
{
    // Called directly as well, since the timer's first timeout comes only after a full interval.
    refresh();
    m_refreshTimer.start();
}

void AnnounceResponder::setFirmware(quint16 handle, quint16 version)
{
    // The loop does not stop at a match, so every entry with this handle is updated; an unknown
    // handle changes nothing.
    for (SimDevice &device : m_devices) {
        if (device.handle == handle)
            device.firmware = version;
    }
}

void AnnounceResponder::refresh()
{
    QHash<int, Link> found;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                // Keyed by the interface index, which a received datagram can report too. The
                // sender stays null until rebuild() opens it.
                found.insert(interface.index(), Link { interface.name(), entry.ip(), nullptr });
                break;
            }
        }
    }
    // Equal sizes plus every found key present with the same address mean equal sets. The receiver
    // test forces the first rebuild even when no interface was found, where 0 == 0 would otherwise
    // pass as unchanged.
    bool same = found.size() == m_links.size() && m_receiver;
    for (auto it = found.cbegin(); same && it != found.cend(); ++it)
        same = m_links.contains(it.key()) && m_links.value(it.key()).address == it.value().address;
    // With nothing changed the sockets stay open, and datagrams waiting in them survive the check.
    if (!same)
        rebuild(found);
}

void AnnounceResponder::rebuild(const QHash<int, Link> &links)
{
    // The links hold plain pointers, so the old senders are deleted before the table that names
    // them is cleared.
    for (const Link &link : qAsConst(m_links))
        delete link.sender;
    m_links.clear();
    delete m_receiver;

    const QHostAddress group(QLatin1String(ComConstants::nddpGroup));
    m_receiver = new QUdpSocket(this);
    connect(m_receiver, &QUdpSocket::readyRead, this, &AnnounceResponder::onReadyRead);
    // The two flags let other sockets on this host bind the discovery port as well.
    if (!m_receiver->bind(QHostAddress::AnyIPv4, ComConstants::nddpPort,
                          QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        qWarning() << "devsim: cannot bind port" << ComConstants::nddpPort << m_receiver->errorString();

    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        const QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(it.key());
        Link link = it.value();
        if (!m_receiver->joinMulticastGroup(group, interface))
            qWarning() << "devsim: cannot join" << ComConstants::nddpGroup << "on" << link.name;
        link.sender = new QUdpSocket(this);
        // Port 0 lets the system pick a free port; binding to the link's address makes that the
        // source address of its announces.
        if (!link.sender->bind(link.address, 0))
            qWarning() << "devsim: cannot bind a send socket to" << link.address.toString();
        // Socket options act on an existing system socket, which bind() creates, so they must
        // follow it.
        link.sender->setSocketOption(QAbstractSocket::MulticastTtlOption, ComConstants::nddpMulticastTtl);
        // Loopback on: an application on this same host hears the announces too.
        link.sender->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        link.sender->setMulticastInterface(interface);
        // The table stores a copy, so the link goes in only after its sender has been set.
        m_links.insert(it.key(), link);
        qInfo().noquote() << "devsim: listening on" << link.name << link.address.toString();
    }
}

void AnnounceResponder::onReadyRead()
{
    // Read until empty: one readyRead() can stand for several datagrams, and it is not repeated
    // for those left waiting.
    while (m_receiver->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_receiver->receiveDatagram();
        if (!datagram.isValid())
            continue;
        switch (NddpMessage::kindOf(datagram.data())) {
        case NddpMessage::Kind::DiscoveryRequest:
            answer(datagram.senderAddress(), int(datagram.interfaceIndex()));
            break;
        case NddpMessage::Kind::OfflineRequest:
            qInfo().noquote() << "devsim: set-offline request from" << datagram.senderAddress().toString()
                              << "(not for devices)";
            break;
        // Announces from answer() go to the same group and port this receiver listens on, so they
        // can come back here and must not trigger another answer.
        case NddpMessage::Kind::Announce:
        case NddpMessage::Kind::Ignored:
            break;
        }
    }
}

void AnnounceResponder::answer(const QHostAddress &sender, int interfaceIndex)
{
    // Counted and signalled before the silent check, so requests left unanswered during an
    // installation still show.
    ++m_requestsSeen;
    emit requestSeen(sender);
    if (m_silent)
        return;

    // Answer through the interface the request came in on; when the system
    // did not say which, through the one on the sender's network, else all.
    QList<Link> targets;
    if (m_links.contains(interfaceIndex)) {
        targets.append(m_links.value(interfaceIndex));
    } else {
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &interface : interfaces) {
            if (!m_links.contains(interface.index()))
                continue;
            const QList<QNetworkAddressEntry> entries = interface.addressEntries();
            for (const QNetworkAddressEntry &entry : entries) {
                // With a prefix length of 24, for example, the first three octets of the sender's
                // address must match the entry's.
                if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol
                    && sender.isInSubnet(entry.ip(), entry.prefixLength()))
                    targets.append(m_links.value(interface.index()));
            }
        }
        if (targets.isEmpty())
            targets = m_links.values();
    }

    const QHostAddress group(QLatin1String(ComConstants::nddpGroup));
    int sent = 0;
    for (const Link &link : qAsConst(targets)) {
        for (const SimDevice &device : m_devices) {
            // Built anew per link, since the announce depends on the link's address. Two links and
            // three devices give 2 x 3 = 6 datagrams.
            const QByteArray announce = device.announce(link.address).toAnnounce();
            // writeDatagram() returns the number of bytes sent, or -1 on error, so only complete
            // announces are counted.
            if (link.sender->writeDatagram(announce, group, ComConstants::nddpPort) == announce.size())
                ++sent;
            else
                qWarning().noquote() << "devsim: announce failed on" << link.name << link.sender->errorString();
        }
    }
    m_announcesSent += sent;
    qInfo().noquote() << QStringLiteral("devsim: request %1 from %2: %3 announces sent")
                             .arg(m_requestsSeen)
                             .arg(sender.toString())
                             .arg(sent);
}
