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
    std::atomic<bool> m_interrupted { false };
    QHash<int, Watch> m_watches;
    std::vector<Timer> m_timers;
};
