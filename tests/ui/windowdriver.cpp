/*
 * Puts a QML window on the screen for a test and operates it with synthetic mouse, wheel and key
 * events. Either load(), for the whole application window, or loadView(), for one view, must
 * succeed first, since it sets the m_window that the lookups and window events work on. Items are
 * found by objectName in the visual tree, and a click goes to the centre of the item found.
 * Methods that wait run the event loop until a condition holds or a time limit passes. File
 * dialogs and message boxes are widgets outside the QML scene and are sought among the
 * application's top-level widgets.
 */
#include "windowdriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include "machine.h"
#include "outsideeventguard.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"

WindowDriver::WindowDriver(System *system) : m_system(system) {}

// m_window needs no delete of its own: it is either the view itself or the root object that the
// engine destroys.
WindowDriver::~WindowDriver()
{
    delete m_view;
    delete m_engine;
}

// Has to run before load() or loadView(), because QML resolves its types while it loads.
void WindowDriver::registerTypes()
{
    Startup::registerQmlTypes();
    registerSlotMetaTypes();
}

// Returns false with the reason in *error, which must point to a string.
bool WindowDriver::load(QString *error)
{
    m_engine = new QQmlApplicationEngine;
    QQmlContext *context = m_engine->rootContext();
    context->setContextProperty(QStringLiteral("DEBUG"), false);
    context->setContextProperty(QStringLiteral("system"), m_system);
    context->setContextProperty(QStringLiteral("minWidth"), 1024);
    context->setContextProperty(QStringLiteral("minHeight"), 640);
    // Set after the standard properties, so an extra entry of the same name replaces one, and
    // before the load, so that the first bindings already see it.
    for (const auto &extra : qAsConst(m_extraContext))
        context->setContextProperty(extra.first, extra.second);
    m_engine->load(QUrl(QStringLiteral("qrc:/ui/main.qml")));
    // The engine's load() returns nothing; a failure shows as an empty list of root objects.
    if (m_engine->rootObjects().size() != 1) {
        *error = QStringLiteral("main.qml did not load");
        return false;
    }
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    if (!m_window || !QTest::qWaitForWindowExposed(m_window)) {
        *error = QStringLiteral("the window was not shown");
        return false;
    }
    // A click, drag, wheel or key outside the window fails the test.
    new OutsideEventGuard(m_window);
    // Progress animations a hundred times shorter.
    m_window->setProperty("animationScale", 0.01);
    return true;
}

// Unlike load(), this provides only "system" to the QML; whatever else a view needs from its
// context has to come from m_extraContext.
bool WindowDriver::loadView(const QString &file, QSize size, QString *error)
{
    m_view = new QQuickView;
    m_view->rootContext()->setContextProperty(QStringLiteral("system"), m_system);
    for (const auto &extra : qAsConst(m_extraContext))
        m_view->rootContext()->setContextProperty(extra.first, extra.second);
    // The root item takes the size of the view, so the layout under test follows the size
    // argument.
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(size);
    m_view->setSource(QUrl(QStringLiteral("qrc:/ui/") + file));
    // A qrc address is loaded synchronously, so the status is settled by now.
    if (m_view->status() != QQuickView::Ready) {
        *error = file + QStringLiteral(" did not load");
        qWarning() << m_view->errors();
        return false;
    }
    m_view->show();
    m_window = m_view;
    if (!QTest::qWaitForWindowExposed(m_window)) {
        *error = QStringLiteral("the view was not shown");
        return false;
    }
    new OutsideEventGuard(m_window);
    return true;
}

// With a single view the QML root is an item inside the window; with main.qml it is the window
// itself.
QObject *WindowDriver::root() const
{
    return m_view ? static_cast<QObject *>(m_view->rootObject()) : m_window;
}

// Searches depth first, the root included. An exact name also finds hidden items, which lets
// isShown() examine them; a prefix matches visible items only.
static QQuickItem *findItem(QQuickItem *root, const QString &name, bool prefix)
{
    const QString own = root->objectName();
    if (prefix ? (own.startsWith(name) && root->isVisible()) : own == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name, prefix))
            return found;
    }
    return nullptr;
}

QQuickItem *WindowDriver::item(const QString &name) const
{
    return findItem(m_window->contentItem(), name, false);
}

QQuickItem *WindowDriver::itemWithPrefix(const QString &prefix) const
{
    return findItem(m_window->contentItem(), prefix, true);
}

// Skips a hidden item with everything below it, so a hidden item can't stand in the way of a shown
// one with the same name. The parent itself is not tested.
QQuickItem *WindowDriver::shownChild(QQuickItem *parent, const QString &name)
{
    if (!parent)
        return nullptr;
    // The visual tree: what repeaters and views create is there too.
    const QList<QQuickItem *> children = parent->childItems();
    for (QQuickItem *item : children) {
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            return item;
        if (QQuickItem *found = shownChild(item, name))
            return found;
    }
    return nullptr;
}

QQuickItem *WindowDriver::shownItem(const QString &name) const
{
    return shownChild(m_window->contentItem(), name);
}

// An empty string can mean a missing item as well as an empty text.
QString WindowDriver::text(const QString &name) const
{
    QQuickItem *found = item(name);
    return found ? found->property("text").toString() : QString();
}

// True means that the field was found; if it does not take the focus, the overload records a test
// failure itself.
bool WindowDriver::typeInto(const QString &field, const QString &text)
{
    QQuickItem *found = item(field);
    if (!found)
        return false;
    typeInto(found, text);
    return true;
}

bool WindowDriver::isShown(const QString &name) const
{
    QQuickItem *found = item(name);
    // isVisible() already accounts for hidden ancestors, but opacity() is the item's own: a
    // faded-out parent is not noticed.
    return found && found->isVisible() && found->opacity() > 0;
}

QPoint WindowDriver::centre(QQuickItem *item) const
{
    // Scene coordinates are window coordinates here. The result is rounded: an item of 25 by 11 at
    // the origin gives (13, 6).
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

bool WindowDriver::click(const QString &name)
{
    QQuickItem *found = item(name);
    if (!found)
        return false;
    click(found);
    return true;
}

void WindowDriver::click(QQuickItem *item)
{
    // The window has laid out what changed before the pointer acts on it.
    // A frame the render thread is drawing now was laid out before the
    // change, so its swap proves nothing (with the cores to spare, it comes
    // before the layout, and the click lands where a moved item was). Items
    // are laid out on this thread just before each synchronisation with the
    // render thread: the next one follows the change.
    QSignalSpy synced(m_window, &QQuickWindow::afterSynchronizing);
    // Asks for a frame, since an idle window may draw none and the wait would then last its full
    // second. After that second the click is made anyway.
    m_window->update();
    synced.wait(1000);
    // The centre is computed only now, after the wait, so it follows an item that the new layout
    // has moved.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(item));
}

// Polls for the item, because delegates may appear only after the model has changed. Returns false
// if none is shown within ms.
bool WindowDriver::clickShown(const QString &name, int ms)
{
    QQuickItem *found = nullptr;
    if (!QTest::qWaitFor([&] { return (found = shownItem(name)) != nullptr; }, ms))
        return false;
    click(found);
    return true;
}

// Clicks at once, without the wait for a new layout that click() makes.
void WindowDriver::clickAt(QPoint at)
{
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
}

QPoint WindowDriver::titlePoint(QQuickItem *machineWidget) const
{
    // The offset counts from the widget's top left corner: for an unscaled widget at (200, 100)
    // the point is (240, 106).
    return machineWidget->mapToScene(QPointF(40, 6)).toPoint();
}

void WindowDriver::clickTitle(QQuickItem *machineWidget)
{
    clickAt(titlePoint(machineWidget));
}

// Sent directly rather than queued, so the window has handled the event when this returns.
void WindowDriver::wheelAt(QPointF at, QPoint angleDelta, QPoint pixelDelta)
{
    QWheelEvent wheel(at, m_window->mapToGlobal(at.toPoint()), pixelDelta, angleDelta, Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(m_window, &wheel);
}

void WindowDriver::drag(QQuickItem *item, QPoint offset)
{
    // Taken once before the press: the item may follow the pointer, and its centre would then no
    // longer be the starting point.
    const QPoint grab = centre(item);
    pressAndMove(grab, offset);
    release(grab + offset);
}

// Leaves the button down, so that a test can look at the state in mid-drag; release() has to
// follow.
void WindowDriver::pressAndMove(QPoint grab, QPoint offset)
{
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, grab);
    const int steps = 12;
    // Moves in small steps, as a hand would: an offset of 120 passes 10, 20 and so on up to 120.
    // Multiplying before dividing keeps short drags exact, since QPoint rounds: for 5, step 6
    // gives 3, whereas 5 / 12 would round to 0 first.
    for (int step = 1; step <= steps; ++step)
        QTest::mouseMove(m_window, grab + offset * step / steps, 10);
}

void WindowDriver::release(QPoint at)
{
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at, 10);
}

// A closed dialog may still exist as a hidden widget, so only a visible one counts. Null if there
// is none.
QFileDialog *WindowDriver::shownFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QMessageBox *WindowDriver::shownQuestion()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// True says that Return was sent, not that the dialog accepted the path.
bool WindowDriver::chooseFile(QFileDialog *dialog, const QString &path, Entry entry)
{
    // This is the name Qt gives the edit field in its own dialog.
    auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!nameEdit)
        return false;
    // Typing sends a key event for each character, so the dialog reacts as it does to a user;
    // setText() puts the whole path in at once.
    if (entry == Entry::Typed) {
        nameEdit->clear();
        QTest::keyClicks(nameEdit, path);
    } else {
        nameEdit->setText(path);
    }
    // The dialog's completer may have opened its list meanwhile (a loaded
    // machine): Enter would then go to the list, not to the dialog.
    if (nameEdit->completer() && nameEdit->completer()->popup()->isVisible())
        nameEdit->completer()->popup()->hide();
    QTest::keyClick(nameEdit, Qt::Key_Return);
    return true;
}

bool WindowDriver::isPanelOpen(const QString &name) const
{
    QQuickItem *panel = item(name);
    // The comparison is practically exact, so a panel still on its way to x = 100 is not open yet,
    // and one that has begun to move away no longer is.
    return panel && panel->isVisible() && qFuzzyCompare(panel->x(), 100.0);
}

QQuickItem *WindowDriver::waitShown(const QString &name, int ms) const
{
    QQuickItem *found = nullptr;
    // The prefix lookup is used because it passes over hidden items; the comparison then rejects
    // longer names, such as undoStep10 for undoStep1.
    if (!QTest::qWaitFor([&] { return (found = itemWithPrefix(name)) && found->objectName() == name; }, ms))
        return nullptr;
    return found;
}

void WindowDriver::typeInto(QQuickItem *field, const QString &text)
{
    click(field);
    // Keys go to the focused item: typing anywhere else would be lost.
    const auto focused = [&] {
        // The focus may be on an input inside the field, so its ancestors are searched too.
        for (QQuickItem *it = m_window->activeFocusItem(); it; it = it->parentItem()) {
            if (it == field)
                return true;
        }
        return false;
    };
    // qFail() records the failure but does not leave the function, hence the return.
    if (!QTest::qWaitFor(focused, 5000)) {
        QTest::qFail(qPrintable(QStringLiteral("%1 did not take the keyboard focus").arg(field->objectName())),
                     __FILE__, __LINE__);
        return;
    }
    // Selects the old text, so that the first character typed replaces it.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    // Characters go out as Latin-1, so the text has to stay within that set.
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
    QTest::keyClick(m_window, Qt::Key_Return);
}

// Brings up one settings tab of the given machine in steps, each with its own time limit; false
// means that one of them was not reached.
bool WindowDriver::openSettings(Machine *machine, const QString &tab)
{
    if (!QTest::qWaitFor([&] { return !root()->property("progressRunning").toBool(); }, 30000))
        return false;
    // The title is clicked only when another machine, or none, is current.
    if (m_system->currentMachine() != machine) {
        QQuickItem *widget = waitShown(QStringLiteral("machineWidget_") + machine->name());
        if (!widget)
            return false;
        clickTitle(widget);
        if (!QTest::qWaitFor([&] { return isShown(QStringLiteral("settingsTab")); }, 5000))
            return false;
    }
    QQuickItem *button = waitShown(QStringLiteral("panelTab_") + tab);
    if (!button)
        return false;
    click(button);
    // Success is read from the button's checked state, not from the click having been sent.
    return QTest::qWaitFor([&] { return button->property("checked").toBool(); }, 5000);
}

bool WindowDriver::activate()
{
    // The window system may ignore a request for the focus, so it is repeated: five attempts of up
    // to 5 seconds, 25 seconds at worst.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_window->raise();
        m_window->requestActivate();
        if (QTest::qWaitForWindowActive(m_window, 5000))
            return true;
    }
    return false;
}
