#include "deadlinetimer.h"

#include <QDateTime>
#include <QSocketNotifier>

#include <chrono>
#include <limits>
#include <mutex>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

// The timerfd is armed this long before the deadline and the rest is waited
// in a short busy loop: waking a thread takes tens of microseconds, and a
// pacing that waits for the wake-up after every frame loses that much each
// time. The busy waits of the whole program, on all its threads together,
// are capped at a share of one core, so many timers at once (hundreds of
// connections on several threads) fall back to plain waits.
constexpr qint64 kLeadNs = 150000;
constexpr qint64 kBudgetWindowNs = 100000000;
constexpr qint64 kBudgetNs = 10000000;

struct SpinBudget
{
    std::mutex mutex;
    qint64 windowStartNs = 0;
    qint64 spentNs = 0;

    // Takes `waitNs` of the budget; false when the window has not that much left.
    bool take(qint64 nowNs, qint64 waitNs)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        renew(nowNs);
        if (spentNs + waitNs > kBudgetNs)
            return false;
        spentNs += waitNs;
        return true;
    }
    // Whether a wait of `waitNs` would be granted now.
    bool hasRoom(qint64 nowNs, qint64 waitNs)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        renew(nowNs);
        return spentNs + waitNs <= kBudgetNs;
    }
    void renew(qint64 nowNs)
    {
        if (nowNs - windowStartNs > kBudgetWindowNs) {
            windowStartNs = nowNs;
            spentNs = 0;
        }
    }
};
SpinBudget spinBudget;

} // namespace

DeadlineTimer::DeadlineTimer(QObject *parent)
    : QObject(parent), m_fallback(this)
{
#ifdef Q_OS_LINUX
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &DeadlineTimer::onExpired);
        return;
    }
#endif
    m_fallback.setSingleShot(true);
    m_fallback.setTimerType(Qt::PreciseTimer);
    connect(&m_fallback, &QTimer::timeout, this, &DeadlineTimer::onExpired);
}

DeadlineTimer::~DeadlineTimer()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        delete m_notifier;
        ::close(m_fd);
    }
#endif
}

qint64 DeadlineTimer::nowNs()
{
#ifdef Q_OS_LINUX
    // The timerfd's clock.
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

QTime DeadlineTimer::timeOfDay()
{
    thread_local qint64 offsetUntilMs = std::numeric_limits<qint64>::min();
    thread_local int offsetS = 0;
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (nowMs >= offsetUntilMs || nowMs < offsetUntilMs - 60000) {
        offsetS = QDateTime::fromMSecsSinceEpoch(nowMs).offsetFromUtc();
        offsetUntilMs = nowMs + 60000;
    }
    return timeOfDayAt(nowMs, offsetS);
}

QTime DeadlineTimer::timeOfDayAt(qint64 utcMs, int offsetS)
{
    constexpr qint64 DayMs = 24 * 3600 * 1000;
    qint64 ms = (utcMs + qint64(offsetS) * 1000) % DayMs;
    if (ms < 0)
        ms += DayMs;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

void DeadlineTimer::startAt(qint64 deadlineNs, bool precise)
{
    m_deadlineNs = deadlineNs;
    m_active = true;
    m_precise = precise;
    const qint64 now = nowNs();
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        // Early only when the wait that follows may be spent busy: with the
        // budget gone it would be a second sleep and a second wake-up.
        const bool lead = precise && deadlineNs - now > kLeadNs && spinBudget.hasRoom(now, kLeadNs);
        armFd(lead ? deadlineNs - kLeadNs : deadlineNs);
        return;
    }
#endif
    armFallback(now);
}

void DeadlineTimer::armFd(qint64 atNs)
{
#ifdef Q_OS_LINUX
    // An all-zero expiry would disarm: a passed deadline becomes 1 ns.
    const qint64 at = qMax<qint64>(atNs, 1);
    itimerspec expiry {};
    expiry.it_value.tv_sec = time_t(at / 1000000000);
    expiry.it_value.tv_nsec = long(at % 1000000000);
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &expiry, nullptr);
#else
    Q_UNUSED(atNs);
#endif
}

bool DeadlineTimer::spinUntilDeadline(qint64 now)
{
    const qint64 wait = m_deadlineNs - now;
    if (wait > kLeadNs || !spinBudget.take(now, wait))
        return false;
    while (nowNs() < m_deadlineNs) {
    }
    return true;
}

void DeadlineTimer::stop()
{
    m_active = false;
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        const itimerspec off {};
        ::timerfd_settime(m_fd, 0, &off, nullptr);
        quint64 expirations = 0;
        // An expiry not yet handled would still wake the notifier.
        while (::read(m_fd, &expirations, sizeof expirations) > 0) {
        }
        return;
    }
#endif
    m_fallback.stop();
}

void DeadlineTimer::armFallback(qint64 now)
{
    const qint64 waitNs = m_deadlineNs - now;
    const qint64 waitMs = waitNs <= 0 ? 0 : (waitNs + 999999) / 1000000;
    m_fallback.start(int(qMin<qint64>(waitMs, std::numeric_limits<int>::max())));
}

void DeadlineTimer::onExpired()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        quint64 expirations = 0;
        while (::read(m_fd, &expirations, sizeof expirations) > 0) {
        }
    }
#endif
    if (!m_active)
        return;
    const qint64 now = nowNs();
    if (now < m_deadlineNs) {
        // Woken early: on purpose (the lead), or a millisecond timer rounded.
        if (m_fd >= 0 && m_precise && spinUntilDeadline(now)) {
            m_active = false;
            emit timeout();
            return;
        }
        if (m_fd >= 0)
            armFd(m_deadlineNs);
        else
            armFallback(now);
        return;
    }
    m_active = false;
    emit timeout();
}
