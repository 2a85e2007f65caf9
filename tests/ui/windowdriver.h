#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QString>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class Machine;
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
    // Makes the window the active one, as shortcuts need: asked again while
    // another test's window on the same display takes the focus meanwhile.
    bool activate();
    QObject *root() const;
    // The first item of that objectName in the visual tree (views, repeaters
    // and panels included), or nullptr.
    QQuickItem *item(const QString &name) const;
    // The first visible item whose objectName starts with `prefix`.
    QQuickItem *itemWithPrefix(const QString &prefix) const;
    // The first item of that objectName below `parent` on a path of visible
    // items (of two views of one kind, the one shown), or nullptr.
    static QQuickItem *shownChild(QQuickItem *parent, const QString &name);
    QQuickItem *shownItem(const QString &name) const;
    bool isShown(const QString &name) const;
    QPoint centre(QQuickItem *item) const;
    // A click at the item's centre; false when there is no such item.
    bool click(const QString &name);
    void click(QQuickItem *item);
    // Presses on `item`, moves the pointer by `offset` in small steps and releases.
    void drag(QQuickItem *item, QPoint offset);
    bool isPanelOpen(const QString &name) const;

    // The visible item of exactly that objectName once it shows (within
    // `ms`), or nullptr.
    QQuickItem *waitShown(const QString &name, int ms = 5000) const;
    // Clicks the field, selects its text, types `text` and presses Return.
    void typeInto(QQuickItem *field, const QString &text);
    // Selects the machine with a click on its widget in the workspace and
    // shows the settings tab labelled `tab`; false when either did not show.
    bool openSettings(Machine *machine, const QString &tab);

private:
    System *m_system;
    QList<QPair<QString, QObject *>> m_extraContext;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
};
