/*
 * Records the protocol frames sent to one TCP port, using a packet socket and the kernel's
 * timestamps. start opens the socket and hands it to a thread, whose run loop passes IPv4 packets
 * to parse. parse sorts the frames into arrivals and departures under m_mutex, which the readers
 * and clear also take. stop joins the thread before closing the socket, and gaps turns a list of
 * frames into spacing figures.
 */
#include "wiretap.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

WireTap::~WireTap()
{
    stop();
}

bool WireTap::start(const QString &interfaceName, quint16 port, QString *error)
{
    // A repeated start replaces the running tap but keeps the frames recorded so far; clear drops
    // those.
    stop();
    const unsigned index = ::if_nametoindex(interfaceName.toLocal8Bit().constData());
    if (index == 0) {
        *error = QStringLiteral("no interface %1").arg(interfaceName);
        return false;
    }
    // Every protocol: only such a socket also sees the packets that leave.
    m_fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (m_fd < 0) {
        *error = QStringLiteral("cannot open a packet socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    sockaddr_ll address {};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = int(index);
    const int on = 1;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
        *error = QStringLiteral("cannot watch %1: %2").arg(interfaceName, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // Set before the thread exists, so it sees both values from its first pass. An earlier stop
    // leaves m_stop true.
    m_port = port;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void WireTap::stop()
{
    // Joined before the close below, so run never polls a descriptor that is closed or already
    // reused.
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

QVector<WireTap::Frame> WireTap::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

QVector<WireTap::Frame> WireTap::departures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_departures;
}

void WireTap::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
    // Forgotten along with the frames; otherwise a new connection that reuses a source port could
    // look like a retransmission.
    m_nextSequence.clear();
    m_departures.clear();
    m_nextSentSequence.clear();
}

void WireTap::run()
{
    unsigned char packet[65536];
    char control[256];
    while (!m_stop) {
        pollfd p { m_fd, POLLIN, 0 };
        // The timeout bounds how long an idle thread takes to notice m_stop.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        sockaddr_ll from {};
        iovec io { packet, sizeof packet };
        msghdr message {};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(m_fd, &message, MSG_DONTWAIT);
        // The socket type strips the link header, so the buffer begins at the IP header. Other
        // protocols arrive too and are dropped here.
        if (n <= 0 || from.sll_protocol != htons(ETH_P_IP))
            continue;
        // On loopback every packet passes twice: the copy received counts as
        // the arrival, the outgoing one (stamped in the sender's transmit
        // path) as the departure.
        qint64 atNs = -1;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts;
                std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                atNs = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
            }
        }
        // Without a kernel timestamp the time is still -1, and the packet is left out rather than
        // given a made-up time.
        if (atNs >= 0)
            parse(packet, int(n), atNs, from.sll_pkttype == PACKET_OUTGOING);
    }
}

void WireTap::parse(const unsigned char *ip, int length, qint64 atNs, bool outgoing)
{
    if (length < 20 || (ip[0] >> 4) != 4 || ip[9] != 6) // IPv4, TCP
        return;
    // The header length counts 32-bit words: 5 means 20 bytes.
    const int ipHeader = (ip[0] & 0x0F) * 4;
    // The length in the IP header leaves out link padding after a short packet, which would
    // otherwise count as payload.
    const int total = qMin(length, (ip[2] << 8) | ip[3]);
    if (total < ipHeader + 20)
        return;
    const unsigned char *tcp = ip + ipHeader;
    const quint16 sourcePort = quint16((tcp[0] << 8) | tcp[1]);
    const quint16 destinationPort = quint16((tcp[2] << 8) | tcp[3]);
    const int tcpHeader = (tcp[12] >> 4) * 4;
    if (destinationPort != m_port || total < ipHeader + tcpHeader)
        return;
    const unsigned char *payload = tcp + tcpHeader;
    const int size = total - ipHeader - tcpHeader;
    if (size <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A retransmission (a tail loss probe, say) carries bytes the device
    // already has; its stack drops them, and so does the tap.
    const quint32 sequence = quint32(tcp[4]) << 24 | quint32(tcp[5]) << 16 | quint32(tcp[6]) << 8 | tcp[7];
    // Each direction has its own table: on loopback the same segment is seen twice, and with one
    // table the second copy would pass for a retransmission.
    QHash<quint16, quint32> &nextSequence = outgoing ? m_nextSentSequence : m_nextSequence;
    const auto next = nextSequence.constFind(sourcePort);
    // The signed difference survives wrap-around: with 0x10 expected, 0xFFFFFFF0 gives -32 and is
    // dropped as old, while 0x10 gives 0 and is kept.
    if (next != nextSequence.constEnd() && qint32(sequence - next.value()) < 0)
        return;
    nextSequence.insert(sourcePort, sequence + quint32(size));
    QVector<Frame> &frames = outgoing ? m_departures : m_frames;
    // The frames that begin in this segment (frames of this protocol are
    // small and sent whole, so each begins a segment or follows another).
    bool first = true;
    // A frame has 17 bytes before its data, and the condition keeps reads up to at + 16 inside the
    // payload.
    for (int at = 0; at + 17 <= size;) {
        if (std::memcmp(payload + at, "$OIP", 4) != 0)
            break;
        Frame frame;
        frame.atNs = atNs;
        frame.sourcePort = sourcePort;
        frame.heartbeat = payload[at + 4] == 'N';
        frame.sharedSegment = !first;
        frames.append(frame);
        first = false;
        // The data length is stored low byte first: bytes 3 and 1 mean 259, so the next frame
        // begins 276 bytes on.
        at += 17 + (payload[at + 15] | (payload[at + 16] << 8));
    }
}

WireTap::Gaps WireTap::gaps(const QVector<Frame> &frames)
{
    Gaps result;
    QHash<quint16, qint64> last;
    QVector<double> all;
    double sumMs = 0;
    double smallest = std::numeric_limits<double>::max();
    for (const Frame &frame : frames) {
        ++result.frames;
        result.sharedSegments += frame.sharedSegment ? 1 : 0;
        const auto before = last.constFind(frame.sourcePort);
        // A connection's first frame has no gap. With frames at 0 ms on port A, 10 on B and 20 on
        // A, there is one gap of 20 ms. Frames sharing a segment have the same time, so they add
        // gaps of 0.
        if (before != last.constEnd()) {
            const double ms = (frame.atNs - before.value()) / 1e6;
            ++result.gaps;
            sumMs += ms;
            smallest = qMin(smallest, ms);
            all.append(ms);
        }
        last.insert(frame.sourcePort, frame.atNs);
    }
    result.smallestMs = result.gaps > 0 ? smallest : 0;
    result.meanMs = result.gaps > 0 ? sumMs / result.gaps : 0;
    if (!all.isEmpty()) {
        // Sorts only as far as the middle needs. An even count takes the upper middle value: 10,
        // 20, 30 and 40 give 30.
        std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
        result.medianMs = all.at(all.size() / 2);
    }
    return result;
}
