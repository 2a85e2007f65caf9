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
    // posted meanwhile, and not at all if the target is gone by then.
    // `posted` is the target's own mark that a call waits: set here, and
    // cleared just before the call (or when the clock itself goes), so a
    // post costs no lookup. Without an application object, or from another
    // thread, it is called at once.
    static void post(QObject *target, void (*notify)(QObject *), bool *posted);

private:
    explicit DisplayPacer(QObject *parent);
    ~DisplayPacer() override;
    void tick();

    struct Entry
    {
        QPointer<QObject> target;
        void (*notify)(QObject *);
        bool *posted;
    };
    // Both keep their room from tick to tick: a tick is about as many posts
    // as the last one.
    std::vector<Entry> m_pending;
    std::vector<Entry> m_spare;
    QTimer m_timer;
};
