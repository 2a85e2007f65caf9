#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QString>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class System;

// Loads the main window as the application does, with `system` as the
// model, and drives it with real mouse events on items found by objectName.
class WindowDriver
{
public:
    explicit WindowDriver(System *system);
    ~WindowDriver();
    WindowDriver(const WindowDriver &) = delete;
    WindowDriver &operator=(const WindowDriver &) = delete;

    // False (with the reason in `error`) when the window did not come up.
    bool load(QString *error);
    // Another context property for the window, set before load().
    void setContextProperty(const QString &name, QObject *object) { m_extraContext.append({ name, object }); }

    QQuickWindow *window() const { return m_window; }
    QObject *root() const;
    // The first item of that objectName in the visual tree (views, repeaters
    // and panels included), or nullptr.
    QQuickItem *item(const QString &name) const;
    // The first visible item whose objectName starts with `prefix`.
    QQuickItem *itemWithPrefix(const QString &prefix) const;
    bool isShown(const QString &name) const;
    QPoint centre(QQuickItem *item) const;
    // A click at the item's centre; false when there is no such item.
    bool click(const QString &name);
    void click(QQuickItem *item);
    // Presses on `item`, moves the pointer by `offset` in small steps and releases.
    void drag(QQuickItem *item, QPoint offset);
    bool isPanelOpen(const QString &name) const;

private:
    System *m_system;
    QList<QPair<QString, QObject *>> m_extraContext;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
};
