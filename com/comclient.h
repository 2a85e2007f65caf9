#pragma once

#include <atomic>
#include <limits>

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QQueue>
#include <QVector>

#include "comcodec.h"
#include "comconstants.h"
#include "commessage.h"
#include "deadlinetimer.h"
#include "mailbox.h"
#include "slotmap.h"

class QAbstractSocket;

// Protocol timing of a connection; tests pass shorter values and another port.
struct ComClientTiming
{
    int drainIntervalMs = ComConstants::drainIntervalMs;
    int heartbeatIntervalMs = ComConstants::heartbeatIntervalMs;
    int deadPeerTimeoutMs = ComConstants::deadPeerTimeoutMs;
    int answerWindowMs = ComConstants::answerWindowMs;
    int maxReportsInFlight = ComConstants::maxReportsInFlight;
    quint16 port = ComConstants::devicePort;
    // How long a connections' thread that has just read lets further
    // arrivals gather before it reads again (EpollDispatcher): reports reach
    // the model up to this much later, sends and timers are not delayed.
    int readCoalescingMs = 4;
};

// The application's TCP connection to one device: paced sending through a
// queue, frame reading, heartbeat and dead-peer detection.
//
// Pacing: at most one message per drain, and a drain that sends never
// starts less than one drain interval after the previous message left (the
// moment its write returned), measured on the monotonic clock with
// sub-millisecond resolution (DeadlineTimer). A late drain therefore delays
// the ones after it instead of sending two messages back to back. An idle
// connection sleeps until a message is queued or the heartbeat or dead-peer
// check falls due. A heartbeat that falls due goes out next, ahead of queued
// requests, so a long queue cannot silence a live device past the limit.
// Silence is judged on what could be heard: after a stall of this thread
// that kept our heartbeats in, or with bytes waiting unread on the
// connection, the device gets a fresh window.
//
// A write and the answers to earlier lookups: the device answers a read or a
// new subscription with the value it holds, and reports arrive in the order
// of the requests, but a write is echoed locally the moment it leaves. So a
// lookup of the slot sent just before the write is answered after the echo,
// with the value from before the write, and the model would keep that while
// the device holds the written one. A write that follows a lookup of its slot
// within the answer window is therefore read back next: its answer comes
// after the stale one and carries the value the device stores.
class ComClient : public QObject
{
    Q_OBJECT
public:
    using Timing = ComClientTiming;

    ComClient(QObject *parent, quint16 handle, const QHostAddress &address, const QString &model,
              const ComClientTiming &timing = ComClientTiming());
    ~ComClient() override;

    quint16 handle() const { return m_handle; }
    QHostAddress address() const { return m_address; }
    // Requests waiting for their turn on the paced connection.
    int queuedMessages() const { return m_queue.size(); }
    // Batched, what the connection has to report is collected while it
    // handles one event (a read, a drain, the connection coming up) and goes
    // out as one messages() at the end, instead of one message() each: one
    // crossing for a whole frame of meters when the model lives on another
    // thread. Off by default.
    //
    // A batch is in flight until the model says it took it (batchTaken(),
    // from the model's thread). With maxReportsInFlight values or more in
    // flight the connection stops reading until the model catches up: the
    // device then waits on TCP, as it would for a busy application, and a
    // model that cannot keep up never makes the backlog grow without end.
    void setBatched(bool batched) { m_batched = batched; }
    // Thread-safe.
    void batchTaken(int size);
    int reportsInFlight() const { return m_reportsInFlight.load(); }

    // Hands a request over from another thread (thread-safe): as
    // dispatchMessage() on the connection's own thread, in order. The
    // requests made before the connection takes them cross together: a
    // refresh of hundreds wakes the connection's thread once, not once each.
    void post(ComMessage msg);

    void connectToDevice();
    // Safe to run more than once; every run emits disconnected(handle).
    void disconnectFromDevice();

public slots:
    void dispatchMessage(ComMessage msg);

signals:
    void message(ComMessage msg);
    void messages(QVector<ComMessage> batch);
    // After everything the connection reported before it ended.
    void disconnected(quint16 handle);

private slots:
    void onConnected();
    void onReadyRead();
    void onError(QAbstractSocket::SocketError socketError);
    void drainMessageQueue();

private:
    void applySocketOptions();
    void report(ComMessage msg);
    void flushReports();
    // Sends what was collected when an event handler returns, whichever way.
    struct FlushReports
    {
        ComClient *client;
        ~FlushReports() { client->flushReports(); }
    };
    void sendRequest(const ComMessage &msg);
    void writeFrame(const char *data, int size);
    void scheduleDrain(qint64 nowNs);
    void emitHeartbeat();
    // Bytes the device sent that this side has not read yet.
    bool hasUnreadBytes() const;
    // Whether the next frame may be read now (see setBatched()).
    bool mayRead();
    void takePosted();
    void noteLookup(const QString &name, qint64 nowNs);
    bool lookupMayBeUnanswered(const QString &name, qint64 nowNs) const;

    const quint16 m_handle;
    const QHostAddress m_address;
    const Timing m_timing;
    QAbstractSocket *m_socket;
    const SlotMap &m_slotMap;
    ComCodec::SlotCache m_slotCache;
    // Times on DeadlineTimer's monotonic clock, in nanoseconds.
    qint64 m_lastReceivedNs = 0;
    qint64 m_lastHeartbeatSentNs = 0;
    qint64 m_lastSendNs = std::numeric_limits<qint64>::min() / 2; // when the last message's write returned
    bool m_idle = false; // the drain timer waits only for the periodic checks
    QQueue<ComMessage> m_queue;
    DeadlineTimer m_drainTimer;
    bool m_ended = false;
    // The addresses every frame carries, taken once the connection is up.
    quint32 m_peerIp = 0;
    quint32 m_localIp = 0;
    QByteArray m_out;     // reused for every frame sent
    // What was read and not yet taken as frames, from m_inStart on.
    QByteArray m_in;
    int m_inStart = 0;
    static constexpr int inChunk = 64 * 1024;   // the most one read takes
    static constexpr int inLimit = 192 * 1024;  // no read while this much waits
    enum class Frames { NeedMore, Paused, Unknown };
    // Every whole frame held, as long as reading may go on.
    Frames takeFrames();
    bool m_batched = false;
    QVector<ComMessage> m_reports; // collected while batched
    int m_reportsHint = 8;         // the room a new batch starts with
    std::atomic<int> m_reportsInFlight { 0 };
    std::atomic<bool> m_readingPaused { false }; // set here, cleared by whoever resumes
    Mailbox<ComMessage> m_posted; // handed over by post(), not yet taken
    // The latest reads and subscriptions sent, oldest overwritten first.
    struct Lookup
    {
        QString name;
        qint64 sentNs = 0;
    };
    QVector<Lookup> m_lookups;
    int m_nextLookup = 0;
};
