#pragma once

#include <QObject>
#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;

// Used by "./run --screenshot FILE" and the start-up benchmark: when the
// environment names a file in VOSSA_CARDELA_SCREENSHOT, the main window is
// saved to it once it has drawn its first frame, and the application quits.
class ScreenshotHook : public QObject
{
    Q_OBJECT
public:
    static void installIfRequested(QQmlApplicationEngine *engine);

private:
    ScreenshotHook(QQuickWindow *window, const QString &path);
    void onFrameSwapped();

    QQuickWindow *m_window;
    QString m_path;
    bool m_done = false;
};
