/*
 * Runs a non-blocking IPv4 UDP socket inside the Qt event loop and turns its datagrams into
 * messages. A successful start() opens the socket and a notifier that calls readPending(), which
 * decodes each packet and emits received() with the sender's address. Answers go back through
 * send() or, already encoded, through sendDatagram(), on the same socket. The descriptor m_fd is
 * the shared state: below zero means stopped, and reading, sending and stop() then do nothing.
 */
#include "oscserver.h"

#include <QDebug>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "oscbundle.h"

namespace {
// At most this many datagrams per wake-up, so a flood cannot hold the event
// loop; the notifier wakes it again while more wait.
constexpr int MaxDatagramsPerWakeUp = 256;
// The largest UDP payload.
constexpr int MaxDatagramSize = 65507;
} // namespace

OscServer::OscServer(QObject *parent)
    : QObject(parent)
{
    // Queued connections carry signal arguments by meta-type, so both types are registered before
    // received() can be emitted.
    qRegisterMetaType<OscPeer>();
    qRegisterMetaType<OscMessage>();
}

OscServer::~OscServer()
{
    stop();
}

// Stops a running server first, so a failed start leaves none running. On failure *error is
// written without a check, so the caller must pass a valid pointer.
bool OscServer::start(const QHostAddress &bindAddress, quint16 port, QString *error)
{
    stop();
    bool isV4 = false;
    const quint32 v4 = bindAddress.toIPv4Address(&isV4);
    if (!isV4) {
        *error = QStringLiteral("the bind address must be an IPv4 address, not \"%1\"")
                     .arg(bindAddress.toString());
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(v4);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(bindAddress.toString())
                     .arg(port)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // Asks the socket for the port it really got: with port 0 the system picks a free one, say
    // 50123, and m_port then holds 50123 rather than 0.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_fd = fd;
    m_port = ntohs(address.sin_port);
    // One buffer of the largest payload serves all reads, so no datagram is cut short.
    m_buffer.resize(MaxDatagramSize);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &OscServer::readPending);
    qInfo() << "OSC remote control listening on" << bindAddress.toString() << "port" << m_port;
    return true;
}

void OscServer::stop()
{
    if (m_fd < 0)
        return;
    // The notifier goes before the descriptor is closed, as the system may give the same number to
    // the next file opened.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_port = 0;
    qInfo() << "OSC remote control stopped";
}

void OscServer::readPending()
{
    for (int i = 0; i < MaxDatagramsPerWakeUp; ++i) {
        // A receiver may stop the server.
        if (m_fd < 0)
            return;
        sockaddr_in from {};
        // recvfrom() overwrites the length, so it is set anew for each datagram.
        socklen_t fromLength = sizeof from;
        const ssize_t size = ::recvfrom(m_fd, m_buffer.data(), size_t(m_buffer.size()), 0,
            reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (size < 0) {
            // EAGAIN: nothing more for now. An error a reply of ours caused
            // (ICMP's "port unreachable") is taken and the reading goes on.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            continue;
        }
        const OscPeer peer { QHostAddress(ntohl(from.sin_addr.s_addr)), ntohs(from.sin_port) };
        // Bundles are handled at once: remote control has no use for scheduled ones.
        QVector<OscMessage> messages;
        QString why;
        if (!OscBundle::decode(QByteArray(m_buffer.constData(), int(size)), &messages, &why)) {
            qWarning() << "OSC: dropped a malformed packet from" << peer.toText() << why;
            continue;
        }
        // One bundle can give several signals, in the order decoded.
        for (const OscMessage &message : qAsConst(messages))
            emit received(peer, message);
    }
}

void OscServer::send(const OscPeer &peer, const OscMessage &message)
{
    const QByteArray datagram = message.encode();
    // An empty result counts as a failed encoding, so no empty datagram goes out.
    if (datagram.isEmpty()) {
        qInfo() << "OSC: could not encode" << message.address << "for" << peer.toText();
        return;
    }
    sendDatagram(peer, datagram);
}

void OscServer::sendDatagram(const OscPeer &peer, const QByteArray &datagram)
{
    bool isV4 = false;
    const quint32 v4 = peer.address.toIPv4Address(&isV4);
    if (m_fd < 0 || !isV4)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(peer.port);
    address.sin_addr.s_addr = htonl(v4);
    // With a full send buffer the datagram is logged and lost, not retried, so a slow network
    // cannot block the event loop.
    const ssize_t sent = ::sendto(m_fd, datagram.constData(), size_t(datagram.size()), MSG_DONTWAIT,
        reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (sent < 0)
        qInfo() << "OSC: could not send to" << peer.toText() << std::strerror(errno);
}
