// The main window against simulated devices on a private test network, driven
// with real mouse events: a device found on the network is added from the
// add-machine panel, dragged, selected and deleted; MUTE ALL in monitoring
// mutes every device (read back from the simulators over their own
// connections); a second instance on the network covers the window; a new
// session asked for with "Save session" first starts only once the save,
// held up by a device that stopped answering in the middle of a refresh,
// has written the old session to the file chosen in the save dialog.

#include "comclient.h"
#include "devicelab.h"
#include "input.h"
#include "jsonfile.h"
#include "machine.h"
#include "output.h"
#include "labrig.h"
#include "netlab.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <algorithm>
#include <memory>

class TestMainWindowLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void addOrphanDragSelectDelete();
    void muteAllInMonitoringMutesDevices();
    void otherInstanceCover();
    void newAfterSaveWaitsForTheSave();
    void loadAsksBeforeOverwritingDevices();
    void configFileMergedOntoConnectedDevice();
    void asleepAmplifierMarked();

private:
    // Reads a slot of a simulated device over a connection of its own.
    QVariant readFromDevice(int handle, const QString &, const QString &slot)
    {
        return m_rig.readFromDevice(handle, slot);
    }
    void waitForOrphans(int count) { QVERIFY(LabRig::waitForOrphans(m_system.get(), count)); }
    // Both devices' orphans up, the one taken into the session and the window done with it.
    Machine *joinSession(int handle);

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    std::unique_ptr<WindowDriver> m_ui;
};

void TestMainWindowLab::initTestCase()
{
    CARDELA_PREPARE_WINDOW_TEST();
    // Host 3 runs a second instance of the application.
    QVERIFY2(m_rig.start(
                 { { 100, "Pelion", "Stage left" }, { 200, "ArcoL", "Front fill" } }, LabRig::withHosts(3)),
        qPrintable(m_rig.error()));
}

void TestMainWindowLab::init()
{
    m_system = LabRig::newSystem();
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    QString error;
    QVERIFY2(m_ui->load(&error), qPrintable(error));
}

void TestMainWindowLab::cleanup()
{
    m_ui.reset();
    m_system.reset();
    // A case that stopped half-way leaves the devices answering.
    m_rig.send(100, "unmute\n");
}

void TestMainWindowLab::cleanupTestCase()
{
    m_rig.finish();
}

Machine *TestMainWindowLab::joinSession(int handle)
{
    if (!LabRig::waitForOrphans(m_system.get(), 2))
        return nullptr;
    Machine *machine = LabRig::takeIntoSession(m_system.get(), handle, 15000);
    if (!machine
        || !QTest::qWaitFor([&] { return !m_ui->root()->property("progressRunning").toBool(); }, 5000))
        return nullptr;
    return machine;
}

void TestMainWindowLab::addOrphanDragSelectDelete()
{
    waitForOrphans(2);
    QQuickItem *badge = m_ui->item(QStringLiteral("orphanBadge"));
    QTRY_VERIFY(badge->isVisible());
    QCOMPARE(m_ui->item(QStringLiteral("orphanBadgeText"))->property("text").toString(), QStringLiteral("2"));

    // Chosen in the add-machine panel, confirmed, taken into the session.
    QVERIFY(m_ui->click(QStringLiteral("addMachineButton")));
    QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("networkTab")));
    QQuickItem *orphan = nullptr;
    QTRY_VERIFY((orphan = m_ui->item(QStringLiteral("orphanWidget_Stage left"))));
    m_ui->click(orphan);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("addOrphanConfirmation")));
    QQuickItem *question = m_ui->item(QStringLiteral("addOrphanConfirmation"));
    bool named = false;
    for (QQuickItem *child : question->findChildren<QQuickItem *>())
        named = named || child->property("text").toString().startsWith(QStringLiteral("Adding Stage left\n"));
    QVERIFY(named);
    // The (shortened) progress animation runs over the visible workspace and
    // the panel closes. Shortened to 80 ms, it can be over between two looks.
    QSignalSpy progress(m_ui->root(), SIGNAL(progressRunningChanged()));
    m_ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_VERIFY(progress.count() > 0);
    QTRY_VERIFY(!m_ui->isPanelOpen(QStringLiteral("networkTab")));
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().contains(100), 15000);
    QTRY_COMPARE(m_ui->item(QStringLiteral("orphanBadgeText"))->property("text").toString(), QStringLiteral("1"));
    QTRY_VERIFY(!m_ui->root()->property("progressRunning").toBool());
    Machine *machine = m_system->machineMap().value(100);

    // Dragged past the left edge: it stops at 0.
    QQuickItem *widget = nullptr;
    QTRY_VERIFY((widget = m_ui->item(QStringLiteral("machineWidget_Stage left"))));
    const QPoint grab = m_ui->titlePoint(widget);
    // The pointer stops 2 pixels inside the window; the widget goes past the canvas edge.
    const QPoint offset(2 - grab.x(), 30);
    m_ui->pressAndMove(grab, offset);
    const int droppedY = int(widget->y());
    QVERIFY2(widget->x() < 0, "the widget went past the left edge");
    m_ui->release(grab + offset);
    QTRY_COMPARE(machine->position(), QPoint(0, droppedY));
    QVERIFY(!m_system->currentMachine());

    // Selected with a click, deleted after the question.
    QTRY_VERIFY(widget->isVisible());
    m_ui->clickTitle(widget);
    QTRY_COMPARE(m_system->currentMachine(), machine);
    QVERIFY(m_ui->click(QStringLiteral("deleteButton")));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("deleteConfirmation")));
    m_ui->click(m_ui->item(QStringLiteral("deleteConfirmation"))->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_VERIFY(m_system->machineMap().isEmpty());
    // The device announces itself again and is back on the badge.
    QTRY_VERIFY_WITH_TIMEOUT(m_system->orphanMap().size() == 2, 20000);
    QTRY_COMPARE(m_ui->item(QStringLiteral("orphanBadgeText"))->property("text").toString(), QStringLiteral("2"));
}

void TestMainWindowLab::muteAllInMonitoringMutesDevices()
{
    waitForOrphans(2);
    for (Machine *m : m_system->orphanMap().values())
        m_system->actionAddOrphanMachineToSession(m);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().size() == 2, 15000);
    QCOMPARE(readFromDevice(100, QStringLiteral("Pelion"), QStringLiteral("mute_all")).toBool(), false);

    // SLEEP ALL is offered: an amplifier is on the network.
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("sleepAllButton")));

    // Monitoring mode, chosen in the session panel after its question.
    QVERIFY(m_ui->click(QStringLiteral("sessionButton")));
    QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("sessionTab")));
    QVERIFY(m_ui->click(QStringLiteral("mode2")));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("monitoringQuestion")));
    m_ui->click(m_ui->item(QStringLiteral("monitoringQuestion"))->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_COMPARE(m_system->workspaceViewId(), 2);

    QVERIFY(m_ui->click(QStringLiteral("muteAllButton")));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("muteAllConfirmation")));
    QVERIFY(!m_system->muteAll());
    m_ui->click(m_ui->item(QStringLiteral("muteAllConfirmation"))->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_VERIFY(m_system->muteAll());

    // Every device holds the mute.
    QTRY_VERIFY_WITH_TIMEOUT(readFromDevice(100, QStringLiteral("Pelion"), QStringLiteral("mute_all")).toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(readFromDevice(200, QStringLiteral("ArcoL"), QStringLiteral("mute_all")).toBool(), 10000);
    // Unmuted again for the next test.
    QVERIFY(m_ui->click(QStringLiteral("muteAllButton")));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("muteAllConfirmation")));
    m_ui->click(m_ui->item(QStringLiteral("muteAllConfirmation"))->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_VERIFY_WITH_TIMEOUT(!readFromDevice(200, QStringLiteral("ArcoL"), QStringLiteral("mute_all")).toBool(), 10000);
}

void TestMainWindowLab::otherInstanceCover()
{
    QVERIFY(!m_ui->isShown(QStringLiteral("conflictCover")));
    QProcess *other = m_rig.lab().start(3, QStringLiteral(NDDP_INSTANCE_PROGRAM));
    QTRY_VERIFY_WITH_TIMEOUT(m_ui->isShown(QStringLiteral("conflictCover")), 15000);

    // The cover is in front of everything: a click on the command column does nothing.
    QVERIFY(m_ui->click(QStringLiteral("sessionButton")));
    QTest::qWait(300);
    QVERIFY(!m_ui->isPanelOpen(QStringLiteral("sessionTab")));

    QVERIFY(m_ui->click(QStringLiteral("othersOfflineButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(other).contains("offlineRequestedByOther"), 10000);
    QVERIFY(m_system->networkEnabled());

    QVERIFY(m_ui->click(QStringLiteral("workOfflineButton")));
    QTRY_VERIFY(!m_system->networkEnabled());
    // Offline, this instance sees no other one: the window is usable again.
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("conflictCover")));
    QVERIFY(m_ui->click(QStringLiteral("sessionButton")));
    QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("sessionTab")));
    m_rig.lab().stop(other);
}

void TestMainWindowLab::newAfterSaveWaitsForTheSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("before new.crd"));
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    machine->inputList().at(0)->gain()->actionSet(-7.5);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(100, QStringLiteral("Pelion"), QStringLiteral("in/1/gain")).toDouble(),
                              -7.5, 10000);

    // The device goes silent in the middle of a refresh.
    m_rig.send(100, "mute\n");
    machine->refresh();
    QVERIFY(!machine->isRefreshed());

    // New session, "Save session" first, a file chosen in the save dialog.
    QVERIFY(m_ui->click(QStringLiteral("sessionButton")));
    QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("sessionTab")));
    QVERIFY(m_ui->click(QStringLiteral("newSessionButton")));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("saveFirstQuestion")));
    QVERIFY(m_ui->click(QStringLiteral("saveFirstSave")));
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = WindowDriver::shownFileDialog()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Please choose a file to save current session"));
    bool fileWhenCleared = false;
    connect(m_system.get(), &System::machinesChanged, this, [&] {
        if (m_system->machineMap().isEmpty())
            fileWhenCleared = QFileInfo(path).size() > 0;
    });
    // The file name typed into the dialog and Enter pressed, as a user does.
    QVERIFY(WindowDriver::chooseFile(dialog, path));
    QTRY_VERIFY(!WindowDriver::shownFileDialog());

    // While the device is silent nothing is written and the session stays.
    QVERIFY(!QTest::qWaitFor([&] { return QFileInfo::exists(path) || m_system->machineMap().isEmpty(); }, 2500));
    QCOMPARE(m_system->machineMap().value(100), machine);

    // The device answers again: the old session is written, then the new one starts.
    m_rig.send(100, "unmute\n");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().isEmpty(), 10000);
    QVERIFY(fileWhenCleared);
    QCOMPARE(m_system->filename(), QStringLiteral("- unsaved -"));

    const JsonFile::ReadResult read = JsonFile::read(path, QStringLiteral(".crd"));
    QVERIFY2(read.ok(), qPrintable(read.errorText));
    const QJsonArray machines = read.document.object().value(QStringLiteral("machines")).toArray();
    QCOMPARE(machines.size(), 1);
    QCOMPARE(machines.at(0).toObject().value(QStringLiteral("handle")).toInt(), 100);
    QCOMPARE(machines.at(0).toObject().value(QStringLiteral("in/1/gain")).toDouble(), -7.5);
    // The device, let go, is back on the network as an orphan.
    QTRY_VERIFY_WITH_TIMEOUT(m_system->orphanMap().contains(100), 20000);
}

// A session file that differs from a playing device: loading it names the
// device and how many of its values would change; Cancel leaves everything
// as it was, Continue loads. The open dialog starts in the home folder, then
// in the folder last used.
void TestMainWindowLab::loadAsksBeforeOverwritingDevices()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("show.crd"));
    Machine *machine = joinSession(100);
    QVERIFY(machine);
    machine->outputList().at(0)->gain()->actionSet(-6);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(100, QStringLiteral("Pelion"), QStringLiteral("out/1/gain")).toDouble(),
                              -6.0, 10000);
    m_system->actionSaveCurrentSession(path);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0, 15000);
    // Then the show goes on: the device plays at another gain.
    machine->outputList().at(0)->gain()->actionSet(-2);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(100, QStringLiteral("Pelion"), QStringLiteral("out/1/gain")).toDouble(),
                              -2.0, 10000);

    const auto chooseInOpenDialog = [&](const QString &folder) {
        QVERIFY(m_ui->click(QStringLiteral("sessionButton")));
        QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("sessionTab")));
        QVERIFY(m_ui->click(QStringLiteral("loadSessionButton")));
        QTRY_VERIFY(m_ui->isShown(QStringLiteral("saveFirstQuestion")));
        QVERIFY(m_ui->click(QStringLiteral("saveFirstDiscard")));
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = WindowDriver::shownFileDialog()));
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
        QVERIFY(WindowDriver::chooseFile(dialog, path));
        QTRY_VERIFY(!WindowDriver::shownFileDialog());
    };
    chooseInOpenDialog(QDir::homePath());
    if (QTest::currentTestFailed())
        return;

    // The question names the device and the one value that differs.
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("overwriteQuestion")));
    QQuickItem *row = m_ui->waitShown(QStringLiteral("overwriteMachine_0"));
    QVERIFY(row);
    QCOMPARE(row->property("text").toString(), QStringLiteral("Stage left (Pelion): 1 value changes"));
    QVERIFY(!m_ui->item(QStringLiteral("overwriteMachine_1")));
    // Cancel: the session, its machine and the device stay as they are.
    QVERIFY(m_ui->click(QStringLiteral("overwriteCancel")));
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("overwriteQuestion")));
    QVERIFY(!m_ui->root()->property("progressRunning").toBool());
    QCOMPARE(m_system->machineMap().value(100), machine);
    QVERIFY(m_system->isDoneLoadingFromFile());
    QCOMPARE(machine->outputList().at(0)->gain()->value(), -2.0);

    // Continue: the file is loaded; the device, back with another gain, is
    // not overwritten until the difference is answered.
    chooseInOpenDialog(dir.path());
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("overwriteQuestion")));
    QVERIFY(m_ui->click(QStringLiteral("overwriteContinue")));
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().contains(100) && m_system->machineMap().value(100) != machine, 15000);
    Machine *loaded = m_system->machineMap().value(100);
    QTRY_VERIFY_WITH_TIMEOUT(m_ui->isShown(QStringLiteral("conflictMergeView")), 30000);
    QCOMPARE(m_system->differenceQuestion(), loaded);
    QCOMPARE(m_ui->item(QStringLiteral("conflictTitle"))->property("text").toString(),
        QStringLiteral("Stage left: the device differs from the session"));
    QQuickItem *session = m_ui->waitShown(QStringLiteral("differenceLeft_out/1/gain"));
    QVERIFY(session);
    QCOMPARE(session->property("name").toString(), QStringLiteral("-6"));
    QCOMPARE(m_ui->item(QStringLiteral("differenceRight_out/1/gain"))->property("name").toString(),
        QStringLiteral("-2"));
    QCOMPARE(loaded->connectionStatus(), Machine::ConnectedDirty);
    QCOMPARE(readFromDevice(100, QStringLiteral("Pelion"), QStringLiteral("out/1/gain")).toDouble(), -2.0);
    // Apply: the session's gain goes to the device.
    QVERIFY(m_ui->click(QStringLiteral("conflictApply")));
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("conflictMergeView")));
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(100, QStringLiteral("Pelion"), QStringLiteral("out/1/gain")).toDouble(),
                              -6.0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(loaded->connectionStatus(), Machine::Connected, 30000);
}

// A machine configuration file loaded onto a machine whose device plays:
// the file's difference with the device shows first; the merge takes the
// file's gains and keeps the device's EQ, and writes nothing else (no flat
// presets, no other slot).
void TestMainWindowLab::configFileMergedOntoConnectedDevice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("stage left.crdmc"));
    waitForOrphans(2);
    Machine *machine = m_system->orphanMap().value(100);
    QVERIFY(machine);
    m_system->actionAddOrphanMachineToSession(machine);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().value(100) == machine && machine->isRefreshed(), 15000);
    QTRY_VERIFY(!m_ui->root()->property("progressRunning").toBool());
    const QString model = QStringLiteral("Pelion");
    const auto setAndWait = [&](const QString &slot, double value) {
        machine->writeParameter(slot, value);
        return QTest::qWaitFor([&] { return readFromDevice(100, model, slot).toDouble() == value; }, 10000);
    };
    QVERIFY(setAndWait(QStringLiteral("out/1/gain"), -6));
    QVERIFY(setAndWait(QStringLiteral("in/2/gain"), -3));
    QVERIFY(setAndWait(QStringLiteral("out/2/eq/1/gain"), 3));
    QVERIFY(machine->actionSaveMachineConfigToFile(path));
    // The show goes on with other gains and another EQ.
    QVERIFY(setAndWait(QStringLiteral("out/1/gain"), -2));
    QVERIFY(setAndWait(QStringLiteral("in/2/gain"), -1));
    QVERIFY(setAndWait(QStringLiteral("out/2/eq/1/gain"), -4));
    const QString source = readFromDevice(100, model, QStringLiteral("out/3/source")).toString();

    QVERIFY(m_ui->openSettings(machine, QStringLiteral("SETUP")));
    QVERIFY(m_ui->click(QStringLiteral("loadConfigButton")));
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = WindowDriver::shownFileDialog()));
    QVERIFY(WindowDriver::chooseFile(dialog, path));
    QTRY_VERIFY(!WindowDriver::shownFileDialog());

    QTRY_VERIFY(m_ui->isShown(QStringLiteral("conflictMergeView")));
    QCOMPARE(m_ui->item(QStringLiteral("conflictTitle"))->property("text").toString(),
        QStringLiteral("Stage left: the configuration file differs from the device"));
    QVERIFY(!m_ui->isShown(QStringLiteral("conflictLoad")));
    QQuickItem *fileSide = m_ui->waitShown(QStringLiteral("differenceLeft_out/2/eq/1/gain"));
    QVERIFY(fileSide);
    QCOMPARE(fileSide->property("name").toString(), QStringLiteral("3"));
    QVERIFY(m_ui->isShown(QStringLiteral("differenceLeft_out/1/gain")));
    QVERIFY(m_ui->isShown(QStringLiteral("differenceLeft_in/2/gain")));
    // Nothing is written while the question stands.
    QCOMPARE(readFromDevice(100, model, QStringLiteral("out/1/gain")).toDouble(), -2.0);
    // Output 2's EQ stays the device's.
    QVERIFY(m_ui->click(QStringLiteral("differenceBlock_out/2_eq")));
    QTRY_VERIFY(m_ui->item(QStringLiteral("differenceRight_out/2/eq/1/gain"))->property("checked").toBool());
    QVERIFY(m_ui->click(QStringLiteral("conflictMerge")));
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("conflictMergeView")));
    QTRY_COMPARE_WITH_TIMEOUT(
        readFromDevice(100, model, QStringLiteral("out/1/gain")).toDouble(), -6.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        readFromDevice(100, model, QStringLiteral("in/2/gain")).toDouble(), -3.0, 10000);
    QCOMPARE(readFromDevice(100, model, QStringLiteral("out/2/eq/1/gain")).toDouble(), -4.0);
    QCOMPARE(readFromDevice(100, model, QStringLiteral("out/3/source")).toString(), source);
    QCOMPARE(machine->connectionStatus(), Machine::Connected);
    // One step undoes the merge.
    QCOMPARE(m_system->editJournal()->undoLabel(), QStringLiteral("Configuration stage left.crdmc (merged)"));
}

// An amplifier put to sleep (SLEEP ALL) is marked on its widget until it
// wakes up.
void TestMainWindowLab::asleepAmplifierMarked()
{
    m_rig.send(100, "set 200 power_on 1\n");
    waitForOrphans(2);
    Machine *amplifier = m_system->orphanMap().value(200);
    QVERIFY(amplifier);
    m_system->actionAddOrphanMachineToSession(amplifier);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().value(200) == amplifier && amplifier->isRefreshed(), 15000);
    QQuickItem *widget = nullptr;
    QTRY_VERIFY((widget = m_ui->item(QStringLiteral("machineWidget_Front fill"))));
    auto *mark = widget->findChild<QQuickItem *>(QStringLiteral("asleepMask"));
    QVERIFY(mark);
    QTRY_VERIFY_WITH_TIMEOUT(amplifier->powerOn(), 10000);
    QVERIFY(!mark->isVisible());
    m_system->actionToggleSleepAll();
    QTRY_VERIFY_WITH_TIMEOUT(!amplifier->powerOn(), 10000);
    QTRY_VERIFY(mark->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(200, QStringLiteral("ArcoL"), QStringLiteral("power_on")).toBool(), false,
                              10000);
    m_system->actionToggleSleepAll();
    QTRY_VERIFY_WITH_TIMEOUT(amplifier->powerOn(), 10000);
    QTRY_VERIFY(!mark->isVisible());
}

QTEST_MAIN(TestMainWindowLab)
#include "tst_mainwindowlab.moc"
