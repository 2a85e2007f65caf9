#include "comdispatch.h"

#include <QMetaMethod>
#include <QSocketNotifier>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <utility>

#include "deadlinetimer.h"
#include "epolldispatcher.h"
#include "nddp.h"
#include "slotmap.h"

ComDispatch::ComDispatch(QObject *parent, const ComClientTiming &clientTiming)
    : QObject(parent),
      m_nddp(new Nddp(this)),
      m_clientTiming(clientTiming),
      m_maxConnectionThreads(defaultMaxConnectionThreads())
{
    ComMessage::registerMetaType();
    connect(m_nddp, &Nddp::message, this, &ComDispatch::onNddpMessage);
    connect(m_nddp, &Nddp::conflictDetected, this, &ComDispatch::otherInstanceRunningDetected);
    connect(m_nddp, &Nddp::conflictResolved, this, &ComDispatch::otherInstanceRunningDisappeared);
    connect(m_nddp, &Nddp::offlineRequestedByOther, this, &ComDispatch::onOfflineRequestedByOther);
    m_nddp->setExpectedCheck([this](quint16 handle) { return isExpected(handle); });
    m_nddp->setNewHandlesPerSenderPerSecond(m_limits.newHandlesPerSenderPerSecond);
#ifdef Q_OS_LINUX
    if (m_clientTiming.inboxIntervalMs > 0) {
        m_alarmFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_alarmFd >= 0) {
            m_alarm = new QSocketNotifier(m_alarmFd, QSocketNotifier::Read, this);
            connect(m_alarm, &QSocketNotifier::activated, this, [this] {
                quint64 expirations = 0;
                if (::read(m_alarmFd, &expirations, sizeof expirations) < 0) {
                    // Nothing to read: an alarm disarmed meanwhile.
                }
                takeDeliveries();
            });
        }
    }
#endif
}

void ComDispatch::setDiscoveryLimits(const DiscoveryLimits &limits)
{
    m_limits = limits;
    m_nddp->setNewHandlesPerSenderPerSecond(limits.newHandlesPerSenderPerSecond);
}

bool ComDispatch::isExpected(quint16 handle) const
{
    return m_sessionHandles.contains(handle) || m_claims.contains(handle);
}

ComDispatch::~ComDispatch()
{
    for (const Link &link : qAsConst(m_clients)) {
        disconnect(link.client, nullptr, this, nullptr);
        link.client->deleteLater();
    }
    m_clients.clear();
    for (const Worker &worker : qAsConst(m_workers)) {
        // What is still to be deleted there is deleted as the thread ends.
        worker.context->deleteLater();
        worker.thread->quit();
    }
    for (const Worker &worker : qAsConst(m_workers)) {
        worker.thread->wait();
        delete worker.thread;
        delete worker.held;
        delete worker.ticked;
    }
#ifdef Q_OS_LINUX
    // The threads that could arm it have ended.
    delete m_alarm;
    if (m_alarmFd >= 0)
        ::close(m_alarmFd);
#endif
}

int ComDispatch::defaultMaxConnectionThreads()
{
    return qBound(1, QThread::idealThreadCount() - 1, 8);
}

void ComDispatch::setConnectionThreads(int perThread, int maxThreads)
{
    m_connectionsPerThread = qMax(1, perThread);
    m_maxConnectionThreads = qMax(1, maxThreads);
}

int ComDispatch::pickWorker()
{
    QVector<int> load(m_workers.size());
    for (const Link &link : qAsConst(m_clients))
        ++load[link.worker];
    const auto least = std::min_element(load.cbegin(), load.cend());
    if (least != load.cend() && (*least < m_connectionsPerThread || m_workers.size() >= m_maxConnectionThreads))
        return int(least - load.cbegin());
    Worker worker;
    worker.thread = new QThread;
    worker.thread->setObjectName(QStringLiteral("Connections"));
    auto *dispatcher = new EpollDispatcher;
    dispatcher->setReadCoalescingMs(m_clientTiming.readCoalescingMs);
    worker.context = new QObject;
    if (dispatcher->isValid()) {
        worker.thread->setEventDispatcher(dispatcher);
        // A turn's reports cross in one go: one lock of the inbox, one
        // wake-up at most, for all the frames the turn read.
        QVector<Delivery> *held = worker.held = new QVector<Delivery>;
        const auto file = [this, held] { fileHeld(held); };
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, worker.context, file, Qt::DirectConnection);
        connect(dispatcher, &QAbstractEventDispatcher::awake, worker.context, file, Qt::DirectConnection);
    } else {
        delete dispatcher;
    }
    // One heartbeat and silence tick for all of the thread's idle
    // connections, instead of a timer re-armed by each.
    auto *ticked = worker.ticked = new std::vector<QPointer<ComClient>>;
    auto *tick = new DeadlineTimer(worker.context);
    const qint64 tickNs = ComClient::tickIntervalNs(m_clientTiming);
    connect(tick, &DeadlineTimer::timeout, worker.context, [tick, ticked, tickNs] {
        const qint64 now = DeadlineTimer::nowNs();
        ticked->erase(std::remove_if(ticked->begin(), ticked->end(), [](const QPointer<ComClient> &c) { return !c; }),
                      ticked->end());
        // A copy: a connection's check may end it, and its end touch the list.
        const std::vector<QPointer<ComClient>> clients = *ticked;
        for (const QPointer<ComClient> &client : clients) {
            if (client)
                client->tick(now);
        }
        tick->startAt(now + tickNs, false);
    });
    worker.context->moveToThread(worker.thread);
    worker.thread->start();
    QMetaObject::invokeMethod(tick, [tick, tickNs] { tick->startAt(DeadlineTimer::nowNs() + tickNs, false); },
                              Qt::QueuedConnection);
    m_workers.append(worker);
    return m_workers.size() - 1;
}

bool ComDispatch::isCurrent(quint16 handle, quint64 serial) const
{
    const auto it = m_clients.constFind(handle);
    return it != m_clients.constEnd() && it->serial == serial;
}

void ComDispatch::dispatch(ComMessage msg)
{
    const auto it = m_clients.find(msg.handle);
    if (it == m_clients.end()) {
        qInfo() << "Can't dispatch: client not found for handle: " << msg.handle;
        return;
    }
    // The connection clears its queue as it comes up, but on its own thread
    // it may be up before this request reaches it: decide here, where the
    // model stands.
    if (!it->connected)
        return;
    it->client->post(std::move(msg));
}

int ComDispatch::queuedMessages(int *connections) const
{
    // Per thread, its connections and what waits for them here.
    struct Entry
    {
        const ComClient *client;
        int waiting;
    };
    QVector<QVector<Entry>> byWorker(m_workers.size());
    for (const Link &link : m_clients)
        byWorker[link.worker].append(Entry { link.client, 0 });
    int queued = 0;
    int holding = 0;
    for (int i = 0; i < m_workers.size(); ++i) {
        QVector<Entry> &entries = byWorker[i];
        if (entries.isEmpty())
            continue;
        // Behind every request handed over so far (and so after the
        // connections took them).
        QMetaObject::invokeMethod(
            m_workers.at(i).context,
            [&entries] {
                for (Entry &entry : entries)
                    entry.waiting += entry.client->queuedMessages();
            },
            Qt::BlockingQueuedConnection);
        for (const Entry &entry : qAsConst(entries)) {
            queued += entry.waiting;
            holding += entry.waiting > 0 ? 1 : 0;
        }
    }
    if (connections)
        *connections = holding;
    return queued;
}

int ComDispatch::reportsInFlight() const
{
    int inFlight = 0;
    for (const Link &link : m_clients)
        inFlight += link.client->reportsInFlight();
    return inFlight;
}

QList<ComClient *> ComDispatch::clients() const
{
    QList<ComClient *> all;
    for (const Link &link : m_clients)
        all.append(link.client);
    return all;
}

void ComDispatch::disconnectClient(quint16 handle)
{
    const Link link = m_clients.take(handle);
    ++m_linksChanged;
    if (!link.client) {
        qInfo() << "Can't disconnect: client not found for handle: " << handle;
        return;
    }
    releaseClaim(handle, link.connected);
    retire(link.client);
    notify(ComMessage(handle, ComMessage::Disconnected));
}

void ComDispatch::retire(ComClient *client)
{
    disconnect(client, nullptr, this, nullptr);
    QMetaObject::invokeMethod(client, [client] { client->disconnectFromDevice(); }, Qt::QueuedConnection);
    // After the call above; and if the thread ends first, as it ends.
    client->deleteLater();
}

void ComDispatch::startNetwork()
{
    m_nddp->start();
}

void ComDispatch::stopNetwork()
{
    m_nddp->stop();
}

void ComDispatch::requestOthersOffline()
{
    m_nddp->sendOfflineRequest();
}

bool ComDispatch::admitAddress(const NddpMessage &msg, qint64 nowNs)
{
    const auto it = m_claims.find(msg.handle);
    if (it == m_claims.end())
        return true;
    const quint32 address = msg.ipAddress.toIPv4Address();
    if (it->address == address) {
        it->heardNs = nowNs;
        return true;
    }
    const bool heard
        = m_clients.contains(msg.handle) || nowNs - it->heardNs < qint64(m_limits.addressHoldMs) * 1'000'000;
    if (heard) {
        // A stranger's word never moves a device that is still there: the
        // user decides (acceptClaimedAddress).
        if (it->rival != address) {
            qWarning() << "Two devices claim handle" << msg.handle << ": it stays at"
                       << QHostAddress(it->address).toString() << ", also announced from"
                       << msg.ipAddress.toString();
            it->rival = address;
        }
        emit addressClash(msg.handle, msg.ipAddress.toString());
        return false;
    }
    qInfo() << "Handle" << msg.handle << "moves from" << QHostAddress(it->address).toString() << "to"
            << msg.ipAddress.toString() << ": not heard at the old address for" << m_limits.addressHoldMs
            << "ms";
    const bool hadRival = it->rival != 0;
    m_claims.erase(it);
    if (hadRival)
        emit addressClash(msg.handle, QString());
    return true;
}

bool ComDispatch::orphanAllowed(quint16 handle)
{
    if (m_sessionHandles.contains(handle))
        return true;
    // A device that answered before counts against the cap but not against
    // the connections still waiting: made-up devices hold those.
    const bool answered = m_claims.value(handle).answered;
    int outside = 0;
    int connecting = 0;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (m_sessionHandles.contains(it.key()))
            continue;
        ++outside;
        connecting += it->connected ? 0 : 1;
    }
    if (outside < m_limits.maxOrphans && (answered || connecting < m_limits.maxConnecting))
        return true;
    ++m_refusedOrphans;
    const qint64 now = DeadlineTimer::nowNs();
    if (now - m_refusedReportNs >= 1'000'000'000) {
        qWarning() << "Announce ignored:" << outside << "devices outside the session (at most"
                   << m_limits.maxOrphans << ")," << connecting << "of them not connected yet (at most"
                   << m_limits.maxConnecting << "), handle" << handle << "and" << m_refusedOrphans - 1
                   << "more refused";
        m_refusedReportNs = now;
        m_refusedOrphans = 0;
    }
    return false;
}

void ComDispatch::releaseClaim(quint16 handle, bool answered)
{
    const auto it = m_claims.find(handle);
    if (it == m_claims.end())
        return;
    if (!answered && !it->answered) {
        const bool hadRival = it->rival != 0;
        m_claims.erase(it);
        if (hadRival)
            emit addressClash(handle, QString());
        return;
    }
    // Heard until now: the hold counts from the end of the connection.
    it->answered = true;
    it->heardNs = DeadlineTimer::nowNs();
}

bool ComDispatch::acceptClaimedAddress(quint16 handle)
{
    const auto it = m_claims.find(handle);
    if (it == m_claims.end() || it->rival == 0)
        return false;
    qInfo() << "Handle" << handle << "moved by the user from" << QHostAddress(it->address).toString() << "to"
            << QHostAddress(it->rival).toString();
    // The next announce from the new address connects there.
    m_claims.insert(handle, Claim { it->rival, DeadlineTimer::nowNs(), 0, false });
    if (m_clients.contains(handle)) {
        const Link link = m_clients.take(handle);
        ++m_linksChanged;
        retire(link.client);
        notify(ComMessage(handle, ComMessage::Disconnected));
    }
    emit addressClash(handle, QString());
    return true;
}

void ComDispatch::onNddpMessage(NddpMessage msg)
{
    // A damaged announce, or one of a device this application does not
    // control: no connection, no machine, no claim.
    if (!SlotMap::modelNames().contains(msg.model)) {
        if (!m_clients.contains(msg.handle))
            qWarning() << "Announce ignored: unknown model" << msg.model << "for handle" << msg.handle
                       << "from" << msg.ipAddress.toString();
        return;
    }
    if (!admitAddress(msg, DeadlineTimer::nowNs()))
        return;
    if (m_clients.contains(msg.handle))
        return;
    if (!orphanAllowed(msg.handle))
        return;
    Claim &claim = m_claims[msg.handle];
    claim.address = msg.ipAddress.toIPv4Address();
    claim.heardNs = DeadlineTimer::nowNs();
    const quint16 handle = msg.handle;
    const quint64 serial = m_nextSerial++;
    auto *client = new ComClient(nullptr, handle, msg.ipAddress, msg.model, m_clientTiming);
    client->setBatched(true);
    client->setSharedTick(true);
    const int worker = pickWorker();
    client->moveToThread(m_workers.at(worker).thread);
    std::vector<QPointer<ComClient>> *const ticked = m_workers.at(worker).ticked;
    QMetaObject::invokeMethod(
        m_workers.at(worker).context, [ticked, client] { ticked->push_back(client); }, Qt::QueuedConnection);
    QVector<Delivery> *const held = m_workers.at(worker).held;
    m_clients.insert(handle, Link { client, serial, false, worker });
    // On the connection's thread, into the inbox: handled here, in the
    // order the connection reported.
    connect(
        client, &ComClient::reports, this,
        [this, held, handle, serial](ComReports *batch) {
            // The content crosses; the connection goes on in a batch that
            // has held others, with the room they grew to.
            Delivery delivery { handle, serial, std::exchange(*batch, m_pool.take()), false };
            deliver(held, std::move(delivery));
        },
        Qt::DirectConnection);
    connect(
        client, &ComClient::disconnected, this,
        [this, held, handle, serial] { deliver(held, Delivery { handle, serial, {}, true }); },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(client, [client] { client->connectToDevice(); }, Qt::QueuedConnection);

    notify(ComMessage(handle, ComMessage::Write, QStringLiteral("model_name"), msg.model));
    notify(ComMessage(handle, ComMessage::Write, QStringLiteral("firmware_version"), int(msg.firmwareVersion())));
    notify(ComMessage(handle, ComMessage::Write, QStringLiteral("oem_name"), msg.oemName));
    notify(ComMessage(handle, ComMessage::Write, QStringLiteral("ip_address"), msg.ipAddress.toString()));
}

void ComDispatch::deliver(QVector<Delivery> *held, Delivery delivery)
{
    if (held)
        held->append(std::move(delivery));
    else if (m_inbox.put(std::move(delivery)))
        wake();
}

void ComDispatch::fileHeld(QVector<Delivery> *held)
{
    if (m_inbox.putAll(*held))
        wake();
}

void ComDispatch::wake()
{
    const qint64 due = m_nextTakeNs.load();
#ifdef Q_OS_LINUX
    if (m_alarmFd >= 0 && DeadlineTimer::nowNs() < due) {
        itimerspec expiry {};
        expiry.it_value.tv_sec = time_t(due / 1000000000);
        expiry.it_value.tv_nsec = long(due % 1000000000);
        if (::timerfd_settime(m_alarmFd, TFD_TIMER_ABSTIME, &expiry, nullptr) == 0)
            return;
    }
#else
    Q_UNUSED(due)
#endif
    QMetaObject::invokeMethod(this, &ComDispatch::takeDeliveries, Qt::QueuedConnection);
}

void ComDispatch::takeDeliveries()
{
    // Before the take: what is put after it finds the inbox empty and the
    // next take's time set.
    if (m_clientTiming.inboxIntervalMs > 0)
        m_nextTakeNs.store(DeadlineTimer::nowNs() + qint64(m_clientTiming.inboxIntervalMs) * 1000000);
    QVector<Delivery> deliveries = m_inbox.takeAll();
    for (Delivery &delivery : deliveries) {
        if (!delivery.disconnected) {
            if (!isCurrent(delivery.handle, delivery.serial))
                continue;
            // Taken: a connection that paused for the model may read again.
            m_clients.value(delivery.handle).client->batchTaken(delivery.batch.size());
            delivery.currentAt = m_linksChanged;
        }
        m_taken.push_back(std::move(delivery));
    }
    while (!m_taken.empty()) {
        Delivery &first = m_taken.front();
        const quint16 handle = first.handle;
        const quint64 serial = first.serial;
        if (first.disconnected || m_nextOfFirst >= first.batch.size()) {
            const bool disconnected = first.disconnected;
            m_pool.giveBack(std::move(first.batch));
            m_taken.pop_front();
            m_nextOfFirst = 0;
            if (disconnected)
                onClientDisconnected(handle, serial);
            continue;
        }
        const int next = m_nextOfFirst;
        // The model may have dropped the connection on an earlier message.
        if (first.currentAt != m_linksChanged) {
            if (!isCurrent(handle, serial)) {
                m_nextOfFirst = first.batch.size();
                continue;
            }
            first.currentAt = m_linksChanged;
        }
        if (first.batch.isValue(next)) {
            if (first.receivedTo <= next) {
                // The run of values up to the next message goes to the
                // receiver in one call. A nested event loop in it goes on
                // after the run (receivedTo), and so does this loop once the
                // call returns (the delivery may be gone by then: looked up
                // again). A copy (shared, not deep) keeps the batch alive.
                int end = next + 1;
                while (end < first.batch.size() && first.batch.isValue(end))
                    ++end;
                first.receivedTo = end;
                if (m_receiver) {
                    const ComReports batch = first.batch;
                    m_receiver->comValues(handle, batch, next, end);
                    continue;
                }
            }
            static const QMetaMethod messageSignal = QMetaMethod::fromSignal(&ComDispatch::message);
            if (isSignalConnected(messageSignal)) {
                // One at a time, each its own copy, as any other message.
                m_nextOfFirst = next + 1;
                ++m_delivered;
                ++m_deliveredValues;
                const ComMessage msg = first.batch.message(handle, next);
                emit message(msg);
            } else {
                m_delivered += quint64(first.receivedTo - next);
                m_deliveredValues += quint64(first.receivedTo - next);
                m_nextOfFirst = first.receivedTo;
            }
            continue;
        }
        ++m_nextOfFirst;
        // Its own copy: a nested loop in a handler may be done with this
        // batch before the handler returns.
        const ComMessage msg = first.batch.messageAt(next);
        if (msg.type == ComMessage::Connected)
            m_clients[handle].connected = true;
        ++m_delivered;
        notify(msg);
    }
}

void ComDispatch::onClientDisconnected(quint16 handle, quint64 serial)
{
    // One from a connection already dropped or replaced.
    if (!isCurrent(handle, serial))
        return;
    const Link link = m_clients.take(handle);
    ComClient *client = link.client;
    ++m_linksChanged;
    releaseClaim(handle, link.connected);
    disconnect(client, nullptr, this, nullptr);
    client->deleteLater();
    notify(ComMessage(handle, ComMessage::Disconnected));
}

void ComDispatch::onOfflineRequestedByOther(const QString &sender)
{
    notify(ComMessage(0, ComMessage::OfflineRequested, QString(), sender));
}

void ComDispatch::notify(const ComMessage &msg)
{
    if (m_receiver)
        m_receiver->comMessage(msg);
    emit message(msg);
}
