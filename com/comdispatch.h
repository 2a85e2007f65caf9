#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QVector>

#include "comclient.h"
#include "commessage.h"
#include "comreceiver.h"
#include "comreportpool.h"
#include "comreports.h"
#include "discoverylimits.h"
#include "mailbox.h"
#include "nddpmessage.h"

#include <atomic>
#include <deque>
#include <vector>

class Nddp;
class QSocketNotifier;
class QThread;

// The one entry point between the model and the network: owns discovery and
// one connection per announced device handle, routes requests to them and
// relays everything they report.
//
// The connections run on threads of their own, so their pacing, heartbeats
// and reading keep time however long the model and the views hold this
// thread (a big view built or drawn in software). A small network has one
// such thread; a large one spreads its connections over several (up to one
// per spare core), so that hundreds of paced connections do not wait in line
// behind each other's events on one thread. Everything here, its calls
// and its signals, stays on the thread that made the dispatcher: requests are
// handed over to the connection's thread in order, and what the connections
// report comes back in order through one inbox, which this thread empties
// in one go whenever it gets to it (not one event per frame read). A request made
// before the model has heard that its device is connected is dropped, as the
// connection drops what was queued while it came up. A connection
// this side has dropped or replaced is not heard from again: nothing it still
// had in flight reaches the model. A model that falls behind slows the
// devices down (a connection stops reading past its limit of reports not yet
// taken) instead of growing a backlog here.
//
// Two ways out, for speed. The values the devices report (thousands a
// second of meters) go to the receiver (setReceiver(), the model) as runs of
// fixed-size records, one call per run of a connection's batch, not one
// message each: this departs from the one signal per message the rest
// follows, because a signal, a QString and a QVariant per value were most of
// the model's cost of a show's meters. Everything else (identity, connection
// events, the echoes of writes) reaches the receiver one message per call,
// and every message, values included, is emitted as message() as well for
// whoever listens to it (values are made into messages only while someone
// does). Either way the order is the order the connection reported in.
class ComDispatch : public QObject
{
    Q_OBJECT
public:
    explicit ComDispatch(QObject *parent = nullptr, const ComClientTiming &clientTiming = ComClientTiming());
    ~ComDispatch() override;

    // The model: it receives everything by direct call (see the class
    // comment). Null for none; it must outlive the dispatcher or be unset.
    void setReceiver(ComReceiver *receiver) { m_receiver = receiver; }

    void dispatch(ComMessage msg);
    // Ends the connection; its Disconnected message is emitted before this returns.
    void disconnectClient(quint16 handle);
    void startNetwork();
    void stopNetwork();
    void requestOthersOffline();

    // Discovery's bounds (DiscoveryLimits), for announces from now on.
    void setDiscoveryLimits(const DiscoveryLimits &limits);
    const DiscoveryLimits &discoveryLimits() const { return m_limits; }
    // The device handles of the session's machines: their announces go
    // first and count against no limit.
    void setSessionHandles(const QSet<quint16> &handles) { m_sessionHandles = handles; }
    // Moves the handle to the address that also claims it (see
    // addressClash): its connection ends and the next announce from there
    // connects. False when no other address claims it.
    bool acceptClaimedAddress(quint16 handle);

    Nddp *nddp() const { return m_nddp; }
    // Requests waiting on all connections together, including those handed
    // over and not yet taken; `connections` receives how many connections
    // hold any. Waits for the connections' thread to answer.
    int queuedMessages(int *connections = nullptr) const;
    // Values the connections have reported that this thread has not taken
    // yet (each connection stops reading past its limit of them).
    int reportsInFlight() const;
    // Messages the connections reported that were emitted so far (values
    // and notifications).
    quint64 deliveredMessages() const { return m_delivered; }
    // Of those, the values the devices reported (decoded from their frames).
    quint64 deliveredValues() const { return m_deliveredValues; }
    // The live connections. They belong to the connections' thread: touch
    // them only there (QMetaObject::invokeMethod with the connection as
    // context).
    QList<ComClient *> clients() const;

    // How connections share threads: a thread holds `perThread` before
    // another is started, up to `maxThreads` (by default 64 each, and up to
    // one thread per core but one, which is left to the model and the views,
    // at most 8). For connections made after the call.
    void setConnectionThreads(int perThread, int maxThreads);
    int connectionsPerThread() const { return m_connectionsPerThread; }
    static int defaultMaxConnectionThreads();
    // How many connection threads run now.
    int connectionThreadCount() const { return m_workers.size(); }

signals:
    void message(ComMessage msg);
    void otherInstanceRunningDetected();
    void otherInstanceRunningDisappeared();
    // Another address announces a handle known at an address heard lately:
    // two devices claim it, and the known one keeps it until the user
    // decides. `other` is empty once the clash is over.
    void addressClash(quint16 handle, const QString &other);

private slots:
    void onNddpMessage(NddpMessage msg);
    void onOfflineRequestedByOther(const QString &sender);

private:
    struct Delivery;
    struct Worker
    {
        QThread *thread = nullptr;
        QObject *context = nullptr; // lives on thread
        // What the thread's connections reported in the current turn of its
        // loop, filed in the inbox together at the turn's end; only the
        // thread touches it. Null where the thread keeps Qt's own loop.
        QVector<Delivery> *held = nullptr;
        // Its connections, for the shared heartbeat tick; only the thread
        // touches it.
        std::vector<QPointer<ComClient>> *ticked = nullptr;
    };
    struct Link
    {
        ComClient *client = nullptr;
        quint64 serial = 0; // tells a connection from a later one of the same handle
        bool connected = false; // its Connected has reached the model
        int worker = 0;         // index in m_workers
    };
    // What a connection reported: a batch of reports, or its end.
    struct Delivery
    {
        quint16 handle = 0;
        quint64 serial = 0;
        ComReports batch;
        bool disconnected = false;
        // The count of links changed when its connection was last found
        // current: while that count stands, it still is.
        quint64 currentAt = 0;
        // The records before it have gone to the receiver.
        int receivedTo = 0;
    };
    // On a connection's thread: holds the report until the thread's turn
    // ends (or files it at once without a hold), and wakes this thread only
    // when the inbox was empty.
    void deliver(QVector<Delivery> *held, Delivery delivery);
    void fileHeld(QVector<Delivery> *held);
    // Everything in the inbox, in the order it was reported.
    void takeDeliveries();
    // From any thread, when the inbox was empty: takeDeliveries() runs at
    // once, or when the interval since the last take is over.
    void wake();
    // To the receiver, then to message()'s listeners.
    void notify(const ComMessage &msg);

    // Where a handle is known: the address of its connection, or of the
    // device that answered there last, and when it was last heard.
    struct Claim
    {
        quint32 address = 0;
        qint64 heardNs = 0;
        quint32 rival = 0; // another address that announces it
        bool answered = false; // a connection to it came up
    };
    // False when the announce is from an address other than the one the
    // handle is held at (a clash, shown).
    bool admitAddress(const NddpMessage &msg, qint64 nowNs);
    // Whether one more connection for a handle outside the session is allowed.
    bool orphanAllowed(quint16 handle);
    // The connection of the handle has ended: a device that never answered
    // leaves no claim behind.
    void releaseClaim(quint16 handle, bool answered);
    bool isExpected(quint16 handle) const;

    bool isCurrent(quint16 handle, quint64 serial) const;
    void onClientDisconnected(quint16 handle, quint64 serial);
    // Ends the connection on its thread and deletes it there.
    void retire(ComClient *client);
    // The thread for a new connection: the least loaded, or a new one while
    // all hold their share and a core is to spare.
    int pickWorker();


    Nddp *m_nddp;
    QMap<quint16, Link> m_clients;
    quint64 m_nextSerial = 1;
    const ComClientTiming m_clientTiming;
    // Started as connections come, from this thread: on Linux a thread
    // takes the network namespace of the thread that starts it, at that
    // moment.
    QVector<Worker> m_workers;
    int m_connectionsPerThread = 64;
    // The connections' reports reach this thread through one inbox: one
    // event takes all that came meanwhile, not one event per frame read.
    Mailbox<Delivery> m_inbox;
    // Taken from the inbox and not yet handled, and the next message of the
    // first: a handler may run a nested event loop, which goes on with
    // these, in order, before anything newer.
    std::deque<Delivery> m_taken;
    int m_nextOfFirst = 0;
    // Not before this (DeadlineTimer's clock) does the model take the inbox
    // again; a wake-up meanwhile arms the alarm (a timerfd, which any thread
    // may set) for then.
    std::atomic<qint64> m_nextTakeNs { 0 };
    int m_alarmFd = -1;
    QSocketNotifier *m_alarm = nullptr;
    // The batches' buffers, back from the model for the connections to fill again.
    ComReportPool m_pool;
    ComReceiver *m_receiver = nullptr;
    quint64 m_delivered = 0;
    quint64 m_deliveredValues = 0;
    // Counts the connections dropped or replaced.
    quint64 m_linksChanged = 0;
    int m_maxConnectionThreads;
    DiscoveryLimits m_limits;
    QSet<quint16> m_sessionHandles;
    QHash<quint16, Claim> m_claims;
    quint64 m_refusedOrphans = 0;
    qint64 m_refusedReportNs = 0;
};
