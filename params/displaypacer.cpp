#include "displaypacer.h"

#include <QCoreApplication>
#include <QThread>

QPointer<DisplayPacer> DisplayPacer::s_pacer;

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
    if (!s_pacer)
        s_pacer = new DisplayPacer(app);
    *posted = true;
    s_pacer->m_pending.push_back(Entry{target, notify, posted});
    if (!s_pacer->m_timer.isActive())
        s_pacer->m_timer.start();
}

void DisplayPacer::cancel(QObject *target, bool *posted)
{
    if (!*posted)
        return;
    *posted = false;
    if (s_pacer)
        s_pacer->drop(target);
}

void DisplayPacer::drop(QObject *target)
{
    // Only a target deleted while it waits comes here, so a scan is fine.
    for (Entry &entry : m_pending) {
        if (entry.target == target)
            entry.target = nullptr;
    }
    for (std::vector<Entry> *running : m_running) {
        for (Entry &entry : *running) {
            if (entry.target == target)
                entry.target = nullptr;
        }
    }
}

void DisplayPacer::tick()
{
    // A notification may post again (a view writing back): that waits for
    // the next tick. The list run here is this call's own, so even a nested
    // tick cannot change it under the loop.
    std::vector<Entry> running;
    running.swap(m_spare);
    running.swap(m_pending);
    m_running.push_back(&running);
    // By index: a notification may delete a later target, which drops it here.
    for (size_t i = 0; i < running.size(); ++i) {
        const Entry entry = running[i];
        if (!entry.target)
            continue;
        *entry.posted = false;
        entry.notify(entry.target);
    }
    m_running.pop_back();
    running.clear();
    m_spare.swap(running);
    if (m_pending.empty())
        m_timer.stop();
}
