#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

// Announces the changes of fast-moving values (meters, limiter activity) to
// the views together, on one clock at the rate a device reports them. Each
// device reports on its own phase, so without it a window of many machines
// would draw a frame for nearly every value that arrives; with it, the scene
// changes once per tick. The value itself is always the latest: only the
// notification waits, at most one interval.
class DisplayPacer : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 50;

    // Calls `notify(target)` on the next tick, once however often it is
    // posted meanwhile. `posted` is the target's own mark that a call
    // waits: set here, and cleared just before the call (or when the clock
    // itself goes), so a post costs no lookup. Without an application
    // object, or from another thread, it is called at once.
    static void post(QObject *target, void (*notify)(QObject *), bool *posted);
    // A target that goes while its mark is set calls this from its
    // destructor: the waiting call is dropped. The target is not watched
    // otherwise (a guard per post made and freed thousands of guards a tick).
    static void cancel(QObject *target, bool *posted);

private:
    explicit DisplayPacer(QObject *parent);
    ~DisplayPacer() override;
    void tick();
    void drop(QObject *target);

    struct Entry
    {
        QObject *target;
        void (*notify)(QObject *);
        bool *posted;
    };
    // Both keep their room from tick to tick: a tick is about as many posts
    // as the last one.
    std::vector<Entry> m_pending;
    std::vector<Entry> m_spare;
    // The lists the ticks under way run through (a notification may run a
    // nested loop), so that a target a notification deletes is dropped
    // from them too.
    std::vector<std::vector<Entry> *> m_running;
    QTimer m_timer;

    static QPointer<DisplayPacer> s_pacer;
};
