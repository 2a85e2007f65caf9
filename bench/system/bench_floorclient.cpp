// The floor of the meters' cost: the least a reader of the devices' streams
// must spend. One thread, epoll, the application's connection set-up (one
// TCP connection per device with the same socket options, its cancel and its
// subscriptions, a heartbeat a second on each), then only recv() and cutting
// the frames, counting the value records in them. No Qt in the receive path.
// bench_scale runs it in the same run as the application and compares.
//   bench_floorclient FILE
// FILE, one item a line:
//   device <ipv4> <port> <handle>
//   msg <hex of a device message>     (sent framed on the last device's connection)
// Standard input: "mark" prints "floor: mark values=V heartbeats=H frames=F
// cpu=S user=U" (values received so far, this process's CPU seconds), "quit"
// ends. Once every connection is up and its messages sent: "floor: ready N".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Frame layout as the devices speak it (see com/comconstants.h).
constexpr int FrameHeaderLength = 17;
constexpr int MessageHeaderLength = 14;
constexpr int RecordHeaderLength = 10;
constexpr unsigned char CommandSet = 1;
constexpr unsigned char CommandBatch = 15;
constexpr unsigned char BlobType = 63;

struct Connection
{
    std::string ip;
    int port = 0;
    int handle = 0;
    std::vector<std::string> messages; // raw device messages
    int fd = -1;
    uint32_t peer = 0, local = 0; // network order as in memory
    std::vector<char> in = std::vector<char>(256 * 1024);
    size_t filled = 0;
};

unsigned long long values = 0, heartbeats = 0, frames = 0;

std::string frame(const char *prefix, const Connection &c, const char *payload, size_t length)
{
    std::string out(FrameHeaderLength, '\0');
    std::memcpy(&out[0], prefix, 5);
    std::memcpy(&out[7], &c.peer, 4);
    std::memcpy(&out[11], &c.local, 4);
    out[15] = char(length & 0xFF);
    out[16] = char((length >> 8) & 0xFF);
    out.append(payload, length);
    return out;
}

bool sendAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

unsigned u16(const unsigned char *p)
{
    return unsigned(p[0]) << 8 | p[1];
}

// Cuts the frames out of what has arrived and counts their values.
void cut(Connection &c)
{
    const char *base = c.in.data();
    size_t pos = 0;
    while (c.filled - pos >= size_t(FrameHeaderLength)) {
        const char *h = base + pos;
        const bool message = std::memcmp(h, "$OIPD", 5) == 0;
        const bool heartbeat = !message && std::memcmp(h, "$OIPN", 5) == 0;
        if (!message && !heartbeat) {
            pos += FrameHeaderLength; // as the application skips an unknown prefix
            continue;
        }
        const size_t length
            = size_t(static_cast<unsigned char>(h[15])) | size_t(static_cast<unsigned char>(h[16])) << 8;
        if (c.filled - pos - FrameHeaderLength < length)
            break;
        const auto *p = reinterpret_cast<const unsigned char *>(h + FrameHeaderLength);
        pos += FrameHeaderLength + length;
        ++frames;
        if (heartbeat) {
            ++heartbeats;
            continue;
        }
        if (length < size_t(MessageHeaderLength))
            continue;
        const unsigned char type = p[8], command = p[9];
        if (command == CommandSet) {
            ++values;
        } else if (command == CommandBatch && type == BlobType) {
            const size_t end = std::min(length, size_t(MessageHeaderLength) + u16(p + 12));
            const int count = end > size_t(MessageHeaderLength) ? p[MessageHeaderLength] : 0;
            size_t at = MessageHeaderLength + 1;
            for (int i = 0; i < count && at + RecordHeaderLength <= end; ++i) {
                values += p[at + 5] == CommandSet ? 1 : 0;
                const unsigned word = u16(p + at + 8);
                at += RecordHeaderLength + (p[at + 4] == BlobType ? word : 0);
            }
        }
    }
    if (pos > 0) {
        std::memmove(c.in.data(), base + pos, c.filled - pos);
        c.filled -= pos;
    }
}

double cpuSeconds(double *user)
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    *user = u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
    return *user + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

std::vector<char> fromHex(const std::string &hex)
{
    std::vector<char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_floorclient FILE\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<Connection> connections;
    std::ifstream file(argv[1]);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "device") {
            connections.emplace_back();
            words >> connections.back().ip >> connections.back().port >> connections.back().handle;
        } else if (kind == "msg" && !connections.empty()) {
            std::string hex;
            words >> hex;
            const std::vector<char> bytes = fromHex(hex);
            connections.back().messages.emplace_back(bytes.begin(), bytes.end());
        }
    }
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    // As the application's connection: keep-alive and no Nagle delay.
    for (size_t i = 0; i < connections.size(); ++i) {
        Connection &c = connections[i];
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(c.port));
        if (inet_pton(AF_INET, c.ip.c_str(), &to.sin_addr) != 1
            || ::connect(c.fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            std::fprintf(
                stderr, "floor: cannot connect to %s:%d: %s\n", c.ip.c_str(), c.port, std::strerror(errno));
            return 1;
        }
        const int on = 1;
        setsockopt(c.fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in me {};
        socklen_t size = sizeof me;
        getsockname(c.fd, reinterpret_cast<sockaddr *>(&me), &size);
        std::memcpy(&c.peer, &to.sin_addr, 4);
        std::memcpy(&c.local, &me.sin_addr, 4);
        std::string out = frame("$OIPN", c, "H", 1);
        for (const std::string &m : c.messages)
            out += frame("$OIPD", c, m.data(), m.size());
        if (!sendAll(c.fd, out)) {
            std::fprintf(stderr, "floor: cannot send to %s\n", c.ip.c_str());
            return 1;
        }
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
    }
    // One heartbeat tick for all connections.
    const int beat = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    itimerspec every {};
    every.it_interval.tv_sec = every.it_value.tv_sec = 1;
    timerfd_settime(beat, 0, &every, nullptr);
    const uint64_t BeatKey = ~uint64_t(0), StdinKey = ~uint64_t(0) - 1;
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.u64 = BeatKey;
    epoll_ctl(ep, EPOLL_CTL_ADD, beat, &ev);
    ev.data.u64 = StdinKey;
    epoll_ctl(ep, EPOLL_CTL_ADD, STDIN_FILENO, &ev);
    std::printf("floor: ready %zu\n", connections.size());

    std::string commands;
    epoll_event events[64];
    for (;;) {
        const int n = epoll_wait(ep, events, 64, -1);
        if (n < 0 && errno == EINTR)
            continue;
        for (int e = 0; e < n; ++e) {
            const uint64_t key = events[e].data.u64;
            if (key == BeatKey) {
                uint64_t expirations = 0;
                if (::read(beat, &expirations, sizeof expirations) < 0)
                    continue;
                for (Connection &c : connections) {
                    const std::string hb = frame("$OIPN", c, "H", 1);
                    ::send(c.fd, hb.data(), hb.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            } else if (key == StdinKey) {
                char buffer[256];
                const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (got <= 0)
                    return 0;
                commands.append(buffer, size_t(got));
                size_t end;
                while ((end = commands.find('\n')) != std::string::npos) {
                    const std::string command = commands.substr(0, end);
                    commands.erase(0, end + 1);
                    if (command == "quit")
                        return 0;
                    if (command == "mark") {
                        double user = 0;
                        const double cpu = cpuSeconds(&user);
                        std::printf(
                            "floor: mark values=%llu heartbeats=%llu frames=%llu cpu=%.6f user=%.6f\n",
                            values, heartbeats, frames, cpu, user);
                    }
                }
            } else {
                Connection &c = connections[size_t(key)];
                const ssize_t got
                    = ::recv(c.fd, c.in.data() + c.filled, c.in.size() - c.filled, MSG_DONTWAIT);
                if (got == 0) {
                    std::fprintf(stderr, "floor: %s closed the connection of %d\n", c.ip.c_str(), c.handle);
                    return 1;
                }
                if (got < 0)
                    continue;
                c.filled += size_t(got);
                cut(c);
            }
        }
    }
}
