#include "displaypacer.h"

#include <QCoreApplication>
#include <QThread>

DisplayPacer::DisplayPacer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DisplayPacer::tick);
}

void DisplayPacer::post(QObject *target, void (*notify)(QObject *))
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        notify(target);
        return;
    }
    static QPointer<DisplayPacer> pacer;
    if (!pacer)
        pacer = new DisplayPacer(app);
    // A target deleted since its post may have left its address to this one.
    const auto pending = pacer->m_pending.constFind(target);
    if (pending != pacer->m_pending.cend() && pending->target)
        return;
    pacer->m_pending.insert(target, Entry{target, notify});
    if (!pacer->m_timer.isActive())
        pacer->m_timer.start();
}

void DisplayPacer::tick()
{
    // A notification may post again (a view writing back): that waits for
    // the next tick.
    m_running.swap(m_pending);
    for (const Entry &entry : qAsConst(m_running)) {
        if (entry.target)
            entry.notify(entry.target);
    }
    // Emptied with room for as many: it takes the next tick's posts, which
    // are about as many, without growing its table step by step.
    const int ran = m_running.size();
    m_running.clear();
    m_running.reserve(ran);
    if (m_pending.isEmpty())
        m_timer.stop();
}
