#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

class QFileDialog;
class QMessageBox;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickView;
class QQuickWindow;
class Machine;
class System;

// In a window test's initTestCase: skips the test without an X display (a
// deliberate skip: ./test provides one) and registers the QML and record
// types as the application does at start-up.
#define CARDELA_PREPARE_WINDOW_TEST()                                                                        \
    do {                                                                                                     \
        if (qEnvironmentVariableIsEmpty("DISPLAY"))                                                          \
            QSKIP("the main window needs an X display (./test provides one)");                               \
        WindowDriver::registerTypes();                                                                       \
    } while (false)

// Loads the main window as the application does (or one view of it), with
// `system` as the model, and drives it with real mouse and key events on
// items found by objectName. Every window test drives its window through it:
// a mouse, wheel or key event outside the window fails the test
// (OutsideEventGuard).
class WindowDriver
{
public:
    explicit WindowDriver(System *system);
    ~WindowDriver();
    WindowDriver(const WindowDriver &) = delete;
    WindowDriver &operator=(const WindowDriver &) = delete;

    // The QML types and the record types, registered as the application does.
    static void registerTypes();

    // False (with the reason in `error`) when the window did not come up.
    bool load(QString *error);
    // One view file of the window ("SnapshotsView.qml") alone, at that size.
    bool loadView(const QString &file, QSize size, QString *error);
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
    // The text property of the item of that name (empty without one).
    QString text(const QString &name) const;
    // Clicks the field of that name, selects its text, types `text` and
    // presses Return; false when there is no such field.
    bool typeInto(const QString &field, const QString &text);
    QPoint centre(QQuickItem *item) const;
    // A click at the item's centre; false when there is no such item.
    bool click(const QString &name);
    void click(QQuickItem *item);
    // A click on the visible item of that name once it shows; false when it did not.
    bool clickShown(const QString &name, int ms = 5000);
    // A click at a point of the window (the workspace's empty floor, say).
    void clickAt(QPoint at);
    // A click on the title row of a machine's widget, which selects it (the
    // module cells below it react to clicks of their own).
    void clickTitle(QQuickItem *machineWidget);
    QPoint titlePoint(QQuickItem *machineWidget) const;
    // A wheel turn at a point of the window (a notch: an angle of 120).
    void wheelAt(QPointF at, QPoint angleDelta, QPoint pixelDelta = QPoint());
    // Presses on `item`, moves the pointer by `offset` in small steps and releases.
    void drag(QQuickItem *item, QPoint offset);
    // The same in two steps, for a look at what shows before the release.
    void pressAndMove(QPoint grab, QPoint offset);
    void release(QPoint at);

    // The file dialog or the message box the window shows, or nullptr.
    static QFileDialog *shownFileDialog();
    static QMessageBox *shownQuestion();
    // The path typed (or pasted, where the completer would take keys) into
    // the dialog's name field and Enter pressed, as a user does; false when
    // the dialog has no name field.
    enum class Entry { Typed, Pasted };
    static bool chooseFile(QFileDialog *dialog, const QString &path, Entry entry = Entry::Typed);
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
    QQuickView *m_view = nullptr;
    QQuickWindow *m_window = nullptr;
};
