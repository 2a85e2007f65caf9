/*
 * Drives a System object through its public actions and hand-made ComMessage objects, then checks
 * its properties, its machine and orphan maps and the signals it sends. A new System is built for
 * each test and data row, so handles, selection and switches do not carry over. Virtual machines
 * come from an action and orphans from a model_name message, and the helpers give both back as
 * plain Machine pointers. Where the system finishes work later, as with the overlays check or the
 * deletion of a machine, the tests spin the event loop until the result shows. Expected log lines
 * are registered before the call that prints them.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "input.h"
#include "machine.h"
#include "output.h"
#include "parameter.h"
#include "presetinfo.h"
#include "privatenetwork.h"
#include "system.h"

// The system core without devices: message routing to machines and orphans,
// virtual machines and their places, selection and view identifiers, the
// network switch and the session-wide switches. Runs with the real
// dispatcher (in the test namespace), fed through onComMessage as the
// dispatcher would.
class TstSystem : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init(), so the network check comes before any System exists.
    void initTestCase()
    {
        // The system starts discovery.
        CARDELA_REQUIRE_PRIVATE_NETWORK();
        // The message type has to be known to Qt's meta-type system before messages are handled by
        // a System.
        ComMessage::registerMetaType();
    }
    // Qt Test calls this before each test function and again before each data row. The short
    // overlays check is passed in here so that adding an orphan to the session takes a fraction of
    // a second.
    void init() { m_system.reset(new System(nullptr, ComClientTiming(), OverlaysCheckMs)); }
    // Also runs after a failed check, since a failing QVERIFY only returns from the test function.
    // The system is therefore gone before the next init() builds another.
    void cleanup() { m_system.reset(); }

    // Qt Test finds the rows for a function by its name plus "_data". Renaming one slot of such a
    // pair without the other leaves the test without its rows.
    void initialStateAsQmlSeesIt_data();
    void initialStateAsQmlSeesIt();
    void loadsPresetLibrary();
    void virtualMachinesNamesHandlesPlaces();
    void candidatePositions_data();
    void candidatePositions();
    void orphanLifecycle();
    void sessionMachineDisconnects();
    void orphanGoneDuringOverlaysCheck();
    void unexpectedMessage();
    void connectedOrphanAndRefreshedFlag();
    void selectionSequences();
    void toggleMachineSelection();
    void viewIdsChangeOnce_data();
    void viewIdsChangeOnce();
    void setMode_data();
    void setMode();
    void networkSwitch();
    void deleteSelectedMachine();
    void muteAll();
    void toggleSleepAllSparesProcessors();
    void retrieveSleepAll_data();
    void retrieveSleepAll();
    void bypassTargets_data();
    void bypassTargets();
    void bypassFollowsSelection();
    void delayUnit_data();
    void delayUnit();
    void embeddedFirmwareVersions();

private:
    // Milliseconds, handed to System in init(). The waits in the tests allow up to 10000 ms, so a
    // slow computer does not fail them.
    static constexpr int OverlaysCheckMs = 200;

    // Returns the machine with the highest handle, because the map is sorted by key. Virtual
    // handles start at 65536, above the 16-bit handles of devices, so orphans taken into the
    // session do not get in the way. It holds only while there is no gap in the virtual handles: a
    // machine that fills a gap would not be the last one.
    Machine *addVirtual()
    {
        m_system->actionAddVirtualMachine();
        return m_system->machineMap().last();
    }
    // The machine first gets a place from the system and is then moved, so p may lie anywhere,
    // also off the grid of candidate places.
    Machine *addVirtualAt(const QPoint &p)
    {
        Machine *m = addVirtual();
        m->actionSetPosition(p);
        return m;
    }
    // A model_name message from an unknown handle is what creates an orphan. The handle is cut to
    // 16 bits in the message but looked up as an int, so it must lie within 0 to 65535. The result
    // is null if no orphan was made.
    Machine *addOrphan(int handle, const QString &model)
    {
        m_system->onComMessage(ComMessage(quint16(handle), ComMessage::Write, QStringLiteral("model_name"), model));
        return m_system->orphanMap().value(handle);
    }

    // Owns the system under test. Machine pointers obtained from it should not be kept beyond the
    // test function.
    QScopedPointer<System> m_system;
};

// The row name is the property name itself, so a new property needs just one more row here. The
// two version rows hold literal values and have to change together with the application version.
void TstSystem::initialStateAsQmlSeesIt_data()
{
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("networkEnabled") << QVariant(true);
    QTest::newRow("workspaceViewId") << QVariant(0);
    QTest::newRow("settingsViewId") << QVariant(0);
    QTest::newRow("settingsEqId") << QVariant(0);
    QTest::newRow("subSettingsEqId") << QVariant(0);
    QTest::newRow("presetViewId") << QVariant(0);
    QTest::newRow("groupSettingsViewId") << QVariant(0);
    QTest::newRow("isSaved") << QVariant(false);
    QTest::newRow("filename") << QVariant(QStringLiteral("- unsaved -"));
    QTest::newRow("networkConflictDetected") << QVariant(false);
    QTest::newRow("machinesRefreshed") << QVariant(false);
    QTest::newRow("connectionLost") << QVariant(false);
    QTest::newRow("appVersion") << QVariant(1.8);
    QTest::newRow("appSubVersion") << QVariant(10.0);
    QTest::newRow("delayUnit") << QVariant(QStringLiteral("milliseconds"));
    QTest::newRow("muteAll") << QVariant(false);
    QTest::newRow("sleepAll") << QVariant(false);
    QTest::newRow("currentBypass") << QVariant(false);
    QTest::newRow("overlaysClearFailed") << QVariant(false);
    QTest::newRow("isDonePairing") << QVariant(true);
    QTest::newRow("hasIncompletePairing") << QVariant(false);
    QTest::newRow("pairingProgress") << QVariant(0);
    QTest::newRow("isDoneLoadingFromFile") << QVariant(true);
    QTest::newRow("hasIncompleteLoadedSession") << QVariant(false);
}

// Read through the meta-object, as the views bind to them.
void TstSystem::initialStateAsQmlSeesIt()
{
    QFETCH(QVariant, expected);
    const QByteArray name = QTest::currentDataTag();
    // An unknown name gives -1. Checking it first makes the failure name the property, where
    // property() would only return an invalid value.
    const int index = m_system->metaObject()->indexOfProperty(name.constData());
    QVERIFY2(index >= 0, name.constData());
    // A QML binding is updated through the notify signal. A property without one must be constant,
    // or the views would keep showing an old value.
    QVERIFY(m_system->metaObject()->property(index).hasNotifySignal()
            || m_system->metaObject()->property(index).isConstant());
    QCOMPARE(m_system->property(name.constData()), expected);
}

// The library must be filled by the constructor alone, as no action is called before. The object
// properties hold null until something is selected or edited.
void TstSystem::loadsPresetLibrary()
{
    QVERIFY(!m_system->presetLibrary().presets().isEmpty());
    QVERIFY(m_system->presetLibrary().presetByName(QStringLiteral("FLAT")));
    for (const char *name : {"currentMachine", "currentGroup", "editingGroup", "toPairMachine"})
        QVERIFY2(!m_system->property(name).value<QObject *>(), name);
}

// Handles start at 65536, the first number that does not fit the 16-bit handle of a message, so a
// virtual machine cannot clash with a device.
void TstSystem::virtualMachinesNamesHandlesPlaces()
{
    QSignalSpy changed(m_system.data(), &System::machinesChanged);
    m_system->actionAddVirtualMachine();
    m_system->actionAddVirtualMachine();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_system->machineMap().keys(), (QList<int>{65536, 65537}));
    Machine *first = m_system->machineMap().value(65536);
    Machine *second = m_system->machineMap().value(65537);
    QCOMPARE(first->name(), QStringLiteral("Machine 1"));
    QCOMPARE(first->position(), QPoint(250, 50));
    QCOMPARE(first->modelName(), QStringLiteral("Pelion"));
    QCOMPARE(first->connectionStatus(), Machine::Virtual);
    QCOMPARE(second->name(), QStringLiteral("Machine 2"));
    QCOMPARE(second->position(), QPoint(250, 125));

    // A gap in the handles is filled; the name counts the virtual machines.
    m_system->actionAddVirtualMachine();
    // Leaves 65536 and 65538. The next machine takes the free handle 65537, but two machines
    // remain, so its name is "Machine 3" and not the "Machine 2" that had this handle before.
    m_system->deleteMachine(second);
    QCOMPARE(m_system->machineMap().keys(), (QList<int>{65536, 65538}));
    m_system->actionAddVirtualMachine();
    QCOMPARE(m_system->machineMap().keys(), (QList<int>{65536, 65537, 65538}));
    QCOMPARE(m_system->machineMap().value(65537)->name(), QStringLiteral("Machine 3"));
}

// The places form a grid: x from 250 to 850 in steps of 200 and y from 50 to 725 in steps of 75,
// which gives 4 columns of 10 rows. They are tried down a column first, then in the next column.
void TstSystem::candidatePositions_data()
{
    QTest::addColumn<QList<QPoint>>("taken");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("empty") << QList<QPoint>{} << QPoint(250, 50);
    // A machine need not sit exactly on a place to block it. The one at (260, 110) is 10 across
    // and 15 down from the second place (250, 125), so the search goes on to (250, 200).
    QTest::newRow("near second row") << QList<QPoint>{{250, 50}, {260, 110}} << QPoint(250, 200);
    QTest::newRow("far away") << QList<QPoint>{{1000, 50}} << QPoint(250, 50);
    // A machine one full column to the right, 200 away, does not block the first column.
    QTest::newRow("just clear") << QList<QPoint>{{450, 125}} << QPoint(250, 50);
    QList<QPoint> firstColumn;
    for (int y = 50; y <= 725; y += 75)
        firstColumn << QPoint(250, y);
    QTest::newRow("first column full") << firstColumn << QPoint(450, 50);
    QList<QPoint> all;
    for (int x = 250; x <= 850; x += 200) {
        for (int y = 50; y <= 725; y += 75)
            all << QPoint(x, y);
    }
    // With all 40 places taken the search falls back to the first one, so machines may then
    // overlap.
    QTest::newRow("all full") << all << QPoint(250, 50);
    // Now 39 places are taken, which proves that the search reaches the last row of the last
    // column before it gives up.
    all.removeAt(all.indexOf(QPoint(850, 725)));
    QTest::newRow("last place free") << all << QPoint(850, 725);
}

// Only the search is called at the end. It adds no machine, so the result depends on the positions
// set in the loop.
void TstSystem::candidatePositions()
{
    QFETCH(QList<QPoint>, taken);
    QFETCH(QPoint, expected);
    for (const QPoint &p : taken)
        addVirtualAt(p);
    QCOMPARE(m_system->findCandidatePosition(), expected);
}

// Follows an orphan from its first announcement to its removal. Being announced is not being
// connected: the status stays Disconnected although its messages already fill in name and address.
void TstSystem::orphanLifecycle()
{
    QSignalSpy orphansChanged(m_system.data(), &System::orphansChanged);
    // The text must match exactly and be registered before the call that prints it. Qt Test also
    // fails the test if the message never comes.
    QTest::ignoreMessage(QtInfoMsg, "New orphan machine of type \"ArcoSF\" found on network");
    // QPointer turns null when the machine is destroyed, which lets the end of the test see the
    // deletion.
    QPointer<Machine> orphan = addOrphan(42, QStringLiteral("ArcoSF"));
    QCOMPARE(orphansChanged.count(), 1);
    QVERIFY(orphan);
    QVERIFY(m_system->isOrphan(orphan));
    QCOMPARE(orphan->modelName(), QStringLiteral("ArcoSF"));
    QCOMPARE(orphan->outputList().size(), 4);
    QCOMPARE(orphan->connectionStatus(), Machine::Disconnected);

    m_system->onComMessage(ComMessage(42, ComMessage::Write, QStringLiteral("name"), QStringLiteral("Amp 7")));
    m_system->onComMessage(ComMessage(42, ComMessage::Write, QStringLiteral("ip_address"), QStringLiteral("10.0.0.7")));
    QCOMPARE(orphan->name(), QStringLiteral("Amp 7"));
    QCOMPARE(orphan->ipAddress(), QStringLiteral("10.0.0.7"));
    // A second announce of the same handle creates nothing new.
    m_system->onComMessage(ComMessage(42, ComMessage::Write, QStringLiteral("model_name"), QStringLiteral("ArcoSF")));
    QCOMPARE(m_system->orphanMap().size(), 1);
    QCOMPARE(m_system->orphanMap().value(42), orphan.data());

    // An orphan leaves the map at once, but the object is destroyed later from the event loop. The
    // map is therefore checked directly and the pointer with a QTRY macro.
    m_system->onComMessage(ComMessage(42, ComMessage::Disconnected));
    QCOMPARE(orphansChanged.count(), 2);
    QVERIFY(m_system->orphanMap().isEmpty());
    QTRY_VERIFY(!orphan);
}

// A session machine outlives its connection, while an orphan is dropped on the same message. The
// test takes an orphan into the session, connects it, loses it and lets it announce itself again.
void TstSystem::sessionMachineDisconnects()
{
    addVirtual(); // takes (250, 50)
    // Switched on before the orphan appears, to show that the machine takes over the state when it
    // joins the session and not earlier.
    m_system->actionToggleMuteAll();
    QSignalSpy lost(m_system.data(), &System::connectionLostChanged);
    Machine *m = addOrphan(8, QStringLiteral("Pelion"));
    // The mute state is a string of one character with code 0 or 1. Code 0 is still a string of
    // length one, not an empty string.
    QCOMPARE(m->mute(), QString(QChar(0)));
    // Taken into the session once its (disconnected) overlays check passes.
    QSignalSpy orphansChanged(m_system.data(), &System::orphansChanged);
    QTest::ignoreMessage(QtInfoMsg, "Can't clear overlays because of a disconnection");
    m_system->actionAddOrphanMachineToSession(m);
    // Joining is not immediate: the machine stays an orphan until the overlays check is over, so
    // code that calls the action must not expect it in machineMap() right away.
    QVERIFY(!m_system->machineMap().contains(8));
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().contains(8), 10000);
    QVERIFY(m_system->orphanMap().isEmpty());
    QCOMPARE(orphansChanged.count(), 1);
    QVERIFY(!m_system->overlaysClearFailed());
    // The first place is held by the virtual machine, so the new one gets the next place down, 75
    // lower.
    QCOMPARE(m->position(), QPoint(250, 125));
    QCOMPARE(m->mute(), QString(QChar(1))); // follows mute-all

    m_system->onComMessage(ComMessage(8, ComMessage::Connected));
    // A session machine starts refreshing when it connects. An orphan goes straight to Connected
    // instead, as connectedOrphanAndRefreshedFlag() shows.
    QCOMPARE(m->connectionStatus(), Machine::Refreshing);
    // Drops earlier notifications, so that the count below belongs to the disconnection alone.
    lost.clear();
    m_system->onComMessage(ComMessage(8, ComMessage::Disconnected));
    QCOMPARE(m->connectionStatus(), Machine::Disconnected);
    // The very same object stays in the map, so pointers held by the selection or the views remain
    // valid.
    QCOMPARE(m_system->machineMap().value(8), m);
    QVERIFY(m_system->orphanMap().isEmpty());
    QVERIFY(m_system->connectionLost());
    QCOMPARE(lost.count(), 1);

    // Its device announces itself again: the messages reach the session machine.
    m_system->onComMessage(ComMessage(8, ComMessage::Write, QStringLiteral("model_name"), QStringLiteral("Pelion")));
    m_system->onComMessage(ComMessage(8, ComMessage::Write, QStringLiteral("ip_address"), QStringLiteral("10.0.0.8")));
    QVERIFY(m_system->orphanMap().isEmpty());
    QCOMPARE(m->ipAddress(), QStringLiteral("10.0.0.8"));
}

// The device vanishes while the check is still pending. The request must then fail visibly and
// leave the machine in neither map.
void TstSystem::orphanGoneDuringOverlaysCheck()
{
    QPointer<Machine> m = addOrphan(9, QStringLiteral("ArcoL"));
    QSignalSpy failed(m_system.data(), &System::overlaysClearFailedChanged);
    m_system->actionAddOrphanMachineToSession(m);
    m_system->onComMessage(ComMessage(9, ComMessage::Disconnected));
    // Registering the text this late is enough, because the check can only end once
    // QTRY_VERIFY_WITH_TIMEOUT runs the event loop.
    QTest::ignoreMessage(QtInfoMsg, "Machine was disconnected before overlays check");
    QTRY_VERIFY_WITH_TIMEOUT(m_system->overlaysClearFailed(), 10000);
    // Through false, so that a repeated failure still shows.
    QCOMPARE(failed.count(), 2);
    QVERIFY(m_system->machineMap().isEmpty());
    QVERIFY(m_system->orphanMap().isEmpty());
    QTRY_VERIFY(!m);
}

// Only model_name can introduce a new handle. Any other parameter, or a disconnection, from the
// unknown handle 77 is logged and dropped without changing a map.
void TstSystem::unexpectedMessage()
{
    QSignalSpy orphansChanged(m_system.data(), &System::orphansChanged);
    // The text has two spaces before the number. The number goes with the kind of message: 0 for
    // Write here and 6 for Disconnected below.
    QTest::ignoreMessage(QtInfoMsg, "Unexpected message  0");
    m_system->onComMessage(ComMessage(77, ComMessage::Write, QStringLiteral("firmware_version"), 1391));
    QTest::ignoreMessage(QtInfoMsg, "Unexpected message  6");
    m_system->onComMessage(ComMessage(77, ComMessage::Disconnected));
    QVERIFY(m_system->orphanMap().isEmpty());
    QVERIFY(m_system->machineMap().isEmpty());
    QCOMPARE(orphansChanged.count(), 0);
}

// Connected and refreshed are separate states. The orphan counts as refreshed only once its
// device_handle has been written after the connection.
void TstSystem::connectedOrphanAndRefreshedFlag()
{
    QSignalSpy refreshed(m_system.data(), &System::machinesRefreshedChanged);
    Machine *orphan = addOrphan(5, QStringLiteral("Pelion"));
    m_system->onComMessage(ComMessage(5, ComMessage::Connected));
    QCOMPARE(orphan->connectionStatus(), Machine::Connected);
    QVERIFY(!orphan->isRefreshed());
    // A second orphan finishing leaves the flag false, without a signal.
    addOrphan(6, QStringLiteral("ArcoS"));
    QVERIFY(!m_system->machinesRefreshed());
    QCOMPARE(refreshed.count(), 0);
    m_system->onComMessage(ComMessage(5, ComMessage::Write, QStringLiteral("device_handle"), QByteArray(2, '\0')));
    QVERIFY(orphan->isRefreshed());
    // Orphan 6 has been announced but never connected, and it does not hold the flag back.
    QVERIFY(m_system->machinesRefreshed());
    QCOMPARE(refreshed.count(), 1);
}

// Each change of selection passes through null, so the views let go of the old machine before they
// see the new one. Going from a to b is seen as null, then b; choosing the current machine again
// sends nothing.
void TstSystem::selectionSequences()
{
    Machine *a = addVirtual();
    Machine *b = addVirtual();
    // What the views see at each notification.
    QList<Machine *> seen;
    connect(m_system.data(), &System::currentMachineChanged, this,
            [&] { seen.append(m_system->currentMachine()); });

    // Only the current machine subscribes to the settings page shown (the
    // machine set-up page: name, firmware version, power).
    const auto showsSettings = [](const Machine *m) {
        // The test relies on the settings page's parameters being the last in the list, and on
        // power_on being the last of the set-up page.
        return m->currentSubscriptions().endsWith(QStringLiteral("power_on"));
    };
    QVERIFY(!showsSettings(a) && !showsSettings(b));

    m_system->setCurrentMachine(a);
    QCOMPARE(seen, (QList<Machine *>{nullptr, a}));
    QVERIFY(showsSettings(a) && !showsSettings(b));
    seen.clear();
    m_system->setCurrentMachine(a);
    QVERIFY(seen.isEmpty());
    m_system->setCurrentMachine(b);
    QCOMPARE(seen, (QList<Machine *>{nullptr, b}));
    QVERIFY(!showsSettings(a) && showsSettings(b));
    seen.clear();

    // A view change renews the current machine's list only.
    m_system->actionSetSettingsViewId(4); // gains
    QVERIFY(b->currentSubscriptions().contains(QStringLiteral("in/1/gain")));
    QVERIFY(!a->currentSubscriptions().contains(QStringLiteral("in/1/gain")));
    // The workspace view renews every session machine's list.
    QVERIFY(!a->currentSubscriptions().contains(QStringLiteral("out/1/meter")));
    m_system->actionSetWorkspaceViewId(2); // monitoring
    QVERIFY(a->currentSubscriptions().contains(QStringLiteral("out/1/meter")));
    QVERIFY(b->currentSubscriptions().contains(QStringLiteral("out/1/meter")));
    // Back to the set-up page, or showsSettings() would be false below whatever the selection is.
    m_system->actionSetSettingsViewId(0);
    m_system->actionSetWorkspaceViewId(0);

    m_system->setCurrentMachine(nullptr);
    // Clearing a selection passes through null as well, hence two notifications that both read
    // null.
    QCOMPARE(seen, (QList<Machine *>{nullptr, nullptr}));
    QVERIFY(!showsSettings(a) && !showsSettings(b));
    seen.clear();
    m_system->setCurrentMachine(nullptr);
    QVERIFY(seen.isEmpty());

    // Deleting a machine clears the selection, with one more notification.
    m_system->setCurrentMachine(a);
    seen.clear();
    // The selected machine is a, yet deleting b clears the selection too. Two of the three nulls
    // come from clearing it and one from the deletion.
    m_system->deleteMachine(b);
    QCOMPARE(seen, (QList<Machine *>{nullptr, nullptr, nullptr}));
    QCOMPARE(m_system->machineMap().keys(), QList<int>{65536});
}

// Toggling a machine that is not current selects it in place of the other one. Only toggling the
// current machine clears the selection.
void TstSystem::toggleMachineSelection()
{
    Machine *a = addVirtual();
    Machine *b = addVirtual();
    m_system->actionToggleMachineSelection(a);
    QCOMPARE(m_system->currentMachine(), a);
    m_system->actionToggleMachineSelection(b);
    QCOMPARE(m_system->currentMachine(), b);
    m_system->actionToggleMachineSelection(b);
    QCOMPARE(m_system->currentMachine(), nullptr);
}

// Methods, properties and signals are given by name, as QML would use them. Signal names do not
// always follow the property: settingsEqId, subSettingsEqId and presetViewId notify through
// signals that start with "current". The signatures need their parentheses to be found.
void TstSystem::viewIdsChangeOnce_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("settings") << QByteArray("actionSetSettingsViewId") << QByteArray("settingsViewId")
                              << QByteArray("settingsViewIdChanged()");
    QTest::newRow("settings eq") << QByteArray("actionSetSettingsEqId") << QByteArray("settingsEqId")
                                 << QByteArray("currentSettingsEqIdChanged()");
    QTest::newRow("sub settings eq") << QByteArray("actionSetSubSettingsEqId") << QByteArray("subSettingsEqId")
                                     << QByteArray("currentSubSettingsEqIdChanged()");
    QTest::newRow("preset view") << QByteArray("actionSetPresetViewId") << QByteArray("presetViewId")
                                 << QByteArray("currentPresetViewIdChanged()");
    QTest::newRow("group settings") << QByteArray("actionSetGroupSettingsViewId")
                                    << QByteArray("groupSettingsViewId")
                                    << QByteArray("groupSettingsViewIdChanged()");
    QTest::newRow("workspace") << QByteArray("actionSetWorkspaceViewId") << QByteArray("workspaceViewId")
                               << QByteArray("workspaceViewIdChanged()");
}

// As the views call them: the same id twice notifies once, back to 0 again.
void TstSystem::viewIdsChangeOnce()
{
    QFETCH(QByteArray, action);
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, signal);
    m_system->setCurrentMachine(addVirtual());
    const QMetaObject *meta = m_system->metaObject();
    // A misspelt signal gives index -1 and an invalid method, which the isValid() check below
    // turns into a clear failure.
    QSignalSpy spy(m_system.data(), meta->method(meta->indexOfSignal(signal.constData())));
    QVERIFY(spy.isValid());
    // From 0 the calls go to 5, stay at 5 and return to 0. That makes two real changes, so two
    // notifications.
    for (int value : {5, 5, 0}) {
        QVERIFY(QMetaObject::invokeMethod(m_system.data(), action.constData(), Q_ARG(int, value)));
        QCOMPARE(m_system->property(property.constData()).toInt(), value);
    }
    QCOMPARE(spy.count(), 2);
}

// An expected value of -1 marks a word that must be refused. The words are matched with their
// exact case.
void TstSystem::setMode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("expected");
    QTest::newRow("tuning") << "tuning" << 1;
    QTest::newRow("monitoring") << "monitoring" << 2;
    QTest::newRow("setup") << "setup" << 0;
    QTest::newRow("capitalised") << "Tuning" << -1;
    QTest::newRow("modules is no mode") << "modules" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TstSystem::setMode()
{
    QFETCH(QString, mode);
    QFETCH(int, expected);
    // The view starts at 3, so "setup", which leads to 0, also counts as a change. From the
    // initial 0 it could not be told from a refused word.
    m_system->actionSetWorkspaceViewId(3); // start away from every mode
    QSignalSpy changed(m_system.data(), &System::workspaceViewIdChanged);
    if (expected >= 0)
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("switching to mode %1").arg(expected)));
    m_system->actionSetMode(mode);
    QCOMPARE(m_system->workspaceViewId(), expected >= 0 ? expected : 3);
    QCOMPARE(changed.count(), expected >= 0 ? 1 : 0);
}

// The changed signal comes with every call, even when the state stays the same, so the count rises
// by one at each step up to 5.
void TstSystem::networkSwitch()
{
    Machine *virtualMachine = addVirtual();
    QPointer<Machine> orphan = addOrphan(12, QStringLiteral("ArcoS"));
    QSignalSpy changed(m_system.data(), &System::networkEnabledChanged);

    // Already on: nothing starts, the views are told all the same.
    m_system->actionSetNetworkEnabled(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_system->networkEnabled());

    QTest::ignoreMessage(QtInfoMsg, "Stopping the network");
    m_system->actionSetNetworkEnabled(false);
    QVERIFY(!m_system->networkEnabled());
    QCOMPARE(changed.count(), 2);
    m_system->actionSetNetworkEnabled(false);
    QCOMPARE(changed.count(), 3);
    // A virtual machine has no device behind it and keeps its status when the network stops.
    QCOMPARE(virtualMachine->connectionStatus(), Machine::Virtual);

    QTest::ignoreMessage(QtInfoMsg, "Starting the network");
    m_system->actionSetNetworkEnabled(true);
    QVERIFY(m_system->networkEnabled());

    // Another instance asks this one to go offline.
    m_system->onComMessage(ComMessage(0, ComMessage::OfflineRequested));
    QVERIFY(!m_system->networkEnabled());
    QCOMPARE(changed.count(), 5);
    QCOMPARE(m_system->machineMap().size(), 1);
}

// Removes the selected machine, clears the selection and leaves the other machine alone.
void TstSystem::deleteSelectedMachine()
{
    QSignalSpy machinesChanged(m_system.data(), &System::machinesChanged);
    m_system->actionDeleteSelected(); // nothing selected: nothing happens
    QCOMPARE(machinesChanged.count(), 0);

    QPointer<Machine> a = addVirtual();
    Machine *b = addVirtual();
    // The deletion is tried on an idle machine, with neither a reset nor a bank initialisation
    // under way.
    QVERIFY(a->isDoneReseting() && a->isDoneInitializingBank());
    m_system->setCurrentMachine(a);
    // Adding the two machines has already sent this signal, so the count starts again here.
    machinesChanged.clear();
    m_system->actionDeleteSelected();
    QCOMPARE(machinesChanged.count(), 1);
    QCOMPARE(m_system->currentMachine(), nullptr);
    QCOMPARE(m_system->machineMap().values(), QList<Machine *>{b});
    QTRY_VERIFY(!a);
}

// The switch reaches session machines only. An orphan keeps its own state until it joins the
// session, as sessionMachineDisconnects() shows.
void TstSystem::muteAll()
{
    Machine *a = addVirtual();
    Machine *b = addVirtual();
    Machine *orphan = addOrphan(3, QStringLiteral("Pelion"));
    const QString muted(QChar(1));
    const QString unmuted(QChar(0));
    QSignalSpy changed(m_system.data(), &System::muteAllChanged);

    m_system->actionToggleMuteAll();
    QVERIFY(m_system->muteAll());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(a->mute(), muted);
    QCOMPARE(b->mute(), muted);
    QCOMPARE(orphan->mute(), unmuted); // not in the session

    // The switch is pushed to the machines, never read from them.
    b->actionSetMute(false);
    m_system->actionRetrieveMuteAll();
    QVERIFY(m_system->muteAll());
    QCOMPARE(b->mute(), muted);
    QCOMPARE(changed.count(), 1);

    m_system->actionToggleMuteAll();
    QVERIFY(!m_system->muteAll());
    QCOMPARE(a->mute(), unmuted);
    QCOMPARE(b->mute(), unmuted);
}

// Sleep-all turns only the amplifier off and on. The Pelion and PelionF machines must not even see
// their power value change.
void TstSystem::toggleSleepAllSparesProcessors()
{
    // A new virtual machine is a Pelion already, so its model is not set here.
    Machine *pelion = addVirtual();
    Machine *pelionF = addVirtual();
    pelionF->actionSetModel(QStringLiteral("PelionF"));
    Machine *amp = addVirtual();
    amp->actionSetModel(QStringLiteral("ArcoLF"));
    pelion->actionSetPower(true);
    pelionF->actionSetPower(true);
    amp->actionSetPower(true);
    // Watching the parameter also catches a processor that is switched off and on again, which
    // powerOn() at the end would not show. The spies are made after the power is set, so those
    // writes are not counted.
    QSignalSpy pelionWrites(pelion->parameter(QStringLiteral("power_on")), &Parameter::valueChanged);
    QSignalSpy pelionFWrites(pelionF->parameter(QStringLiteral("power_on")), &Parameter::valueChanged);
    QVERIFY(pelionWrites.isValid() && pelionFWrites.isValid());
    QSignalSpy changed(m_system.data(), &System::sleepAllChanged);

    m_system->actionToggleSleepAll();
    QVERIFY(m_system->sleepAll());
    QVERIFY(!amp->powerOn());
    QVERIFY(pelion->powerOn());
    QVERIFY(pelionF->powerOn());
    m_system->actionToggleSleepAll();
    QVERIFY(!m_system->sleepAll());
    QVERIFY(amp->powerOn());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(pelionWrites.count(), 0);
    QCOMPARE(pelionFWrites.count(), 0);
}

// The switch is worked out from the amplifiers: all off gives true, all on gives false and a
// mixture keeps the former value. A notification is sent as soon as there is an amplifier, even if
// the value stays the same; with processors only there is none.
void TstSystem::retrieveSleepAll_data()
{
    QTest::addColumn<QList<bool>>("amplifiersOn");
    QTest::addColumn<bool>("sleepBefore");
    QTest::addColumn<bool>("sleepAfter");
    QTest::addColumn<int>("notifications");
    QTest::newRow("processors only") << QList<bool>{} << false << false << 0;
    QTest::newRow("all asleep") << QList<bool>{false, false} << false << true << 1;
    QTest::newRow("all awake") << QList<bool>{true, true} << true << false << 1;
    QTest::newRow("mixed keeps false") << QList<bool>{true, false} << false << false << 1;
    QTest::newRow("mixed keeps true") << QList<bool>{false, true} << true << true << 1;
}

void TstSystem::retrieveSleepAll()
{
    QFETCH(QList<bool>, amplifiersOn);
    QFETCH(bool, sleepBefore);
    QFETCH(bool, sleepAfter);
    QFETCH(int, notifications);
    Machine *processor = addVirtual();
    processor->actionSetPower(!sleepAfter); // must not count
    QList<Machine *> amps;
    for (int i = 0; i < amplifiersOn.size(); ++i) {
        amps << addVirtual();
        amps.last()->actionSetModel(i % 2 ? QStringLiteral("ArcoS") : QStringLiteral("ArcoL"));
    }
    // Must come before the individual powers are set, because toggling writes to all amplifiers
    // and would overwrite them. For "mixed keeps true" both go to sleep first, then the second one
    // is woken.
    if (sleepBefore)
        m_system->actionToggleSleepAll();
    for (int i = 0; i < amps.size(); ++i)
        amps.at(i)->actionSetPower(amplifiersOn.at(i));

    QSignalSpy changed(m_system.data(), &System::sleepAllChanged);
    m_system->actionRetrieveSleepAll();
    QCOMPARE(m_system->sleepAll(), sleepAfter);
    QCOMPARE(changed.count(), notifications);
    for (int i = 0; i < amps.size(); ++i)
        QCOMPARE(amps.at(i)->powerOn(), amplifiersOn.at(i)); // read, not written
}

// Bypass acts only on the EQ page, settings view 5. With subSettingsEqId 0 the input at index
// settingsEqId is meant, so 2 is input 3. Any other subSettingsEqId is an output number counted
// from 1 and wins over the input, so 2 with 5 is output 5.
void TstSystem::bypassTargets_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("settingsViewId");
    QTest::addColumn<int>("settingsEqId");
    QTest::addColumn<int>("subSettingsEqId");
    QTest::addColumn<QString>("target"); // "in N", "out N" or empty

    QTest::newRow("input 3") << "Pelion" << 5 << 2 << 0 << "in 3";
    QTest::newRow("input 1") << "ArcoS" << 5 << 0 << 0 << "in 1";
    QTest::newRow("output 5") << "Pelion" << 5 << 2 << 5 << "out 5";
    QTest::newRow("output 8") << "PelionF" << 5 << 0 << 8 << "out 8";
    // A channel that the model does not have leaves everything as it was: nothing is bypassed and
    // no signal is sent.
    QTest::newRow("amplifier has no output 5") << "ArcoS" << 5 << 0 << 5 << "";
    QTest::newRow("no input 5") << "Pelion" << 5 << 4 << 0 << "";
    QTest::newRow("EQ page not shown") << "Pelion" << 4 << 2 << 0 << "";
}

void TstSystem::bypassTargets()
{
    QFETCH(QString, model);
    QFETCH(int, settingsViewId);
    QFETCH(int, settingsEqId);
    QFETCH(int, subSettingsEqId);
    QFETCH(QString, target);
    Machine *m = addVirtual();
    m->actionSetModel(model);
    Machine *other = addVirtual();
    m_system->setCurrentMachine(m);
    m_system->actionSetSettingsViewId(settingsViewId);
    m_system->actionSetSettingsEqId(settingsEqId);
    m_system->actionSetSubSettingsEqId(subSettingsEqId);

    // Made after the view and EQ ids are set, so that only the toggle is counted.
    QSignalSpy changed(m_system.data(), &System::currentBypassChanged);
    m_system->actionToggleBypass();
    // Collects every bypassed channel of the machine, so a second channel changed by mistake fails
    // the comparison as well.
    QStringList bypassed;
    for (const Input *in : m->inputList()) {
        if (in->isBypassed())
            bypassed << QStringLiteral("in %1").arg(in->number());
    }
    for (int i = 0; i < m->outputList().size(); ++i) {
        if (m->outputList().at(i)->isBypassed())
            bypassed << QStringLiteral("out %1").arg(i + 1);
    }
    QCOMPARE(bypassed, target.isEmpty() ? QStringList() : QStringList{target});
    QCOMPARE(m_system->currentBypass(), !target.isEmpty());
    QCOMPARE(changed.count(), target.isEmpty() ? 0 : 1);
    for (const Input *in : other->inputList())
        QVERIFY(!in->isBypassed());

    // Toggling again brings the channel back.
    m_system->actionToggleBypass();
    QVERIFY(!m_system->currentBypass());
    for (const Input *in : m->inputList())
        QVERIFY(!in->isBypassed());
}

// The bypass belongs to the channel, and currentBypass() reports the one now shown. Input 2 of
// machine a stays bypassed while other machines or channels are looked at, and shows again on
// return.
void TstSystem::bypassFollowsSelection()
{
    Machine *a = addVirtual();
    Machine *b = addVirtual();
    m_system->actionSetSettingsViewId(5);
    m_system->actionSetSettingsEqId(1);
    m_system->setCurrentMachine(a);
    m_system->actionToggleBypass();
    QVERIFY(a->inputList().at(1)->isBypassed());
    QVERIFY(m_system->currentBypass());

    m_system->setCurrentMachine(b);
    QVERIFY(!m_system->currentBypass());
    m_system->setCurrentMachine(a);
    QVERIFY(m_system->currentBypass());
    m_system->actionSetSettingsEqId(2);
    QVERIFY(!m_system->currentBypass());
    m_system->actionSetSettingsEqId(1);
    QVERIFY(m_system->currentBypass());
    // A non-zero id moves from input 2 to output 3, which is not bypassed, although settingsEqId
    // is still 1.
    m_system->actionSetSubSettingsEqId(3);
    QVERIFY(!m_system->currentBypass());
}

// Only the exact words "meters" and "milliseconds" are accepted. A refused word keeps the former
// unit, logs a line and sends no signal, whereas setting the same unit again does notify.
void TstSystem::delayUnit_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("notifications");
    QTest::newRow("meters") << "meters" << "meters" << 1;
    QTest::newRow("unchanged still notifies") << "milliseconds" << "milliseconds" << 1;
    QTest::newRow("unknown") << "feet" << "milliseconds" << 0;
    QTest::newRow("capitalised") << "Meters" << "milliseconds" << 0;
}

void TstSystem::delayUnit()
{
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    QFETCH(int, notifications);
    QSignalSpy changed(m_system.data(), &System::delayUnitChanged);
    if (!notifications)
        QTest::ignoreMessage(QtInfoMsg, "wrong delay unit conversion attempt");
    m_system->actionSetDelayUnit(unit);
    QCOMPARE(m_system->delayUnit(), expected);
    QCOMPARE(changed.count(), notifications);
}

// The versions of the carried firmware images, read from their version files.
void TstSystem::embeddedFirmwareVersions()
{
    // Reading this property logs the version. After a change of firmware image both the text and
    // the number have to be updated.
    QTest::ignoreMessage(QtInfoMsg, "pelion firmware version: 1.455");
    QCOMPARE(m_system->property("pelionFirmwareVersion").toDouble(), 1.455);
    QTest::ignoreMessage(QtInfoMsg, "pelion __F__ firmware version: 1.462");
    QCOMPARE(m_system->property("pelionfFirmwareVersion").toDouble(), 1.462);
    QCOMPARE(m_system->property("arcoFirmwareVersion").toDouble(), 1.434);
    QCOMPARE(m_system->property("arcofFirmwareVersion").toDouble(), 1.518);
}

// Creates the application object with its event loop, which the QTRY waits need, and runs the
// private slots. The moc file is included because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TstSystem)
#include "tst_system.moc"
