#include "displaypacer.h"

#include <QCoreApplication>
#include <QThread>

DisplayPacer::DisplayPacer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DisplayPacer::tick);
}

DisplayPacer::~DisplayPacer()
{
    // A clock made later takes the posts of those still waiting.
    for (const Entry &entry : m_pending) {
        if (entry.target)
            *entry.posted = false;
    }
}

void DisplayPacer::post(QObject *target, void (*notify)(QObject *), bool *posted)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        notify(target);
        return;
    }
    if (*posted)
        return;
    static QPointer<DisplayPacer> pacer;
    if (!pacer)
        pacer = new DisplayPacer(app);
    *posted = true;
    pacer->m_pending.push_back(Entry{target, notify, posted});
    if (!pacer->m_timer.isActive())
        pacer->m_timer.start();
}

void DisplayPacer::tick()
{
    // A notification may post again (a view writing back): that waits for
    // the next tick. The list run here is this call's own, so even a nested
    // tick cannot change it under the loop.
    std::vector<Entry> running;
    running.swap(m_spare);
    running.swap(m_pending);
    for (const Entry &entry : running) {
        // A target deleted since its post is skipped, and its mark with it;
        // one made at its address since has a mark of its own.
        if (QObject *target = entry.target.data()) {
            *entry.posted = false;
            entry.notify(target);
        }
    }
    running.clear();
    m_spare.swap(running);
    if (m_pending.empty())
        m_timer.stop();
}
