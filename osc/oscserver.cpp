/*
 * Receives and sends OSC messages over one UDP socket, with liblo decoding the packets and Qt's
 * event loop saying when to read. start() binds the socket and hooks it to a notifier;
 * readPending() then lets liblo read, which calls onMessage() for each message, and that emits
 * received(). Replies leave through the same descriptor, either as liblo messages using a cache of
 * addresses or as ready-made datagrams. The liblo server, the notifier and the cached addresses
 * live from start() to stop(), and sending without a server does nothing.
 */
#include "oscserver.h"

#include <QDebug>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// At most this many datagrams per wake-up, so a flood cannot hold the event loop.
constexpr int MaxDatagramsPerWakeUp = 256;
} // namespace

OscServer::OscServer(QObject *parent)
    : QObject(parent)
{
    // Registered so that the signal arguments can also travel through queued connections, which
    // copy them by type name.
    qRegisterMetaType<OscPeer>();
    qRegisterMetaType<OscMessage>();
}

OscServer::~OscServer()
{
    stop();
}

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
    // liblo binds every interface; its socket is replaced by one bound to the
    // address asked for, under the same descriptor number.
    lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, &OscServer::onError);
    if (!server) {
        *error = QStringLiteral("liblo could not make a server");
        return false;
    }
    const int fd = lo_server_get_socket_fd(server);
    // SOCK_CLOEXEC, and O_CLOEXEC in the dup3() below, keep child processes from inheriting the
    // socket.
    const int own = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(v4);
    // The three steps run in order and stop at the first failure, so errno belongs to the step
    // that failed; the text is built before close() could change it. dup3() closes liblo's first
    // socket and puts the bound one under its number.
    if (own < 0 || ::bind(own, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::dup3(own, fd, O_CLOEXEC) < 0) {
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(bindAddress.toString())
                     .arg(port)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (own >= 0)
            ::close(own);
        lo_server_free(server);
        return false;
    }
    ::close(own);
    // Asked back from the system because port 0 lets it choose; port() then gives the real number.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);

    // Bundles are handled at once: remote control has no use for scheduled ones.
    lo_server_enable_queue(server, 0, 1);
    // A null path and null types match every message, so unknown addresses also reach received()
    // and can be answered there.
    lo_server_add_method(server, nullptr, nullptr, &OscServer::onMessage, this);
    m_server = server;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &OscServer::readPending);
    qInfo() << "OSC remote control listening on" << bindAddress.toString() << "port" << m_port;
    return true;
}

void OscServer::stop()
{
    if (!m_server)
        return;
    // The notifier goes before the server, since lo_server_free() closes the descriptor it
    // watches.
    delete m_notifier;
    m_notifier = nullptr;
    for (lo_address address : qAsConst(m_addresses))
        lo_address_free(address);
    m_addresses.clear();
    lo_server_free(m_server);
    m_server = nullptr;
    m_port = 0;
    qInfo() << "OSC remote control stopped";
}

void OscServer::readPending()
{
    for (int i = 0; i < MaxDatagramsPerWakeUp && m_server; ++i) {
        // Zero means nothing is waiting and a negative value an error; both end the round.
        // Datagrams left after the limit stay in the socket and wake the notifier again.
        if (lo_server_recv_noblock(m_server, 0) <= 0)
            break;
    }
}

int OscServer::onMessage(
    const char *path, const char *types, lo_arg **argv, int argc, lo_message message, void *user)
{
    // liblo calls a plain function; `user` is the `this` pointer given to lo_server_add_method().
    auto *self = static_cast<OscServer *>(user);
    lo_address source = lo_message_get_source(message);
    OscPeer peer;
    if (source) {
        peer.address = QHostAddress(QString::fromLatin1(lo_address_get_hostname(source)));
        peer.port = quint16(QByteArray(lo_address_get_port(source)).toUInt());
    }
    emit self->received(peer, OscMessage::fromLo(path, types, argv, argc));
    // Zero tells liblo that the message has been handled.
    return 0;
}

void OscServer::onError(int number, const char *message, const char *where)
{
    qWarning() << "OSC: dropped a malformed packet:" << number << (message ? message : "")
               << (where ? where : "");
}

void OscServer::send(const OscPeer &peer, const OscMessage &message)
{
    if (!m_server)
        return;
    // Addresses are cached per peer text, so repeated replies to one client do not build a new
    // lo_address each time.
    const QString key = peer.toText();
    lo_address address = m_addresses.value(key);
    if (!address) {
        address = lo_address_new(
            peer.address.toString().toLatin1().constData(), QByteArray::number(peer.port).constData());
        if (!address)
            return;
        // Clients come and go with new ports; the cache stays small.
        if (m_addresses.size() >= 256) {
            // At 256 entries the whole cache is emptied. The address just made is not in it yet,
            // so it survives and becomes the first new entry.
            for (lo_address old : qAsConst(m_addresses))
                lo_address_free(old);
            m_addresses.clear();
        }
        m_addresses.insert(key, address);
    }
    // Sending does not take over the message; it has to be freed here whether or not the send
    // worked.
    lo_message lo = message.toLo();
    if (lo_send_message_from(address, m_server, message.address.toUtf8().constData(), lo) < 0)
        qInfo() << "OSC: could not send" << message.address << "to" << key << lo_address_errstr(address);
    lo_message_free(lo);
}

void OscServer::sendDatagram(const OscPeer &peer, const QByteArray &datagram)
{
    bool isV4 = false;
    const quint32 v4 = peer.address.toIPv4Address(&isV4);
    if (!m_server || !isV4)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(peer.port);
    address.sin_addr.s_addr = htonl(v4);
    // The bytes are already encoded, so they bypass liblo but use its descriptor. MSG_DONTWAIT
    // means that with a full send buffer the bundle is lost and logged instead of holding up the
    // event loop.
    const ssize_t sent = ::sendto(lo_server_get_socket_fd(m_server), datagram.constData(), size_t(datagram.size()),
        MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (sent < 0)
        qInfo() << "OSC: could not send a bundle to" << peer.toText() << std::strerror(errno);
}
