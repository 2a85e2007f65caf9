/*
 * Saves one picture of the main window and ends the program with an exit code that tells whether
 * this worked. The hook attaches itself to the window and waits for the first frame; when orphans
 * are asked for, a timer repeats the check until they are ready or the time is up. check sets
 * m_done before it schedules the save, so a later call cannot schedule a second one.
 */
#include "screenshothook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include "machine.h"
#include "system.h"

namespace {
constexpr int OrphansWaitLimitMs = 60000;
// Orphans connect and refresh one after another: look again this often.
constexpr int OrphansPollMs = 100;
// Let the last frame settle before grabbing outside the render pass.
constexpr int SettleMs = 50;
} // namespace

void ScreenshotHook::installIfRequested(QQmlApplicationEngine *engine, System *system, const QString &path,
                                        int orphans)
{
    if (path.isEmpty())
        return;
    const QList<QObject *> roots = engine->rootObjects();
    QQuickWindow *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window) {
        qWarning() << "screenshot requested but no main window was loaded";
        // main calls this before its event loop runs, when exit would have no effect yet; the zero
        // timer delays it until the loop has started.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        return;
    }
    // The window becomes the parent and deletes the hook.
    new ScreenshotHook(window, path, system, orphans);
}

ScreenshotHook::ScreenshotHook(QQuickWindow *window, const QString &path, System *system, int orphans)
    : QObject(window)
    , m_window(window)
    , m_path(path)
    , m_system(system)
    , m_orphans(orphans)
{
    // The wait limit counts from here, not from the first frame.
    m_waiting.start();
    connect(window, &QQuickWindow::frameSwapped, this, &ScreenshotHook::onFrameSwapped);
    if (m_orphans > 0) {
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, &ScreenshotHook::check);
        m_poll->start(OrphansPollMs);
    }
}

void ScreenshotHook::onFrameSwapped()
{
    if (m_framed)
        return;
    m_framed = true;
    qInfo() << "first frame at" << QDateTime::currentMSecsSinceEpoch();
    check();
}

bool ScreenshotHook::orphansReady() const
{
    if (m_orphans <= 0)
        return true;
    // N is a minimum: with 3 asked for and 4 present, the loop below wants all 4 connected and
    // refreshed.
    if (m_system->orphanMap().size() < m_orphans || !m_system->machinesRefreshed())
        return false;
    // machinesRefreshed is only renewed when a refresh ends: an orphan that
    // has just connected may still be reading its settings.
    for (const Machine *orphan : m_system->orphanMap()) {
        if (orphan->connectionStatus() != Machine::Connected || !orphan->isRefreshed())
            return false;
    }
    return true;
}

void ScreenshotHook::check()
{
    // Without a first frame nothing is saved, even after the time limit.
    if (m_done || !m_framed)
        return;
    if (!orphansReady()) {
        if (m_waiting.elapsed() < OrphansWaitLimitMs)
            return;
        qWarning() << "screenshot: waited" << OrphansWaitLimitMs / 1000 << "s for" << m_orphans
                   << "refreshed orphans, saving anyway with" << m_system->orphanMap().size() << "orphans,"
                   << "machinesRefreshed" << m_system->machinesRefreshed();
    }
    m_done = true;
    if (m_poll)
        m_poll->stop();
    QTimer::singleShot(SettleMs, this, &ScreenshotHook::save);
}

void ScreenshotHook::save()
{
    const QImage image = m_window->grabWindow();
    // The format is given by name, so the suffix of the path does not matter.
    const bool saved = image.save(m_path, "PNG");
    qInfo() << "screenshot saved to" << m_path << saved;
    m_window->close();
    // app.exec in main returns this code, which becomes the exit code of the process.
    QCoreApplication::exit(saved ? 0 : 1);
}
