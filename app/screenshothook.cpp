#include "screenshothook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

void ScreenshotHook::installIfRequested(QQmlApplicationEngine *engine)
{
    const QString path = qEnvironmentVariable("VOSSA_CARDELA_SCREENSHOT");
    if (path.isEmpty())
        return;
    const QList<QObject *> roots = engine->rootObjects();
    QQuickWindow *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window) {
        qWarning() << "screenshot requested but no main window was loaded";
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        return;
    }
    new ScreenshotHook(window, path);
}

ScreenshotHook::ScreenshotHook(QQuickWindow *window, const QString &path)
    : QObject(window)
    , m_window(window)
    , m_path(path)
{
    connect(window, &QQuickWindow::frameSwapped, this, &ScreenshotHook::onFrameSwapped);
}

void ScreenshotHook::onFrameSwapped()
{
    if (m_done)
        return;
    m_done = true;
    qInfo() << "first frame at" << QDateTime::currentMSecsSinceEpoch();
    // Let the frame settle, then grab outside the render pass.
    QTimer::singleShot(50, this, [this] {
        const QImage image = m_window->grabWindow();
        const bool saved = image.save(m_path, "PNG");
        qInfo() << "screenshot saved to" << m_path << saved;
        m_window->close();
        QCoreApplication::exit(saved ? 0 : 1);
    });
}
