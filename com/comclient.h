#pragma once

#include <atomic>
#include <limits>
#include <vector>

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QQueue>
#include <QVector>

#include "comcodec.h"
#include "comconstants.h"
#include "commessage.h"
#include "comreports.h"
#include "deadlinetimer.h"
#include "foldedlog.h"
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
    int maxBadFrames = ComConstants::maxBadFrames;
    int maxBadBytes = ComConstants::maxBadBytes;
    quint16 port = ComConstants::devicePort;
    // How long a connections' thread that has just read lets further
    // arrivals gather before it reads again (EpollDispatcher): reports reach
    // the model up to this much later, sends and timers are not delayed.
    int readCoalescingMs = 4;
    // The model takes what the connections reported at most this often
    // (ComDispatch): one wake-up of its thread carries all that came
    // meanwhile. Reports reach it up to this much later; 0 takes at once.
    int inboxIntervalMs = 8;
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
// connection, the device gets a fresh window (for unread bytes once, until
// something usable is heard: a stream of garbage is unread bytes too).
//
// Order of sending: a heartbeat that falls due goes first; then mutes,
// mute-all and sleep (power), so that they overtake a long run of other
// writes; then everything else in the order it came. A write of a slot whose
// earlier write is still waiting replaces that one in its place: a fader
// dragged or an OSC burst costs one message per slot and drain, never a
// backlog, and the last value written is the one that leaves. Reads,
// subscriptions and heartbeats are never merged.
//
// A write and the answers to earlier lookups: the device answers a read or a
// new subscription with the value it holds, and reports arrive in the order
// of the requests, but a write is echoed locally the moment it leaves. So the
// answers to lookups of the slot sent before the write may come after the
// echo, with the value from before the write. The connection counts the
// lookups of each slot still unanswered; those outstanding when a write
// leaves are stale, and that many of the slot's next reports are dropped. A
// read-back follows such a write, so the device's own word on the slot comes
// last.
//
// Checked where it enters: a report under another handle than the device's
// is dropped (a peer speaks only for itself), and a peer that sends more
// unusable frames or bytes within a dead-peer window than the timing allows
// is dropped like a dead one. Silence is judged on usable frames only.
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
    int queuedMessages() const { return m_queue.size() + m_urgent.size(); }
    // Reports dropped: under another device's handle, and answers that
    // predate a write of their slot. For tests and diagnostics.
    int foreignReports() const { return m_foreignReports; }
    int staleReports() const { return m_staleReports; }
    // Older meter values dropped for newer ones while the model was behind.
    int droppedMeters() const { return m_droppedMeters; }
    // Batched, what the connection has to report is collected while it
    // handles one event (a read, a drain, the connection coming up) and goes
    // out as one reports() at the end, instead of one message() each: one
    // crossing for a whole frame of meters when the model lives on another
    // thread. The values its device reported go in it as value records
    // (slot index and raw word, no string or variant made for them), the
    // rest as messages. Off by default.
    //
    // A batch is in flight until the model says it took it (batchTaken(),
    // from the model's thread). With maxReportsInFlight values or more in
    // flight the connection holds what it reads until the model catches up,
    // a meter's newer value in the place of its older one (which is
    // dropped), every setting kept; once that many are held too it stops
    // reading: the device then waits on TCP, as it would for a busy
    // application, and a model that cannot keep up never makes the backlog
    // grow without end.
    void setBatched(bool batched) { m_batched = batched; }
    // Thread-safe.
    void batchTaken(int size);
    int reportsInFlight() const { return m_reportsInFlight.load(); }

    // Shared tick: while idle, the connection arms no timer of its own for
    // its heartbeat and silence checks; its thread's tick calls tick() for
    // every connection there instead (ComDispatch), so hundreds of idle
    // connections cost one timer. Off by default.
    void setSharedTick(bool shared) { m_sharedTick = shared; }
    // On the connection's thread: runs the periodic checks if they are due.
    void tick(qint64 nowNs);
    // How often a shared tick must run for the checks to keep their time.
    static qint64 tickIntervalNs(const ComClientTiming &timing);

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
    // A batch (see setBatched()), for a receiver on this thread (a direct
    // connection): it takes the content, leaving an empty batch (one it
    // keeps for reuse, say), in which the connection collects the next.
    void reports(ComReports *batch);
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
    // A value the device reported: `blob` its bytes (`word` of them), or
    // null for a word value.
    void reportValue(int slotIndex, const SlotDef &slot, quint16 word, const char *blob);
    // `force`: also while the model is behind (the connection ends).
    void flushReports(bool force = false);
    bool isMeter(int slotIndex);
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
    ComMessage takeNext();
    // Whether the report may go on to the model (see the class comment).
    bool acceptReport(int slotIndex);
    void noteLookup(int slotIndex, qint64 nowNs);
    void noteWrite(const ComMessage &msg, int slotIndex, qint64 nowNs);
    // Counts an unusable frame of `bytes`; false when the peer is dropped for it.
    bool noteBadFrame(int bytes);
    static bool isUrgentWrite(const QString &path);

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
    bool m_sharedTick = false;
    QQueue<ComMessage> m_queue;
    // The sequence number of m_queue's first message, and where the writes
    // waiting in it are, by slot path.
    quint64 m_queueFrontSeq = 0;
    QHash<QString, quint64> m_waitingWrites;
    // Ahead of m_queue: heartbeats first, then mutes, sleep and read-backs.
    QQueue<ComMessage> m_urgent;
    DeadlineTimer m_drainTimer;
    bool m_ended = false;
    // The addresses every frame carries, taken once the connection is up.
    quint32 m_peerIp = 0;
    quint32 m_localIp = 0;
    QByteArray m_out; // reused for every frame sent
    // What was read and not yet taken as frames, from m_inStart on.
    QByteArray m_in;
    int m_inStart = 0;
    static constexpr int inChunk = 64 * 1024; // the most one read takes
    static constexpr int inLimit = 192 * 1024; // no read while this much waits
    static constexpr int maxReadsPerCall = 8; // then the event loop's turn
    static constexpr int reportsPerBatch = 1024; // the most one batch carries
    enum class Frames { NeedMore, Paused, Unknown };
    // Every whole frame held, as long as reading may go on.
    Frames takeFrames();
    bool m_batched = false;
    ComReports m_reports; // collected while batched
    int m_reportsHint = 8; // the room a new batch starts with
    std::atomic<int> m_reportsInFlight { 0 };
    std::atomic<bool> m_readingPaused { false }; // set here, cleared by whoever resumes
    // Reports held back while the model is behind, and where each meter's is.
    std::atomic<bool> m_holding { false };
    QHash<int, int> m_heldMeters;
    std::vector<char> m_isMeter; // by slot index, made when first needed
    int m_droppedMeters = 0;
    Mailbox<ComMessage> m_posted; // handed over by post(), not yet taken
    // Per slot (its index in the map) with lookups outstanding: how many
    // are unanswered, how many of the slot's next reports are stale, and
    // when the last was sent.
    struct Lookups
    {
        int unanswered = 0;
        int stale = 0;
        qint64 lastSentNs = 0;
        bool readBackWaiting = false;
    };
    QHash<int, Lookups> m_lookups;
    int m_foreignReports = 0;
    int m_staleReports = 0;
    // Lines a broken or hostile peer could repeat at line rate.
    FoldedLog m_unknownPrefixLog;
    FoldedLog m_wrongDestinationLog;
    FoldedLog m_foreignHandleLog;
    // Unusable input within the current dead-peer window.
    int m_badFrames = 0;
    qint64 m_badBytes = 0;
    qint64 m_badWindowStartNs = 0;
    // Silence was forgiven once for bytes waiting unread; again only after
    // something usable was heard.
    bool m_silenceForgiven = false;
};
