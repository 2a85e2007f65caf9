#pragma once

#include <QObject>
#include <QTime>
#include <QTimer>

class QSocketNotifier;

// A single-shot timer for an absolute time on the monotonic clock, with
// sub-millisecond resolution, that never fires early. On Linux a timerfd
// (CLOCK_MONOTONIC, absolute expiry) watched by a QSocketNotifier, armed a
// little before the deadline and finished by a short, budgeted busy wait so
// the wake-up's latency does not make it late; elsewhere,
// or when no timerfd can be made, a precise QTimer re-armed until the time
// has come (millisecond steps, so it fires up to about a millisecond late).
class DeadlineTimer : public QObject
{
    Q_OBJECT
public:
    explicit DeadlineTimer(QObject *parent = nullptr);
    ~DeadlineTimer() override;

    // Now on the clock deadlines are given in, in nanoseconds.
    static qint64 nowNs();

    // The local time of day, as QTime::currentTime() gives it, for what is
    // stamped many times a second (every device's heartbeats). The C
    // library checks its time zone file on each local time it works out;
    // here the offset from UTC is worked out once a minute per thread, so
    // a change of zone or of daylight saving time shows within a minute.
    static QTime timeOfDay();
    // The time of day `offsetS` seconds from UTC at `utcMs` (since the epoch).
    static QTime timeOfDayAt(qint64 utcMs, int offsetS);

    // Fires timeout() once, at `deadlineNs` or as soon after it as the event
    // loop allows; a deadline already passed fires on the next loop turn.
    // Replaces an earlier deadline. A deadline that is not `precise` (a
    // heartbeat, a check for silence) takes the wake-up's latency: no early
    // wake-up and no busy wait are spent on it.
    void startAt(qint64 deadlineNs, bool precise = true);
    void stop();
    bool isActive() const { return m_active; }
    qint64 deadlineNs() const { return m_deadlineNs; }
    // Whether the sub-millisecond timer is in use (not the fallback).
    bool isFine() const { return m_fd >= 0; }

signals:
    void timeout();

private:
    void onExpired();
    void armFallback(qint64 nowNs);
    void armFd(qint64 atNs);
    // Waits out the last moments before the deadline when they are short and
    // the thread's budget for such waits allows; false when it did not.
    bool spinUntilDeadline(qint64 nowNs);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_fallback;
    qint64 m_deadlineNs = 0;
    bool m_active = false;
    bool m_precise = true;
};
