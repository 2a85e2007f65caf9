#pragma once

#include <QAbstractEventDispatcher>
#include <QHash>

#include <atomic>
#include <vector>

// The event loop of a connections' thread, on Linux's epoll. Qt's own
// dispatchers ask the system about every watched descriptor on every turn
// of the loop (poll), and a thread that holds dozens of connections, each
// with its socket and its pacing timer, wakes for nearly every frame read:
// that scan was the largest cost of a show's meters. epoll reports the
// ready descriptors only. Timers are kept in a plain list (a connections'
// thread has few, if any: the pacing uses its own timer descriptors).
// Elsewhere, or when epoll is not to be had, isValid() is false and the
// thread keeps Qt's dispatcher.
class EpollDispatcher : public QAbstractEventDispatcher
{
    Q_OBJECT
public:
    explicit EpollDispatcher(QObject *parent = nullptr);
    ~EpollDispatcher() override;

    bool isValid() const { return m_epoll >= 0 && m_wake >= 0; }

    // After a turn that read from sockets, the next wait first sleeps this
    // long on everything but the sockets: posted events, wake-ups, timers
    // and timer descriptors end it at once, while what the sockets bring
    // meanwhile is read together in the turn after it. A thread that holds
    // dozens of streaming connections then wakes a few hundred times a
    // second instead of once per frame; an idle thread still answers the
    // first arrival at once. 0 (the default) never sleeps so.
    void setReadCoalescingMs(int ms) { m_coalesceMs = qMax(0, ms); }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    bool hasPendingEvents() override;

    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;

    void registerTimer(int timerId, int interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;
    void flush() override {}

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        QSocketNotifier *exception = nullptr;
        bool socket = false; // a socket's reads may wait out the coalescing sleep
    };
    struct Timer
    {
        int id;
        int intervalMs;
        Qt::TimerType type;
        QObject *object;
        qint64 dueNs;
    };

    void updateWatch(int fd, bool existed);
    // Milliseconds until the next timer is due (0 if one is), -1 for none.
    int msToNextTimer() const;
    bool fireTimers();
    void activate(int fd, quint32 events);

    int m_epoll = -1;
    int m_wake = -1; // an eventfd: wakeUp() from any thread
    int m_urgent = -1; // an epoll of all but the sockets, for the coalescing sleep
    int m_coalesceMs = 0;
    bool m_lastTurnRead = false;
    std::atomic<bool> m_interrupted { false };
    QHash<int, Watch> m_watches;
    std::vector<Timer> m_timers;
};
