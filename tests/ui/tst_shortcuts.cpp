// The window's keyboard shortcuts with real key events: undo and redo of
// edits, the session keys with their questions, Esc and Delete, and nothing
// at all in the monitoring view.

#include "machine.h"
#include "parameter.h"
#include "privatenetwork.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

// Drives the application's main window with key events and judges the result by the model's values
// as well as by what is shown. Each test function works on its own System and window, built in
// init() and dropped in cleanup(), so no edits or machines carry over. Tests that need history
// start from addEditedMachine(), and keys go through key(), which activates the window first.
// Effects arrive through the event loop, so they are mostly awaited with QTRY checks.
class TestShortcuts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void undoAndRedoKeys_data();
    void undoAndRedoKeys();
    void historyInSessionPanel();
    void escapeClosesPanelThenConfirmation();
    void deleteAsksFirst();
    void newSessionAsksToSaveFirst();
    void nothingInMonitoring();

private:
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Reads the value the machine's parameter holds, not the number drawn in the window, so a test
    // sees whether the edit itself was undone.
    double gain(Machine *m) const { return m->parameter(QStringLiteral("out/1/gain"))->value().toDouble(); }
    Machine *addEditedMachine();

    // Declared before ui, which keeps a pointer to it: members are destroyed in reverse order, so
    // the window goes first even without cleanup().
    std::unique_ptr<System> system;
    std::unique_ptr<WindowDriver> ui;
};

void TestShortcuts::initTestCase()
{
    // The system behind the window starts discovery.
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    CARDELA_PREPARE_WINDOW_TEST();
}

// QtTest calls this before each test function and again for each data row, so the two redo rows
// don't share a history.
void TestShortcuts::init()
{
    system = std::make_unique<System>();
    ui = std::make_unique<WindowDriver>(system.get());
    QString error;
    QVERIFY2(ui->load(&error), qPrintable(error));
    QVERIFY(ui->activate());
}

void TestShortcuts::cleanup()
{
    // The window must go before the system, which its QML reaches through a context property.
    ui.reset();
    system.reset();
}

// A failed QVERIFY in here marks the test as failed but returns only from this helper; the calling
// test runs on.
void TestShortcuts::key(int key, Qt::KeyboardModifiers modifiers)
{
    // Shortcuts go to the active window: another test's window on the same
    // display (a file dialog) may have taken the focus since.
    QVERIFY(ui->activate());
    QTest::keyClick(ui->window(), Qt::Key(key), modifiers);
}

// Moves the gain of a new virtual machine from 0 to -6, which leaves one step to undo. The callers
// add no other machine, so last() is the new one.
Machine *TestShortcuts::addEditedMachine()
{
    system->actionAddVirtualMachine();
    Machine *m = system->machineMap().last();
    m->writeParameter(QStringLiteral("out/1/gain"), -6.0);
    QCoreApplication::processEvents();
    return m;
}

void TestShortcuts::undoAndRedoKeys_data()
{
    // Key and modifiers travel as plain ints, which QtTest can store without further registration;
    // the test casts them back.
    QTest::addColumn<int>("redoKey");
    QTest::addColumn<int>("redoModifiers");
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier);
}

void TestShortcuts::undoAndRedoKeys()
{
    QFETCH(int, redoKey);
    QFETCH(int, redoModifiers);
    Machine *m = addEditedMachine();
    // Shows that the edit arrived. Without this, the 0.0 after the undo could be the untouched
    // starting value.
    QCOMPARE(gain(m), -6.0);
    key(Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(gain(m), 0.0);
    key(redoKey, Qt::KeyboardModifiers(redoModifiers));
    QTRY_COMPARE(gain(m), -6.0);
    // The single edit was undone once and redone once, so nothing may be left to redo.
    QVERIFY(!system->editJournal()->canRedo());
}

// Runs the same cycle as the keys, -6 to 0 and back to -6, through the panel's buttons, after
// checking that the step names both the parameter and the machine.
void TestShortcuts::historyInSessionPanel()
{
    Machine *m = addEditedMachine();
    QVERIFY(ui->click(QStringLiteral("sessionButton")));
    QTRY_VERIFY(ui->isPanelOpen(QStringLiteral("sessionTab")));
    QQuickItem *step = ui->waitShown(QStringLiteral("undoStep0"));
    QVERIFY(step);
    const QString text = step->property("text").toString();
    QVERIFY2(text.contains(QStringLiteral("out/1/gain")) && text.contains(m->name()), qPrintable(text));
    // Unsaved: the title and the panel say so.
    QVERIFY(ui->window()->title().startsWith(QStringLiteral("* ")));
    QVERIFY(ui->isShown(QStringLiteral("unsavedChanges")));
    QVERIFY(ui->click(QStringLiteral("undoButton")));
    QTRY_COMPARE(gain(m), 0.0);
    QVERIFY(ui->click(QStringLiteral("redoButton")));
    QTRY_COMPARE(gain(m), -6.0);
}

// Opens two layers, the delete question and then the session panel over it, to check that each
// Escape closes just one.
void TestShortcuts::escapeClosesPanelThenConfirmation()
{
    system->actionAddVirtualMachine();
    system->setCurrentMachine(system->machineMap().last());
    QVERIFY(ui->click(QStringLiteral("deleteButton")));
    QTRY_VERIFY(ui->isShown(QStringLiteral("deleteConfirmation")));
    QVERIFY(ui->click(QStringLiteral("sessionButton")));
    QTRY_VERIFY(ui->isPanelOpen(QStringLiteral("sessionTab")));

    // The panel first, then the question; the machine stays.
    key(Qt::Key_Escape);
    QTRY_VERIFY(!ui->isPanelOpen(QStringLiteral("sessionTab")));
    key(Qt::Key_Escape);
    QTRY_VERIFY(!ui->isShown(QStringLiteral("deleteConfirmation")));
    QCOMPARE(system->machineMap().size(), 1);
}

void TestShortcuts::deleteAsksFirst()
{
    system->actionAddVirtualMachine();
    system->setCurrentMachine(system->machineMap().last());
    key(Qt::Key_Delete);
    QQuickItem *question = ui->waitShown(QStringLiteral("deleteConfirmation"));
    QVERIFY(question);
    QCOMPARE(system->machineMap().size(), 1);
    // Looked up beneath this question, because the monitoring question has a confirmYes button
    // too.
    ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_VERIFY(system->machineMap().isEmpty());
}

// The unsaved edit is what makes Ctrl+N ask. Escape must then count as a refusal, with the machine
// still there.
void TestShortcuts::newSessionAsksToSaveFirst()
{
    addEditedMachine();
    key(Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(ui->isPanelOpen(QStringLiteral("sessionTab")));
    QVERIFY(ui->waitShown(QStringLiteral("saveFirstQuestion")));
    // Nothing goes before the answer.
    QCOMPARE(system->machineMap().size(), 1);
    key(Qt::Key_Escape);
    QTRY_VERIFY(!ui->isPanelOpen(QStringLiteral("sessionTab")));
    QCOMPARE(system->machineMap().size(), 1);
}

// Prepares something for the keys to act on: an edit to undo and a current machine to delete. The
// session panel is opened beforehand to check that the change of view closes it.
void TestShortcuts::nothingInMonitoring()
{
    Machine *m = addEditedMachine();
    system->setCurrentMachine(m);
    QVERIFY(ui->click(QStringLiteral("sessionButton")));
    QTRY_VERIFY(ui->isPanelOpen(QStringLiteral("sessionTab")));
    QVERIFY(ui->click(QStringLiteral("mode2")));
    QQuickItem *question = ui->waitShown(QStringLiteral("monitoringQuestion"));
    QVERIFY(question);
    ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_COMPARE(system->workspaceViewId(), 2);
    QTRY_VERIFY(!ui->isPanelOpen(QStringLiteral("sessionTab")));

    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Delete);
    key(Qt::Key_N, Qt::ControlModifier);
    key(Qt::Key_S, Qt::ControlModifier);
    // There is no change to wait for when nothing should happen, so the handlers get one pass of
    // the event loop before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(gain(m), -6.0);
    // The step is still there, so Ctrl+Z had something to undo and left it alone.
    QVERIFY(system->editJournal()->canUndo());
    QVERIFY(!ui->isShown(QStringLiteral("deleteConfirmation")));
    QVERIFY(!ui->isPanelOpen(QStringLiteral("sessionTab")));
    QCOMPARE(system->machineMap().size(), 1);
}

QTEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
