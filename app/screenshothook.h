#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;
class QTimer;
class System;

// Used by "./run --screenshot FILE" and the start-up benchmark: given a file
// (--screenshot FILE, see CommandLine), the main window is saved to it once it
// has drawn its first frame, and the application quits. Given N orphans
// (--screenshot-wait-devices N) it also waits until the system shows at
// least N orphans, all refreshed, so the picture shows the devices found;
// after 60 s it saves what is there and logs a warning.
class ScreenshotHook : public QObject
{
    Q_OBJECT
public:
    // Nothing happens when `path` is empty.
    static void installIfRequested(QQmlApplicationEngine *engine, System *system, const QString &path, int orphans);

private:
    ScreenshotHook(QQuickWindow *window, const QString &path, System *system, int orphans);
    void onFrameSwapped();
    void check();
    bool orphansReady() const;
    void save();

    QQuickWindow *m_window;
    QString m_path;
    System *m_system;
    int m_orphans;
    QTimer *m_poll = nullptr;
    QElapsedTimer m_waiting;
    bool m_framed = false;
    bool m_done = false;
};
