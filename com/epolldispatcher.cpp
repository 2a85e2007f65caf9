/*
 * Runs a thread's event loop in turns of processEvents(): deliver posted events, wait on epoll,
 * hand ready descriptors to their notifiers, then fire due timers. Notifiers are kept per
 * descriptor in m_watches, and updateWatch() carries each change over to the kernel's sets. The
 * urgent set leaves the sockets out, so their traffic does not end a wait on it. The eventfd is in
 * both sets, which lets wakeUp() and interrupt() end either wait.
 */
#include "epolldispatcher.h"

#include "deadlinetimer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// Posted events waiting for the calling thread (exported by QtCore, which
// its own dispatchers use the same way).
Q_CORE_EXPORT uint qGlobalPostedEventsCount();

namespace {
// Descriptors ready beyond these are not lost: the next turn's wait reports them again.
constexpr int maxEventsPerWait = 64;
} // namespace

EpollDispatcher::EpollDispatcher(QObject *parent) : QAbstractEventDispatcher(parent)
{
#ifdef Q_OS_LINUX
    // All three descriptors and both registrations succeed, or none is kept: the loop at the end
    // closes what was opened and leaves -1 behind.
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_urgent = ::epoll_create1(EPOLL_CLOEXEC);
    // Non-blocking, because processEvents() reads it until a read fails; otherwise the second read
    // would hang the loop.
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_epoll >= 0 && m_urgent >= 0 && m_wake >= 0) {
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.fd = m_wake;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev) == 0
            && ::epoll_ctl(m_urgent, EPOLL_CTL_ADD, m_wake, &ev) == 0)
            return;
    }
    for (int *fd : { &m_epoll, &m_urgent, &m_wake }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
#endif
}

EpollDispatcher::~EpollDispatcher()
{
#ifdef Q_OS_LINUX
    for (int fd : { m_epoll, m_urgent, m_wake }) {
        if (fd >= 0)
            ::close(fd);
    }
#endif
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    // Cleared before the posted events run, so that an interrupt() from one of their handlers is
    // still seen below.
    m_interrupted.store(false);
    emit awake();
    QCoreApplication::sendPostedEvents();

    const bool includeTimers = !(flags & QEventLoop::X11ExcludeTimers);
    const bool includeNotifiers = !(flags & QEventLoop::ExcludeSocketNotifiers);
    // The handlers just run may have posted new events; a blocking wait would hold those up.
    const bool canWait = (flags & QEventLoop::WaitForMoreEvents) && !m_interrupted.load()
                         && qGlobalPostedEventsCount() == 0;
    if (canWait)
        emit aboutToBlock();
    // Asked again, since a slot of aboutToBlock() may have interrupted the loop.
    if (m_interrupted.load())
        return false;

    // 0 polls without blocking; -1 waits without limit, for when no timer exists or timers are
    // excluded from this turn.
    int timeoutMs = 0;
    if (canWait)
        timeoutMs = includeTimers ? msToNextTimer() : -1;
    int handled = 0;
#ifdef Q_OS_LINUX
    epoll_event events[maxEventsPerWait];
    int ready;
    if (canWait && m_coalesceMs > 0 && m_lastTurnRead && includeNotifiers) {
        // What this reports is reported again by the wait below: both
        // watch for readiness, not for its edges.
        const int sleepMs = timeoutMs < 0 ? m_coalesceMs : qMin(timeoutMs, m_coalesceMs);
        // With 5 ms of coalescing and a timer due in 3 ms, this sleeps at most 3 ms; a timer
        // already due skips it.
        if (sleepMs > 0) {
            do
                ready = ::epoll_wait(m_urgent, events, maxEventsPerWait, sleepMs);
            while (ready < 0 && errno == EINTR);
            // The sleep used up part of the time: a timer 8 ms away would otherwise be waited on
            // for 8 ms more after a 5 ms sleep.
            if (includeTimers)
                timeoutMs = msToNextTimer();
        }
    }
    // Set again below when a socket is readable, so after a turn without socket reads the next
    // wait includes the sockets from the start.
    m_lastTurnRead = false;
    do
        ready = ::epoll_wait(m_epoll, events, maxEventsPerWait, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (canWait)
        emit awake();
    // Timer descriptors and the like before the sockets: a paced send
    // that fell due goes out before the reads gathered in a sleep.
    int sockets = 0;
    for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        if (fd == m_wake) {
            // Reading resets the counter; left above zero, it would make each later wait return at
            // once.
            quint64 count = 0;
            while (::read(m_wake, &count, sizeof count) > 0) {
            }
            ++handled;
            continue;
        }
        if (!includeNotifiers)
            continue;
        const auto it = m_watches.constFind(fd);
        if (it != m_watches.cend() && it->socket) {
            // Packed into the front of the same array, where the index never passes i, so no
            // unread entry is overwritten. Socket 7, timer 9 and socket 8 leave 7 and 8 in front,
            // while 9 is activated first.
            events[sockets++] = events[i];
            continue;
        }
        activate(fd, events[i].events);
        ++handled;
    }
    for (int i = 0; i < sockets; ++i) {
        if (events[i].events & EPOLLIN)
            m_lastTurnRead = true;
        activate(events[i].data.fd, events[i].events);
        ++handled;
    }
#endif
    if (includeTimers && fireTimers())
        ++handled;
    return handled > 0;
}

void EpollDispatcher::activate(int fd, quint32 events)
{
#ifdef Q_OS_LINUX
    // Looked up again before each: a notifier's handler may disable or
    // delete any notifier of the descriptor, or the descriptor itself.
    const auto send = [this, fd](QSocketNotifier *Watch::*member) {
        const auto it = m_watches.constFind(fd);
        if (it == m_watches.cend() || !((*it).*member))
            return;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent((*it).*member, &event);
    };
    // As poll() reports them: a hang-up or an error wakes the readers and
    // the writers, who learn of it from their next call.
    const bool broken = events & (EPOLLERR | EPOLLHUP);
    if (events & EPOLLPRI)
        send(&Watch::exception);
    if ((events & EPOLLIN) || broken)
        send(&Watch::read);
    if ((events & EPOLLOUT) || broken)
        send(&Watch::write);
#else
    Q_UNUSED(fd);
    Q_UNUSED(events);
#endif
}

bool EpollDispatcher::hasPendingEvents()
{
    // Posted events alone count here, not ready descriptors or due timers.
    return qGlobalPostedEventsCount() > 0;
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    // Asked before operator[] inserts an empty entry, after which new and known descriptors look
    // alike.
    const bool existed = m_watches.contains(fd);
    Watch &watch = m_watches[fd];
    switch (notifier->type()) {
    case QSocketNotifier::Read:
        watch.read = notifier;
        break;
    case QSocketNotifier::Write:
        watch.write = notifier;
        break;
    case QSocketNotifier::Exception:
        watch.exception = notifier;
        break;
    }
    updateWatch(fd, existed);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    // A slot is cleared only if it still holds this notifier; one registered later for the same
    // descriptor and type stays.
    for (QSocketNotifier **slot : { &it->read, &it->write, &it->exception }) {
        if (*slot == notifier)
            *slot = nullptr;
    }
    updateWatch(fd, true);
}

// Needs an entry for fd in m_watches, as the iterator is used unchecked; both callers see to that.
void EpollDispatcher::updateWatch(int fd, bool existed)
{
#ifdef Q_OS_LINUX
    const auto it = m_watches.find(fd);
    epoll_event ev {};
    ev.data.fd = fd;
    if (it->read)
        ev.events |= EPOLLIN;
    if (it->write)
        ev.events |= EPOLLOUT;
    if (it->exception)
        ev.events |= EPOLLPRI;
    if (ev.events == 0) {
        // Copied before erase() ends the iterator's validity; it tells whether the urgent set has
        // the descriptor too.
        const bool socket = it->socket;
        m_watches.erase(it);
        // Already gone when the descriptor was closed first.
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, &ev);
        if (!socket)
            ::epoll_ctl(m_urgent, EPOLL_CTL_DEL, fd, &ev);
        return;
    }
    // A reused number is normally no longer in the set, so the change fails and the descriptor is
    // added anew below.
    if (existed && ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev) == 0) {
        if (!it->socket)
            ::epoll_ctl(m_urgent, EPOLL_CTL_MOD, fd, &ev);
        return;
    }
    // New, or closed and made again under the same number meanwhile: what
    // the descriptor is now decides whether its events may wait.
    int type = 0;
    socklen_t length = sizeof type;
    // The call fails on anything but a socket, such as a timer descriptor; the type it reads is
    // not used.
    const bool socket = ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
    if (socket && !it->socket)
        ::epoll_ctl(m_urgent, EPOLL_CTL_DEL, fd, &ev);
    it->socket = socket;
    for (const int set : { m_epoll, socket ? -1 : m_urgent }) {
        if (set >= 0 && ::epoll_ctl(set, EPOLL_CTL_ADD, fd, &ev) != 0 && errno == EEXIST)
            ::epoll_ctl(set, EPOLL_CTL_MOD, fd, &ev);
    }
#else
    Q_UNUSED(fd);
    Q_UNUSED(existed);
#endif
}

void EpollDispatcher::registerTimer(int timerId, int interval, Qt::TimerType timerType, QObject *object)
{
    // Widened before multiplying, as an int would overflow from 2148 ms on. The timer type is just
    // kept for registeredTimers(); it does not affect when a timer fires.
    m_timers.push_back(Timer { timerId, qMax(0, interval), timerType, object,
                               DeadlineTimer::nowNs() + qint64(qMax(0, interval)) * 1000000 });
}

bool EpollDispatcher::unregisterTimer(int timerId)
{
    const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                 [timerId](const Timer &timer) { return timer.id == timerId; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

bool EpollDispatcher::unregisterTimers(QObject *object)
{
    const auto end = std::remove_if(m_timers.begin(), m_timers.end(),
                                    [object](const Timer &timer) { return timer.object == object; });
    const bool any = end != m_timers.end();
    m_timers.erase(end, m_timers.end());
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> list;
    for (const Timer &timer : m_timers) {
        if (timer.object == object)
            list.append(TimerInfo(timer.id, timer.intervalMs, timer.type));
    }
    return list;
}

int EpollDispatcher::remainingTime(int timerId)
{
    const qint64 now = DeadlineTimer::nowNs();
    for (const Timer &timer : m_timers) {
        // Rounded up, so 1.2 ms left gives 2, and 0 means the timer is due.
        if (timer.id == timerId)
            return int(qMax<qint64>(0, (timer.dueNs - now + 999999) / 1000000));
    }
    return -1;
}

int EpollDispatcher::msToNextTimer() const
{
    if (m_timers.empty())
        return -1;
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Timer &timer : m_timers)
        next = qMin(next, timer.dueNs);
    const qint64 waitNs = next - DeadlineTimer::nowNs();
    if (waitNs <= 0)
        return 0;
    // Rounded up as well: 0.3 ms left waits 1 ms, where 0 would spin the loop until the timer is
    // due.
    return int(qMin<qint64>((waitNs + 999999) / 1000000, std::numeric_limits<int>::max()));
}

bool EpollDispatcher::fireTimers()
{
    if (m_timers.empty())
        return false;
    // The ones due now, each once: a handler may start, stop or delete any
    // timer, so each is looked up again before it fires.
    const qint64 now = DeadlineTimer::nowNs();
    std::vector<int> due;
    for (const Timer &timer : m_timers) {
        if (timer.dueNs <= now)
            due.push_back(timer.id);
    }
    for (const int id : due) {
        const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                     [id](const Timer &timer) { return timer.id == id; });
        if (it == m_timers.end())
            continue;
        // The next expiry keeps to the interval's grid, or restarts from
        // now after a stall longer than an interval.
        const qint64 intervalNs = qint64(it->intervalMs) * 1000000;
        // With an interval of 100 ms, a timer due at 1000 and fired at 1030 is next due at 1100;
        // fired at 1250, it is next due at 1350. An interval of 0 fires once per turn.
        it->dueNs += intervalNs;
        if (it->dueNs <= now)
            it->dueNs = now + intervalNs;
        // Rescheduled and copied out before the event is sent, because the handler may change
        // m_timers and invalidate the iterator.
        QObject *object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
    }
    return !due.empty();
}

void EpollDispatcher::wakeUp()
{
#ifdef Q_OS_LINUX
    // Added to the eventfd's counter, so several wake-ups before the loop reads it end one wait
    // together.
    const quint64 one = 1;
    ssize_t written;
    do
        written = ::write(m_wake, &one, sizeof one);
    while (written < 0 && errno == EINTR);
#endif
}

void EpollDispatcher::interrupt()
{
    // An interrupt before the loop's last check of the flag is seen there; a later one ends the
    // wait through the eventfd.
    m_interrupted.store(true);
    wakeUp();
}
