// The main window loaded as the application loads it, driven with real mouse
// events: the command column and its questions, the side panels, the
// workspace (drag, grid, selection) and the session dialogs' handlers.

#include "group.h"
#include "jsonfile.h"
#include "machine.h"
#include "stringparaminterface.h"
#include "privatenetwork.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "tinyfs.h"
#include "windowdriver.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// QML warnings about the views, collected while a test runs.
QStringList qmlWarnings;
// The handler that was installed before collectQmlWarnings took over. It is set once in
// initTestCase and called for each message without a null check, so the collector must not be
// installed without storing it here.
QtMessageHandler previousHandler = nullptr;

// Gathers the warnings that cleanup() checks after each test, so a binding error in a view fails
// the test during which it was reported, even when the test's own checks pass.
void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The path in the text is what ties a warning to the views. Warnings from Qt or from C++ code
    // that do not name a file under qrc:/ui/ are left out and fail nothing.
    if (type == QtWarningMsg && message.contains(QLatin1String("qrc:/ui/")))
        qmlWarnings.append(message);
    // Collected messages are passed on too, so they still appear in the test log at the moment
    // they happen.
    previousHandler(type, context, message);
}
} // namespace

// Drives one window per test function: init() builds a new System and loads the window on it,
// cleanup() takes both down and then fails the test if the views logged warnings. No session,
// selection or panel state is carried from one test to the next in these members. A check that
// fails inside a helper such as openPanel() returns from that helper alone, and the test that
// called it runs on.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void orphanBadgeCountsOrphans();
    void addVirtualMachineFromPanel();
    void dropPoint_data();
    void dropPoint();
    void dragClampsAndSnaps_data();
    void dragClampsAndSnaps();
    void selectAndDeleteWithConfirmation();
    void muteAllAsksOnlyInMonitoring();
    void machinesOutOfSightFollowNothing();
    void modeSelectorAsksAroundMonitoring();
    void retrieveWithNetworkDisabledOnlyFlashes();
    void preferencesPanel();
    void groupNameKeepsWhatDevicesStore();
    void sessionSavedThroughDialogHandler();
    void failedSaveFromCloseQuestionKeepsWindow();
    void waitingSaveFromCloseQuestionKeepsWindowClosable();
    void machineWidgetMasks_data();
    void machineWidgetMasks();

private:
    void openPanel(const char *button, const char *panel);
    void enterMonitoring();
    Machine *addVirtualMachine();

    // The window driver is given a plain pointer to this system, so the system has to outlive it.
    // The order of these two members gives that on destruction as well, and cleanup() keeps to the
    // same order.
    std::unique_ptr<System> system;
    std::unique_ptr<WindowDriver> ui;
};

void TestMainWindow::initTestCase()
{
    // The system behind the window starts discovery.
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    CARDELA_PREPARE_WINDOW_TEST();
    // Installed once for the whole run; init() empties the list between tests.
    previousHandler = qInstallMessageHandler(collectQmlWarnings);
}

void TestMainWindow::init()
{
    // Cleared before the system and the window are built, so that warnings logged while the window
    // loads count against the test that follows.
    qmlWarnings.clear();
    system = std::make_unique<System>();
    ui = std::make_unique<WindowDriver>(system.get());
    QString error;
    // When a check in init() fails, QtTest does not run the test function, so the tests can take a
    // loaded window for granted.
    QVERIFY2(ui->load(&error), qPrintable(error));
}

void TestMainWindow::cleanup()
{
    // The window goes first, since it works on the system. The warnings are checked after both are
    // gone, which means that a binding that complains during teardown fails the test too.
    ui.reset();
    system.reset();
    // The views work with an empty session, no groups and no selection.
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join(QLatin1Char('\n'))));
}

// Clicks a button of the command column and waits until its panel reports itself open. QTRY_VERIFY
// keeps the event loop running while it waits, which the views need to make progress.
void TestMainWindow::openPanel(const char *button, const char *panel)
{
    QVERIFY(ui->click(QLatin1String(button)));
    QTRY_VERIFY(ui->isPanelOpen(QLatin1String(panel)));
}

Machine *TestMainWindow::addVirtualMachine()
{
    system->actionAddVirtualMachine();
    // last() is the entry with the highest key, not the latest one inserted. It is the new machine
    // as long as virtual machines get keys above those already in the map, which tests that add
    // two machines depend on.
    return system->machineMap().last();
}

// Takes the window from another view into monitoring (view 2) through the session panel and its
// question. It must not be called while monitoring already, because it checks that the view is not
// 2 before answering. On return the session panel is closed, so a test that needs it opens it
// again.
void TestMainWindow::enterMonitoring()
{
    openPanel("sessionButton", "sessionTab");
    QVERIFY(ui->click(QStringLiteral("mode2")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("monitoringQuestion")));
    // Choosing the mode may only raise the question; the view has to wait for the answer.
    QVERIFY(system->workspaceViewId() != 2);
    // The confirmations share the object names confirmYes and confirmNo, so the button is looked
    // up inside its own question and not in the whole window.
    QQuickItem *yes = ui->item(QStringLiteral("monitoringQuestion"))->findChild<QQuickItem *>(QStringLiteral("confirmYes"));
    QVERIFY(yes);
    ui->click(yes);
    QTRY_COMPARE(system->workspaceViewId(), 2);
    QTRY_VERIFY(!ui->isPanelOpen(QStringLiteral("sessionTab")));
}

void TestMainWindow::orphanBadgeCountsOrphans()
{
    QQuickItem *badge = ui->item(QStringLiteral("orphanBadge"));
    QVERIFY(badge);
    // A new system knows no devices, so the badge has to start hidden. Otherwise the wait further
    // down would prove nothing.
    QVERIFY(!badge->isVisible());

    // Three devices announce themselves.
    for (int handle : { 0x0101, 0x0202, 0x0303 })
        system->onComMessage(ComMessage(handle, ComMessage::Write, "model_name", "ArcoL"));
    // Three different handles make three orphans, so the text has to read 3.
    QTRY_VERIFY(badge->isVisible());
    QCOMPARE(ui->item(QStringLiteral("orphanBadgeText"))->property("text").toString(), QStringLiteral("3"));
    // It pulses between 1 and 0.6.
    double lowest = 1;
    // The extremes start swapped, lowest at 1 and highest at 0, so that the first sample replaces
    // both.
    double highest = 0;
    QElapsedTimer pulse;
    pulse.start();
    // Samples the opacity about every 20 ms for 2.1 seconds, roughly a hundred readings, instead
    // of waiting for exact end values that a sample could miss.
    while (pulse.elapsed() < 2100) {
        const double opacity = badge->opacity();
        lowest = qMin(lowest, opacity);
        highest = qMax(highest, opacity);
        QTest::qWait(20);
    }
    // The lowest sample must come within 0.05 of 0.6 and the highest within 0.05 of 1. Going
    // beyond either end fails too, so a badge that fades out completely is caught as well as one
    // that does not pulse.
    QVERIFY2(lowest >= 0.6 && lowest < 0.65 && highest > 0.95 && highest <= 1.0,
             qPrintable(QStringLiteral("%1 to %2").arg(lowest).arg(highest)));

    openPanel("addMachineButton", "networkTab");
    QQuickItem *list = ui->item(QStringLiteral("orphanList"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 3);
}

void TestMainWindow::addVirtualMachineFromPanel()
{
    openPanel("addMachineButton", "networkTab");
    QVERIFY(ui->click(QStringLiteral("newMachineWidget")));

    // The map was empty before the click, so first() below is the machine the panel just added.
    QTRY_COMPARE(system->machineMap().size(), 1);
    Machine *machine = system->machineMap().first();
    QCOMPARE(machine->connectionStatus(), Machine::Virtual);

    // Pressing on the workspace closes the panel; the machine sits at its place.
    ui->clickAt(QPoint(900, 600));
    QTRY_VERIFY(!ui->isPanelOpen(QStringLiteral("networkTab")));
    QQuickItem *widget = ui->item(QStringLiteral("machineWidget_") + machine->name());
    QVERIFY(widget);
    // The workspace starts 100 pixels right of the window's left edge: a machine at position (0,
    // 0) shows at scene point (100, 0).
    QCOMPARE(widget->mapToScene(QPointF(0, 0)).toPoint(), QPoint(100, 0) + machine->position());
}

void TestMainWindow::dropPoint_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QPointF>("dropped");
    QTest::addColumn<QPoint>("expected");
    // The x of -12 is raised to 0; 37 / 25 = 1.48 rounds to 1 step, so y becomes 25.
    QTest::newRow("grid on") << true << QPointF(-12, 37) << QPoint(0, 25);
    QTest::newRow("grid off") << false << QPointF(-12, 37) << QPoint(0, 37);
    // 38 / 25 = 1.52 rounds to 2 steps, giving 50. The y is exactly halfway, 62.5 / 25 = 2.5, and
    // has to go up to 3 steps, 75.
    QTest::newRow("grid rounds up") << true << QPointF(38, 62.5) << QPoint(50, 75);
    QTest::newRow("both negative") << true << QPointF(-80, -3) << QPoint(0, 0);
}

// Calls the workspace's own function with chosen coordinates, which reaches fractions and exact
// halves that a mouse drag cannot aim at. dragClampsAndSnaps covers the same rules with real
// events.
void TestMainWindow::dropPoint()
{
    QFETCH(bool, grid);
    QFETCH(QPointF, dropped);
    QFETCH(QPoint, expected);
    ui->root()->setProperty("workspaceUsesGrid", grid);
    QVariant point;
    // A QML function with untyped parameters is seen from C++ as taking and returning QVariant.
    // With other argument types invokeMethod would not find it and would return false.
    QVERIFY(QMetaObject::invokeMethod(ui->item(QStringLiteral("workspace")), "dropPoint", Q_RETURN_ARG(QVariant, point),
                                      Q_ARG(QVariant, dropped.x()), Q_ARG(QVariant, dropped.y())));
    QCOMPARE(point.toPointF().toPoint(), expected);
}

void TestMainWindow::dragClampsAndSnaps_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QPoint>("offset");
    // Offsets below -300 in x or -100 in y mark a row as one that leaves the workspace; the test
    // adds its edge checks by these limits. A new row meant to cross an edge has to go beyond
    // them.
    QTest::newRow("grid off, past the left edge") << false << QPoint(-400, 37);
    QTest::newRow("grid on, past the left edge") << true << QPoint(-400, 37);
    QTest::newRow("grid on") << true << QPoint(113, 61);
    QTest::newRow("grid off, past the top") << false << QPoint(20, -200);
}

// The expected position is worked out from where the widget stood just before release, not from
// the offset in the row, so the test does not depend on where a new machine is placed or on how
// far the pointer moves before a drag begins.
void TestMainWindow::dragClampsAndSnaps()
{
    QFETCH(bool, grid);
    QFETCH(QPoint, offset);

    // The grid is switched on in the preferences panel.
    if (grid) {
        openPanel("logoButton", "preferenceTab");
        QVERIFY(ui->click(QStringLiteral("gridSwitch")));
        QTRY_VERIFY(ui->root()->property("workspaceUsesGrid").toBool());
        QVERIFY(ui->isShown(QStringLiteral("workspaceGrid")));
        // A press on the workspace closes the panel, and the drag waits until it is gone.
        ui->clickAt(QPoint(1000, 700));
        QTRY_VERIFY(!ui->isPanelOpen(QStringLiteral("preferenceTab")));
    }
    Machine *machine = addVirtualMachine();
    QQuickItem *widget = nullptr;
    // The view creates the widget for a new machine on its own time, so it is polled for.
    QTRY_VERIFY((widget = ui->item(QStringLiteral("machineWidget_") + machine->name())));

    const QPoint grab = ui->centre(widget);
    // The pointer stays in the window (2 pixels from its edge); the widget,
    // held by its middle, goes past the edge.
    const QPoint wanted = offset;
    // Shortens the offset so that the pointer stops at coordinate 2 at the least. With the
    // widget's middle at x = 150, an offset of -400 becomes 2 - 150 = -148. Half the widget then
    // hangs over the edge while the pointer is still inside the window.
    offset = QPoint(qMax(offset.x(), 2 - grab.x()), qMax(offset.y(), 2 - grab.y()));
    // The button stays down after this call, so the widget's position can be read in mid-drag.
    // Once released, it is moved to the clamped or snapped place.
    ui->pressAndMove(grab, offset);
    // Where the widget is let go, in workspace coordinates.
    const QPointF dropped(widget->x(), widget->y());
    ui->release(grab + offset);

    // Makes sure the row did what its name says: without a negative position the clamping below
    // would not be exercised. The test uses the wanted offset because the real one has been
    // shortened.
    if (wanted.x() < -300)
        QVERIFY2(dropped.x() < 0, "the widget went past the left edge");
    if (wanted.y() < -100)
        QVERIFY2(dropped.y() < 0, "the widget went past the top");
    QPoint expected(qMax(0.0, dropped.x()), qMax(0.0, dropped.y()));
    // Clamps first and rounds to the 25-pixel grid afterwards. A widget let go at (113, 61) is
    // expected at (125, 50): 4.52 rounds to 5 steps and 2.44 to 2.
    if (grid)
        expected = QPoint(qRound(qMax(0.0, dropped.x()) / 25) * 25, qRound(qMax(0.0, dropped.y()) / 25) * 25);
    QTRY_COMPARE(machine->position(), expected);
    QVERIFY(expected.x() >= 0 && expected.y() >= 0);
    if (wanted.x() < -300)
        QCOMPARE(expected.x(), 0);
    // The machine's position and the widget on screen are checked apart, since the drag moved the
    // widget directly and it still has to settle on the position that was stored.
    QTRY_COMPARE(widget->position().toPoint(), expected);
    // A drag is not a click: the selection stays as it was.
    QVERIFY(!system->currentMachine());
}

void TestMainWindow::selectAndDeleteWithConfirmation()
{
    // Nothing selected: the button only flashes its notice.
    QVERIFY(ui->click(QStringLiteral("deleteButton")));
    // The notice is polled for while it shows; 0.4 is enough to tell it from a hidden one without
    // hitting its peak.
    QTRY_VERIFY(ui->item(QStringLiteral("deleteNotice"))->opacity() > 0.4);
    QVERIFY(!ui->isShown(QStringLiteral("deleteConfirmation")));

    Machine *machine = addVirtualMachine();
    // Copied now, while the machine exists; the question's text is compared with it later.
    const QString name = machine->name();
    QQuickItem *widget = nullptr;
    QTRY_VERIFY((widget = ui->item(QStringLiteral("machineWidget_") + name)));
    // A click on the widget (not on its modules row) selects it and opens its panel.
    QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapToScene(QPointF(40, 6)).toPoint());
    QTRY_COMPARE(system->currentMachine(), machine);
    QTRY_VERIFY(ui->isShown(QStringLiteral("settingsPanel")));

    // The question names the machine; "No" and a press on the workspace leave it.
    QVERIFY(ui->click(QStringLiteral("deleteButton")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("deleteConfirmation")));
    QQuickItem *question = ui->item(QStringLiteral("deleteConfirmation"));
    bool named = false;
    // The text has to match exactly, line breaks and spaces included, so rewording the question in
    // the view means changing it here.
    for (QQuickItem *child : question->findChildren<QQuickItem *>())
        named = named || child->property("text").toString() == QStringLiteral("Delete\n ") + name + QStringLiteral(" \n?");
    QVERIFY(named);
    ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmNo")));
    QTRY_VERIFY(!ui->isShown(QStringLiteral("deleteConfirmation")));
    QVERIFY(ui->click(QStringLiteral("deleteButton")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("deleteConfirmation")));
    ui->clickAt(QPoint(1000, 100));
    QTRY_VERIFY(!ui->isShown(QStringLiteral("deleteConfirmation")));
    // Neither "No" nor the press beside the question may have deleted anything.
    QCOMPARE(system->machineMap().size(), 1);

    // Selected again, deleted with "Yes".
    ui->clickTitle(widget);
    QTRY_COMPARE(system->currentMachine(), machine);
    QVERIFY(ui->click(QStringLiteral("deleteButton")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("deleteConfirmation")));
    QQuickItem *yes = ui->item(QStringLiteral("deleteConfirmation"))->findChild<QQuickItem *>(QStringLiteral("confirmYes"));
    QQuickItem *block = ui->item(QStringLiteral("deleteConfirmation"));
    // Logs the geometry before the click, so a failed run shows whether the "Yes" button was
    // inside the window at all.
    qInfo() << "block" << block->mapToScene(QPointF(0, 0)) << block->height() << "yes" << ui->centre(yes)
            << "window" << ui->window()->size();
    ui->click(yes);
    QTRY_VERIFY2(system->machineMap().isEmpty(),
                 qPrintable(QStringLiteral("yes at %1,%2 current %3 confirming %4")
                                .arg(ui->centre(yes).x()).arg(ui->centre(yes).y())
                                .arg(system->currentMachine() != nullptr)
                                .arg(ui->item(QStringLiteral("commandColumn"))->property("confirming").toString())));
    // The panel belonged to the deleted machine and has to go with it.
    QTRY_VERIFY(!ui->isShown(QStringLiteral("settingsPanel")));
}

void TestMainWindow::muteAllAsksOnlyInMonitoring()
{
    // Setup view: at once.
    QVERIFY(ui->click(QStringLiteral("muteAllButton")));
    // The button switches rather than sets: this click mutes, and the confirmed one at the end of
    // the test unmutes.
    QTRY_VERIFY(system->muteAll());
    QCOMPARE(ui->item(QStringLiteral("muteAllButton"))->property("text").toString(), QStringLiteral("UNMUTE ALL"));
    QVERIFY(!ui->isShown(QStringLiteral("muteAllConfirmation")));

    enterMonitoring();
    QVERIFY(ui->click(QStringLiteral("muteAllButton")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("muteAllConfirmation")));
    // The system is still muted while the question is open, so the click itself has changed
    // nothing.
    QVERIFY(system->muteAll());
    QQuickItem *question = ui->item(QStringLiteral("muteAllConfirmation"));
    ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmNo")));
    QTRY_VERIFY(!ui->isShown(QStringLiteral("muteAllConfirmation")));
    QVERIFY(system->muteAll());

    QVERIFY(ui->click(QStringLiteral("muteAllButton")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("muteAllConfirmation")));
    // Uses the question found at its first showing, so the view has to hide that item between
    // showings and not destroy it.
    ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_VERIFY(!system->muteAll());
}

namespace {
// The meters that the lamps of a machine widget follow (null for none).
QList<QObject *> followedMeters(QQuickItem *item)
{
    // Walks the visual tree depth first, hidden items included, which is what lets the caller
    // inspect a widget that is not drawn. childItems() also finds what repeaters create, which
    // need not be QObject children of the widget.
    QList<QObject *> meters;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        // A lamp takes its meter from its parent item. One that follows nothing adds a null entry
        // instead of being left out, so the length of the list is the number of lamps.
        if (child->objectName() == QLatin1String("meterLamp"))
            meters.append(child->parentItem()->property("meter").value<QObject *>());
        meters += followedMeters(child);
    }
    return meters;
}
} // namespace

void TestMainWindow::machinesOutOfSightFollowNothing()
{
    // A show's machines reach beyond the window: those out of sight are not
    // drawn and their lamps follow no level, until the view scrolls to them.
    Machine *near = addVirtualMachine();
    Machine *far = addVirtualMachine();
    // Far enough right and down to be outside the window until the workspace is scrolled.
    far->actionSetPosition(QPoint(2400, 1800));
    enterMonitoring();
    QQuickItem *nearWidget = nullptr;
    QQuickItem *farWidget = nullptr;
    QTRY_VERIFY((nearWidget = ui->item(QStringLiteral("machineWidget_") + near->name())));
    QTRY_VERIFY((farWidget = ui->item(QStringLiteral("machineWidget_") + far->name())));
    // The list must not be empty in either check: a widget whose lamps were not found would
    // otherwise count as following and as not following.
    const auto following = [](QQuickItem *widget) {
        const QList<QObject *> meters = followedMeters(widget);
        return !meters.isEmpty() && !meters.contains(nullptr);
    };
    const auto followingNone = [](QQuickItem *widget) {
        const QList<QObject *> meters = followedMeters(widget);
        return !meters.isEmpty() && meters.count(nullptr) == meters.size();
    };
    QTRY_VERIFY(nearWidget->isVisible());
    QVERIFY(following(nearWidget));
    QVERIFY(!farWidget->isVisible());
    QVERIFY(followingNone(farWidget));
    // One lamp for each input and output, which shows that the null entries above cover the whole
    // machine.
    QCOMPARE(followedMeters(farWidget).size(), far->inputList().size() + far->outputList().size());

    QQuickItem *workspace = ui->item(QStringLiteral("workspace"));
    QVERIFY(workspace);
    // Scrolls so that the far machine sits 300 pixels right and 200 down from the view's corner.
    // That leaves the near one out of sight, and the two are expected to swap roles.
    workspace->setProperty("contentX", 2400 - 300);
    workspace->setProperty("contentY", 1800 - 200);
    QTRY_VERIFY(farWidget->isVisible());
    QVERIFY(following(farWidget));
    QVERIFY(!nearWidget->isVisible());
    QVERIFY(followingNone(nearWidget));
}

void TestMainWindow::modeSelectorAsksAroundMonitoring()
{
    openPanel("sessionButton", "sessionTab");
    QVERIFY(ui->click(QStringLiteral("mode1")));
    // Going from set-up to tuning, view 0 to 1, asks nothing; the question belongs to entering and
    // leaving view 2.
    QTRY_COMPARE(system->workspaceViewId(), 1);
    QVERIFY(!ui->isShown(QStringLiteral("monitoringQuestion")));
    // Tuning view: no add or delete buttons.
    QVERIFY(!ui->isShown(QStringLiteral("addMachineButton")));
    QVERIFY(!ui->isShown(QStringLiteral("deleteButton")));
    // Closes the panel because enterMonitoring() opens it itself.
    ui->clickAt(QPoint(1000, 700));
    QTRY_VERIFY(!ui->isPanelOpen(QStringLiteral("sessionTab")));

    enterMonitoring();
    openPanel("sessionButton", "sessionTab");
    // Leaving monitoring asks; "NO" keeps it.
    QVERIFY(ui->click(QStringLiteral("mode1")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("monitoringQuestion")));
    QQuickItem *question = ui->item(QStringLiteral("monitoringQuestion"));
    ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmNo")));
    QTRY_VERIFY(!ui->isShown(QStringLiteral("monitoringQuestion")));
    // The earlier choice of mode1 must be dropped along with the "NO".
    QCOMPARE(system->workspaceViewId(), 2);
    // "YES" goes to the view chosen.
    QVERIFY(ui->click(QStringLiteral("mode0")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("monitoringQuestion")));
    ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    // The question has to carry the latest choice: view 0 is expected here, not the view 1 that
    // was refused before.
    QTRY_COMPARE(system->workspaceViewId(), 0);
}

void TestMainWindow::retrieveWithNetworkDisabledOnlyFlashes()
{
    openPanel("sessionButton", "sessionTab");
    QVERIFY(!ui->isShown(QStringLiteral("networkOffBar")));
    QVERIFY(ui->click(QStringLiteral("networkSwitch")));
    QTRY_VERIFY(!system->networkEnabled());
    // A banner says so over the workspace the whole time.
    QTRY_VERIFY(ui->isShown(QStringLiteral("networkOffBar")));
    QVERIFY(ui->click(QStringLiteral("retrieveSessionButton")));
    QTRY_VERIFY(ui->item(QStringLiteral("networkDisabledNotice"))->opacity() > 0.4);
    // With the network off there is nothing to retrieve, so the question about saving must not
    // come up either.
    QVERIFY(!ui->isShown(QStringLiteral("saveFirstQuestion")));
    QVERIFY(ui->click(QStringLiteral("networkSwitch")));
    QTRY_VERIFY(system->networkEnabled());
    QTRY_VERIFY(!ui->isShown(QStringLiteral("networkOffBar")));
    // With the network on, the same button asks first; its three answers
    // stand inside its frame.
    QVERIFY(ui->click(QStringLiteral("retrieveSessionButton")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("saveFirstQuestion")));
    QQuickItem *question = ui->item(QStringLiteral("saveFirstQuestion"));
    for (const char *name : { "saveFirstSave", "saveFirstCancel", "saveFirstDiscard" }) {
        QQuickItem *button = ui->item(QString::fromLatin1(name));
        QVERIFY(button);
        // Brings the button's rectangle into the question's coordinates, where the frame's lower
        // edge is simply its height. The bottom must stay at least one pixel above it.
        const QRectF inQuestion = button->mapRectToItem(question, QRectF(0, 0, button->width(), button->height()));
        QVERIFY2(inQuestion.bottom() <= question->height() - 1, name);
    }
    QVERIFY(ui->click(QStringLiteral("saveFirstCancel")));
    QTRY_VERIFY(!ui->isShown(QStringLiteral("saveFirstQuestion")));
}

void TestMainWindow::preferencesPanel()
{
    openPanel("logoButton", "preferenceTab");
    // The version is spelled out here, so raising the application's version means changing this
    // line too.
    QCOMPARE(ui->item(QStringLiteral("appVersionText"))->property("text").toString(), QStringLiteral("v 1.8.10"));
    QVERIFY(ui->click(QStringLiteral("delayUnitSwitch")));
    // The first press has to lead to meters, so the test counts on a new system starting in
    // milliseconds; the second press brings that back.
    QTRY_COMPARE(system->delayUnit(), QStringLiteral("meters"));
    QVERIFY(ui->click(QStringLiteral("delayUnitSwitch")));
    QTRY_COMPARE(system->delayUnit(), QStringLiteral("milliseconds"));
    // The logo closes the panel again.
    QVERIFY(ui->click(QStringLiteral("logoButton")));
    QTRY_VERIFY(!ui->isPanelOpen(QStringLiteral("preferenceTab")));
}

// "New session", "Save session" first, a file chosen in the save dialog: the
// file is written, and only then does the new session start.
void TestMainWindow::sessionSavedThroughDialogHandler()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("show.crd"));
    const QString name = addVirtualMachine()->name();

    openPanel("sessionButton", "sessionTab");
    QVERIFY(ui->click(QStringLiteral("newSessionButton")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("saveFirstQuestion")));
    QVERIFY(ui->click(QStringLiteral("saveFirstSave")));
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = WindowDriver::shownFileDialog()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Please choose a file to save current session"));
    bool fileWasThere = false;
    int changes = 0;
    // Starting the new session empties the machine map and emits this signal. Looking at the file
    // inside the handler is what proves the order; a look after the test's wait would find the
    // file whichever came first.
    connect(system.get(), &System::machinesChanged, this, [&] {
        ++changes;
        // Taken again at each change, so the last one decides. The size is 0 for a missing file as
        // well as an empty one.
        fileWasThere = QFileInfo(path).size() > 0;
    });
    // The file name typed into the dialog and Enter pressed, as a user does.
    QVERIFY(WindowDriver::chooseFile(dialog, path));
    // Long enough for the sanitizer build on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(system->machineMap().isEmpty(), 30000);
    QVERIFY(changes > 0);
    QVERIFY(fileWasThere);
    QVERIFY(!WindowDriver::shownFileDialog());

    // Reads the file back to show that it holds the session from before the reset, with its one
    // machine, and not the empty one that replaced it.
    const JsonFile::ReadResult read = JsonFile::read(path, QStringLiteral(".crd"));
    QVERIFY2(read.ok(), qPrintable(read.errorText));
    const QJsonArray machines = read.document.object().value(QStringLiteral("machines")).toArray();
    QCOMPARE(machines.size(), 1);
    QCOMPARE(machines.at(0).toObject().value(QStringLiteral("name")).toString(), name);
}

// A save into a folder that became read-only, then Save in the close
// question onto a full disk: each time the window says why and stays open,
// the file on disk is unchanged, and the window can still be closed.
void TestMainWindow::failedSaveFromCloseQuestionKeepsWindow()
{
    // Two separate file systems, because each failure needs its own: one refuses writing, the
    // other has no room left.
    TinyFs readOnly;
    TinyFs full;
    QString error;
    QVERIFY2(readOnly.mount(&error), qPrintable(error));
    QVERIFY2(full.mount(&error), qPrintable(error));
    const QString stick = readOnly.filePath(QStringLiteral("show.crd"));
    addVirtualMachine();
    // This save has to succeed while the folder is still writable. It leaves a good file to
    // compare with, and the save button later writes to the same path.
    QVERIFY(system->actionSaveCurrentSession(stick));
    const QByteArray before = TinyFs::readAll(stick);
    QVERIFY2(readOnly.makeReadOnly(&error), qPrintable(error));
    QVERIFY2(full.fill(0, &error), qPrintable(error));
    // A second machine makes the session differ from the saved file. Without it the close further
    // down would have nothing to ask about.
    addVirtualMachine();

    openPanel("sessionButton", "sessionTab");
    QVERIFY(ui->click(QStringLiteral("saveSessionButton")));
    QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("saveFailureNotice")), 10000);
    QString text = ui->item(QStringLiteral("saveFailureNoticeText"))->property("text").toString();
    // The notice has to name the file and the cause, since either alone would not tell the user
    // what to do.
    QVERIFY2(text.contains(stick) && text.contains(QLatin1String("not writable")), qPrintable(text));
    QCOMPARE(TinyFs::readAll(stick), before);
    // A failed save must leave the session marked as unsaved, or closing the window would lose the
    // second machine without a question.
    QVERIFY(!system->isSaved());
    // It stays until the user dismisses it.
    QTest::qWait(200);
    QVERIFY(ui->isShown(QStringLiteral("saveFailureNotice")));
    QVERIFY(ui->click(QStringLiteral("saveFailureNoticeOk")));
    QTRY_VERIFY(!ui->isShown(QStringLiteral("saveFailureNotice")));

    const QString path = full.filePath(QStringLiteral("show.crd"));
    // close() has to return while the question is still open, because the lines after it find and
    // answer the question from this same thread.
    ui->window()->close();
    QMessageBox *question = nullptr;
    QTRY_VERIFY((question = WindowDriver::shownQuestion()));
    QVERIFY(question->button(QMessageBox::Save));
    QTest::mouseClick(question->button(QMessageBox::Save), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = WindowDriver::shownFileDialog()));
    QVERIFY(WindowDriver::chooseFile(dialog, path, WindowDriver::Entry::Pasted));
    QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("saveFailureNotice")), 10000);
    text = ui->item(QStringLiteral("saveFailureNoticeText"))->property("text").toString();
    QVERIFY2(text.contains(path) && text.contains(QLatin1String("No space left on device")), qPrintable(text));
    QVERIFY(ui->window()->isVisible());
    QVERIFY(!system->isSaved());
    // No empty or half-written file may be left behind by the save that ran out of space.
    QVERIFY(!QFile::exists(path));

    // Dismissed and closed again: the question comes back, and Discard closes the window.
    QVERIFY(ui->click(QStringLiteral("saveFailureNoticeOk")));
    QTRY_VERIFY(!ui->isShown(QStringLiteral("saveFailureNotice")));
    ui->window()->close();
    // The pointer is fetched anew, as each close brings up a question of its own.
    QTRY_VERIFY((question = WindowDriver::shownQuestion()));
    QVERIFY(question->button(QMessageBox::Discard));
    QTest::mouseClick(question->button(QMessageBox::Discard), Qt::LeftButton);
    QTRY_VERIFY(!ui->window()->isVisible());
}

// Save in the close question while a machine is still refreshing: the save
// waits, and closing again asks again; Cancel keeps the window once the save
// is written; with nothing unsaved then, a close asks nothing.
void TestMainWindow::waitingSaveFromCloseQuestionKeepsWindowClosable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("show.crd"));
    Machine *machine = addVirtualMachine();
    machine->setIsRefreshed(false); // as while its device is still answering

    ui->window()->close();
    QMessageBox *question = nullptr;
    QTRY_VERIFY((question = WindowDriver::shownQuestion()));
    QTest::mouseClick(question->button(QMessageBox::Save), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = WindowDriver::shownFileDialog()));
    QVERIFY(WindowDriver::chooseFile(dialog, path, WindowDriver::Entry::Pasted));
    QTRY_VERIFY(!WindowDriver::shownFileDialog());
    // The dialog is gone and there is still no file: the save was accepted but is waiting for the
    // machine.
    QVERIFY(!QFile::exists(path));

    ui->window()->close();
    QTRY_VERIFY((question = WindowDriver::shownQuestion()));
    // Cancel refuses the close and nothing more. The save chosen before it stays pending, as the
    // file that appears after the refresh shows.
    QTest::mouseClick(question->button(QMessageBox::Cancel), Qt::LeftButton);
    QTRY_VERIFY(!WindowDriver::shownQuestion());
    // The end of the refresh is what lets the waiting save run.
    machine->setIsRefreshed(true);
    QTRY_VERIFY(QFile::exists(path));
    QTRY_VERIFY(system->isSaved());
    QVERIFY(ui->window()->isVisible());
    // A leading star in the title marks unsaved changes, so it has to go once the file is written.
    QTRY_VERIFY(!ui->window()->title().startsWith(QLatin1Char('*')));

    ui->window()->close();
    QTRY_VERIFY(!ui->window()->isVisible());
    // Checked after the window is gone, when a question would already have appeared.
    QVERIFY(!WindowDriver::shownQuestion());
}


// A group name takes 9 characters on the devices: the field takes no more,
// so what shows while typing is what is kept.
void TestMainWindow::groupNameKeepsWhatDevicesStore()
{
    system->actionAddGroup();
    QTRY_COMPARE(system->groupMap().size(), 1);
    Group *group = system->groupMap().first();
    system->actionToggleGroupSelection(group);
    QQuickItem *field = ui->waitShown(QStringLiteral("groupNameField"));
    QVERIFY(field);
    // The "?" is refused and must not use up one of the nine places. The letters that remain fill
    // them exactly with "Subwoofer", and "s left" is cut. Had the "?" been counted, "Subwoofe"
    // would be left.
    ui->typeInto(field, QStringLiteral("Sub?woofers left"));
    QTRY_COMPARE(group->name()->value(), QStringLiteral("Subwoofer"));
}


// A session machine whose handle is answered by another model's device is
// covered with both models; one whose reset could not reach its device with
// the reset's failure.
void TestMainWindow::machineWidgetMasks_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("mask");
    QTest::newRow("another model on the handle") << "announce"
                                                 << "modelMismatchMask";
    QTest::newRow("reset without its device") << "reset"
                                              << "resetFailedMask";
}

void TestMainWindow::machineWidgetMasks()
{
    QFETCH(QString, event);
    QFETCH(QString, mask);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("venue.json"));
    // A session file written by hand puts a known model on a known handle with no device behind
    // it, which both rows need.
    const QJsonObject entry { { "model_name", "ArcoL" }, { "handle", 0x0404 }, { "name", "Subs" } };
    QVERIFY(JsonFile::write(path, QJsonDocument(QJsonObject { { "machines", QJsonArray { entry } } })));
    MachineTiming timing;
    // Short delays let the reset give up well within the five seconds QTRY_VERIFY waits by
    // default.
    timing.resetFlatPresetsDelayMs = 20;
    timing.resetCheckDelayMs = 50;
    system->setMachineTiming(timing);
    system->actionLoadSessionFromFile(path);
    // Read straight after the call, so loading has to have created the machine by the time it
    // returns.
    Machine *machine = system->machineMap().value(0x0404);
    QVERIFY(machine);
    QQuickItem *widget = nullptr;
    QTRY_VERIFY((widget = ui->item(QStringLiteral("machineWidget_Subs"))));
    QQuickItem *shown = widget->findChild<QQuickItem *>(mask);
    QVERIFY(shown);
    // The mask exists from the start but hidden, so its later showing is due to the event.
    QVERIFY(!shown->isVisible());

    if (event == QLatin1String("announce")) {
        // The device gives its model before the connection is reported, so the mismatch is known
        // by the time the machine could connect.
        system->onComMessage(ComMessage(0x0404, ComMessage::Write, "model_name", "Pelion"));
        system->onComMessage(ComMessage(0x0404, ComMessage::Connected));
        QTRY_VERIFY(shown->isVisible());
        const QString text = shown->property("text").toString();
        QVERIFY2(text.contains(QLatin1String("Pelion")) && text.contains(QLatin1String("ArcoL")),
            qPrintable(text));
        // A device of another model must not be taken for this machine: the session's machine
        // stays disconnected although the handle has reported a connection.
        QCOMPARE(machine->connectionStatus(), Machine::Disconnected);
    } else {
        machine->actionResetToDefault(QString());
        QTRY_VERIFY(shown->isVisible());
        // The reset has to end, not hang, and at the same time be remembered as incomplete.
        QVERIFY(machine->isDoneReseting() && machine->hasIncompleteReset());
    }
}

// The application object is a QApplication because the file dialogs and message boxes these tests
// answer are widgets, which a QGuiApplication cannot show.
TINYFS_TEST_MAIN(TestMainWindow, QApplication)
#include "tst_mainwindow.moc"
