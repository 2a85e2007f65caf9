#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Watches the device protocol as a device's network interface receives it:
// the TCP segments sent to a port, with the kernel's receive timestamps, so
// the spacing of an application's frames is measured at the device and not
// bent by when a reader gets to run. Needs a packet socket (root in the
// network namespace's user namespace, as inside ./test).
class WireTap
{
public:
    struct Frame
    {
        qint64 atNs = 0;         // when its segment arrived
        quint16 sourcePort = 0;  // one connection per source port
        bool heartbeat = false;  // "$OIPN"
        bool sharedSegment = false; // arrived in one segment with the frame before it
    };

    struct Gaps
    {
        int frames = 0;
        int gaps = 0;
        double smallestMs = 0;
        double meanMs = 0;
        double medianMs = 0;
        int sharedSegments = 0; // frames that left together with the one before
    };

    WireTap() = default;
    ~WireTap();
    WireTap(const WireTap &) = delete;
    WireTap &operator=(const WireTap &) = delete;

    // Starts watching `interfaceName` of the calling thread's network
    // namespace for segments to `port`; on false `error` says why.
    bool start(const QString &interfaceName, quint16 port, QString *error);
    void stop();

    // The frames as they arrived at the interface.
    QVector<Frame> frames() const;
    // The frames as they left, where the tap also sees them leave (the
    // loopback): stamped in the sender's transmit path, so free of the
    // receiving side's scheduling.
    QVector<Frame> departures() const;
    void clear();

    // The spacing of consecutive frames of each connection, all connections together.
    static Gaps gaps(const QVector<Frame> &frames);

private:
    void run();
    void parse(const unsigned char *packet, int length, qint64 atNs, bool outgoing);

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QVector<Frame> m_frames;
    QHash<quint16, quint32> m_nextSequence; // by source port
    QVector<Frame> m_departures;
    QHash<quint16, quint32> m_nextSentSequence;
};
