// The main window loaded as the application loads it, driven with real mouse
// events: the orphan badge, the add-machine panel and dragging a machine.

#include "machine.h"
#include "privatenetwork.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void orphanBadgeCountsOrphans();
    void addVirtualMachineFromPanel();
    void dragMachineMovesIt();

private:
    QQuickItem *item(const char *name) const;
    QPoint centre(QQuickItem *item) const;
    bool isPanelOpen() const;
    void openAddMachinePanel();

    System *system = nullptr;
    QQmlApplicationEngine *engine = nullptr;
    QQuickWindow *window = nullptr;
};

void TestMainWindow::initTestCase()
{
    // The system behind the window starts discovery.
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the main window needs an X display (./test provides one)");
    Startup::registerQmlTypes();
    registerSlotMetaTypes();
}

void TestMainWindow::init()
{
    system = new System(this);
    engine = new QQmlApplicationEngine(this);
    engine->rootContext()->setContextProperty("DEBUG", false);
    engine->rootContext()->setContextProperty("system", system);
    engine->rootContext()->setContextProperty("minWidth", 1024);
    engine->rootContext()->setContextProperty("minHeight", 640);
    engine->load(QUrl("qrc:/ui/main.qml"));
    QCOMPARE(engine->rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestMainWindow::cleanup()
{
    delete engine;
    engine = nullptr;
    window = nullptr;
    delete system;
    system = nullptr;
}

// Searches the visual tree, which also holds the items that repeaters and
// views create.
static QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *TestMainWindow::item(const char *name) const
{
    return findItem(window->contentItem(), QLatin1String(name));
}

QPoint TestMainWindow::centre(QQuickItem *item) const
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

bool TestMainWindow::isPanelOpen() const
{
    QQuickItem *panel = item("networkTab");
    return panel && panel->isVisible() && qFuzzyCompare(panel->x(), 100.0);
}

void TestMainWindow::openAddMachinePanel()
{
    QQuickItem *button = item("addMachineButton");
    QVERIFY(button);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(button));
    QTRY_VERIFY(isPanelOpen());
}

void TestMainWindow::orphanBadgeCountsOrphans()
{
    QQuickItem *badge = item("orphanBadge");
    QVERIFY(badge);
    QVERIFY(!badge->isVisible());

    // Three devices announce themselves.
    for (int handle : { 0x0101, 0x0202, 0x0303 })
        system->onComMessage(ComMessage(handle, ComMessage::Write, "model_name", "ArcoL"));
    QTRY_VERIFY(badge->isVisible());
    const auto texts = badge->findChildren<QQuickItem *>();
    bool readsThree = false;
    for (QQuickItem *child : texts)
        readsThree = readsThree || child->property("text").toString() == "3";
    QVERIFY(readsThree);

    openAddMachinePanel();
    QQuickItem *list = item("orphanList");
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 3);
}

void TestMainWindow::addVirtualMachineFromPanel()
{
    openAddMachinePanel();
    QQuickItem *newMachine = item("newMachineWidget");
    QVERIFY(newMachine);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(newMachine));

    QTRY_COMPARE(system->machineMap().size(), 1);
    Machine *machine = system->machineMap().first();
    QCOMPARE(machine->connectionStatus(), Machine::Virtual);

    // Pressing on the workspace closes the panel; the machine sits at its place.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(900, 600));
    QTRY_VERIFY(!isPanelOpen());
    QQuickItem *widget = item("machineWidget");
    QVERIFY(widget);
    QCOMPARE(widget->mapToScene(QPointF(0, 0)).toPoint(), QPoint(100, 0) + machine->position());
}

void TestMainWindow::dragMachineMovesIt()
{
    system->actionAddVirtualMachine();
    Machine *machine = system->machineMap().first();
    const QPoint start = machine->position();
    QQuickItem *widget = nullptr;
    QTRY_VERIFY((widget = item("machineWidget")));

    const QPoint grab = centre(widget);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grab);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window, grab + QPoint(6 * step, 4 * step), 10);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grab + QPoint(60, 40), 10);

    // The drag starts past the platform's threshold, so the widget travels a
    // little less than the pointer; the machine keeps where it was dropped.
    QTRY_VERIFY(machine->position().x() > start.x() + 40 && machine->position().y() > start.y() + 20);
    QVERIFY(machine->position().x() <= start.x() + 60 && machine->position().y() <= start.y() + 40);
    QCOMPARE(widget->mapToScene(QPointF(0, 0)).toPoint(), QPoint(100, 0) + machine->position());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
