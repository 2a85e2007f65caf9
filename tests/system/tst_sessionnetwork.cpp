#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "conflictmerge.h"
#include "differencemodel.h"
#include "group.h"
#include "groupsmetadata.h"
#include "jsonfile.h"
#include "labrig.h"
#include "labsessiontest.h"
#include "machine.h"
#include "parameter.h"
#include "sessiontestsupport.h"
#include "jsonfile.h"
#include "system.h"
#include "valuelimits.h"

using SessionTest::LogCapture;

// Sessions with devices: each simulated device runs in its own simulator on
// its own host of the test network (so one can be silenced alone), the
// application on host 1. Saved files are checked by an independent reader;
// what a device holds is read back from it with a fresh refresh.
class TstSessionNetwork : public LabSessionTest
{
    Q_OBJECT

public:
    TstSessionNetwork()
        : LabSessionTest(LabRig::threeOnOwnHosts())
    {
    }

private slots:
    void init();
    void cleanup();

    void roundTripWithDevices_data();
    void roundTripWithDevices();
    void deferredSaveWritesTheSessionAsSaved();
    void askingLoadLeavesTheDeviceToTheAnswer_data();
    void askingLoadLeavesTheDeviceToTheAnswer();
    void loadLeavesTheUsersResolution_data();
    void loadLeavesTheUsersResolution();
    void sessionFromNetwork();
    void sessionFromNetworkTimesOut();
    void otherModelOnHandleGetsNoWrite_data();
    void otherModelOnHandleGetsNoWrite();
    // Last: it leaves the devices at the ends of their ranges.
    void hostileSessionReachesNoDevice();

private:
    static constexpr int ProcHandle = 100;
    static constexpr int AmpHandle = 200;
    static constexpr int ThirdHandle = 300;

    // Slow load steps leave the devices time to announce and connect again.
    static SystemTiming timing()
    {
        SystemTiming t = SessionTest::shortTiming();
        t.loadReapplyDelayMs = 4000;
        t.loadCheckDelayMs = 8000;
        return t;
    }
    // Waits until the device's orphan is connected and refreshed.
    Machine *readyOrphan(int handle) { return LabRig::readyOrphan(m_system.get(), handle); }
    Machine *takeIntoSession(int handle) { return LabRig::takeIntoSession(m_system.get(), handle); }
    // Reads every value again from the device and waits for the answers.
    bool rereadFromDevice(Machine *machine);
    double deviceValue(Machine *machine, const QString &name);
    // The writes the device's simulator has taken so far.
    int deviceSets(int handle) { return m_rig.deviceSets(handle); }
};

void TstSessionNetwork::init()
{
    newSystem(timing());
}

void TstSessionNetwork::cleanup()
{
    m_system.reset();
    QVERIFY(m_rig.commandAll("unmute"));
}

bool TstSessionNetwork::rereadFromDevice(Machine *machine)
{
    machine->refresh();
    return QTest::qWaitFor([&] { return machine->isRefreshed(); }, 20000);
}

double TstSessionNetwork::deviceValue(Machine *machine, const QString &name)
{
    const Parameter *p = machine->parameter(name);
    return p ? p->value().toDouble() : qQNaN();
}

void TstSessionNetwork::roundTripWithDevices_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("show.crd") << "show.crd" << true;
    QTest::newRow("show.json") << "show.json" << false;
    QTest::newRow("SHOW.CRD") << "SHOW.CRD" << false;
}

void TstSessionNetwork::roundTripWithDevices()
{
    QFETCH(QString, name);
    QFETCH(bool, compressed);
    const QString path = m_dir.filePath(name);

    m_system->actionAddVirtualMachine();
    Machine *proc = takeIntoSession(ProcHandle);
    Machine *amp = takeIntoSession(AmpHandle);
    QVERIFY(proc && amp);
    proc->writeParameter("in/1/gain", -6.0);
    amp->writeParameter("out/2/delay", 1.5);
    proc->actionSetName("Stage");
    // A group across both devices: input 2 of the processor, input 1 of the amplifier.
    m_system->actionAddGroup();
    Group *group = m_system->groupMap().value(0);
    QVERIFY(group);
    group->gain()->actionSet(-4.0);
    group->actionToggleMachineModule(proc, 1);
    group->actionToggleMachineModule(amp, 0);
    // Reads go behind the writes: once answered, the devices hold the new values.
    QVERIFY(rereadFromDevice(proc));
    QVERIFY(rereadFromDevice(amp));
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(proc, "in/1/gain"), -6.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(proc->name(), QStringLiteral("Stage"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceValue(amp, "out/2/delay") - 1.5) < 0.05, 10000);
    const double ampDelay = deviceValue(amp, "out/2/delay");

    m_system->actionSaveCurrentSession(path);
    QVERIFY(m_system->isSaved());
    const QJsonObject read = SessionTest::readWithPython(path, compressed).object();
    QVERIFY2(!read.contains("error"), qPrintable(read.value("error").toString()));
    QCOMPARE(read.value("compressed").toBool(), compressed);
    const QJsonArray machines = read.value("document").toObject().value("machines").toArray();
    QCOMPARE(machines.size(), 3);
    QCOMPARE(machines.at(0).toObject().value("handle").toInt(), ProcHandle);
    QCOMPARE(machines.at(0).toObject().value("model_name").toString(), QStringLiteral("Pelion"));
    QCOMPARE(machines.at(0).toObject().value("in/1/gain").toDouble(), -6.0);
    QCOMPARE(machines.at(0).toObject().value("name").toString(), QStringLiteral("Stage"));
    QCOMPARE(machines.at(1).toObject().value("handle").toInt(), AmpHandle);
    QCOMPARE(machines.at(1).toObject().value("model_name").toString(), QStringLiteral("ArcoL"));
    QCOMPARE(machines.at(2).toObject().value("handle").toInt(), 65536);
    const QJsonArray groups = read.value("document").toObject().value("groups").toArray();
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.at(0).toObject().value("meta").toObject().value("members").toArray().size(), 2);

    // The devices are changed from their front panels; the load puts the file's values back.
    QVERIFY(m_rig.command(ProcHandle, "set 100 in/1/gain 2"));
    QVERIFY(m_rig.command(AmpHandle, "set 200 out/2/delay 0"));
    QVERIFY(rereadFromDevice(proc));
    QCOMPARE(deviceValue(proc, "in/1/gain"), 2.0);

    m_system->actionNewSession();
    QVERIFY(m_system->machineMap().isEmpty());
    LogCapture log;
    m_system->actionLoadSessionFromFile(path);
    QCOMPARE(m_system->machineMap().size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->isDoneLoadingFromFile(), 30000);
    QVERIFY(log.contains("Loading session from file completed"));
    QVERIFY(!m_system->hasIncompleteLoadedSession());

    Machine *loadedProc = m_system->machineMap().value(ProcHandle);
    Machine *loadedAmp = m_system->machineMap().value(AmpHandle);
    QVERIFY(loadedProc && loadedAmp);
    // The re-application may still be reading back on a busy machine.
    QTRY_COMPARE_WITH_TIMEOUT(loadedProc->connectionStatus(), Machine::Connected, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(loadedAmp->connectionStatus(), Machine::Connected, 30000);
    QVERIFY(rereadFromDevice(loadedProc));
    QVERIFY(rereadFromDevice(loadedAmp));
    QCOMPARE(deviceValue(loadedProc, "in/1/gain"), -6.0);
    QCOMPARE(loadedProc->name(), QStringLiteral("Stage"));
    QCOMPARE(deviceValue(loadedAmp, "out/2/delay"), ampDelay);
    // The devices hold the group's record and values.
    QVERIFY(loadedProc->lastGroupsMetadata().isInModulesGroup.value(0).value(1));
    QVERIFY(loadedAmp->lastGroupsMetadata().isInModulesGroup.value(0).value(0));
    QCOMPARE(deviceValue(loadedProc, "in/2/group/1/gain"), -4.0);
    QCOMPARE(deviceValue(loadedAmp, "in/1/group/1/gain"), -4.0);
    QVERIFY(m_system->groupMap().value(0)->hasMember(loadedProc, 1));

    // Clean the device records for the next tests.
    for (Machine *m : {loadedProc, loadedAmp}) {
        m->writeParameter("overlays", QVariant::fromValue(GroupsMetadata()));
        QTRY_VERIFY_WITH_TIMEOUT(m->lastGroupsMetadata() == GroupsMetadata(), 10000);
    }
}

void TstSessionNetwork::askingLoadLeavesTheDeviceToTheAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("merge") << "merge";
    QTest::newRow("device lost") << "";
}

// A load that asks (the window's) does not overwrite a device that came back
// differing: cancelled, the device gets no write, not even from the load's
// check; merged (the device's EQ, the file's gains), the check leaves the
// device's side in place.
void TstSessionNetwork::askingLoadLeavesTheDeviceToTheAnswer()
{
    QFETCH(QString, answer);
    const QString path = m_dir.filePath(QStringLiteral("asking.crd"));
    Machine *proc = takeIntoSession(ProcHandle);
    QVERIFY(proc);
    proc->writeParameter("in/1/gain", -6.0);
    proc->writeParameter("out/2/eq/1/gain", 3.0);
    QVERIFY(rereadFromDevice(proc));
    QCOMPARE(deviceValue(proc, "in/1/gain"), -6.0);
    m_system->actionSaveCurrentSession(path);
    QVERIFY(m_system->isSaved());
    QVERIFY(m_rig.command(ProcHandle, "set 100 in/1/gain 2"));
    QVERIFY(m_rig.command(ProcHandle, "set 100 out/2/eq/1/gain -4"));
    QVERIFY(rereadFromDevice(proc));
    QCOMPARE(deviceValue(proc, "out/2/eq/1/gain"), -4.0);
    const int setsBefore = deviceSets(ProcHandle);

    m_system->actionLoadSessionFromFile(path, true);
    Machine *loaded = m_system->machineMap().value(ProcHandle);
    QVERIFY(loaded && loaded != proc);
    QTRY_COMPARE_WITH_TIMEOUT(m_system->differenceQuestion(), loaded, 30000);
    QCOMPARE(m_system->differenceQuestionKind(), QStringLiteral("conflict"));
    QCOMPARE(m_system->differences()->machine(), loaded);
    // Both changes are among the rows (the device's simulated defaults differ
    // from the file in slots the session holds within the views' limits).
    QStringList rows;
    for (int i = 0; i < m_system->differences()->rowCount(); ++i) {
        const QModelIndex index = m_system->differences()->index(i);
        rows << index.data(DifferenceModel::PathRole).toString() + QLatin1Char(' ')
                + index.data(DifferenceModel::LeftRole).toString() + QLatin1Char(' ')
                + index.data(DifferenceModel::RightRole).toString();
    }
    QVERIFY2(rows.contains("in/1/gain -6 2") && rows.contains("out/2/eq/1/gain 3 -4"),
        qPrintable(rows.join(", ")));
    if (answer.isEmpty()) {
        // The device goes away: the question goes with it, nothing is written.
        QVERIFY(m_rig.command(ProcHandle, "refuse on"));
        QVERIFY(m_rig.command(ProcHandle, "drop"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_system->differenceQuestion(), 30000);
        QCOMPARE(m_system->differences()->rowCount(), 0);
        QVERIFY(m_rig.command(ProcHandle, "refuse off"));
        QCOMPARE(deviceSets(ProcHandle), setsBefore);
        QTRY_VERIFY_WITH_TIMEOUT(m_system->isDoneLoadingFromFile(), 30000);
        return;
    }
    if (answer == QLatin1String("merge"))
        m_system->differences()->setBlockTakesRight("out/2", "eq", true);
    m_system->actionAnswerDifferenceQuestion(answer);
    QVERIFY(!m_system->differenceQuestion());
    QTRY_VERIFY_WITH_TIMEOUT(m_system->isDoneLoadingFromFile(), 30000);

    if (answer == QLatin1String("cancel")) {
        QCOMPARE(loaded->connectionStatus(), Machine::ConnectedDirty);
        QCOMPARE(deviceSets(ProcHandle), setsBefore);
        // The mark stays: the conflict can be resolved later as ever.
        loaded->actionResolveConflictLoad();
        QTRY_COMPARE_WITH_TIMEOUT(loaded->connectionStatus(), Machine::Connected, 30000);
        QCOMPARE(deviceValue(loaded, "in/1/gain"), 2.0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(loaded->connectionStatus(), Machine::Connected, 30000);
    QVERIFY(rereadFromDevice(loaded));
    QCOMPARE(deviceValue(loaded, "in/1/gain"), -6.0);
    QCOMPARE(deviceValue(loaded, "out/2/eq/1/gain"), -4.0);
}

void TstSessionNetwork::loadLeavesTheUsersResolution_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("load") << "load";
    QTest::newRow("merge") << "merge";
}

// A load that does not ask (OSC's) re-applies its values and checks them
// later. A device that came back differing and that the user resolved in the
// meantime (the device's values, or a merge keeping the device's EQ) keeps
// what the user chose: neither delayed step writes the file's values over it.
void TstSessionNetwork::loadLeavesTheUsersResolution()
{
    QFETCH(QString, how);
    // Steps late enough for the user to resolve before the first of them.
    SystemTiming t = timing();
    t.loadReapplyDelayMs = 9000;
    t.loadCheckDelayMs = 12000;
    m_system = std::make_unique<System>(nullptr, LabRig::patientTiming(), 200, t);
    const QString path = m_dir.filePath(QStringLiteral("unasked.crd"));
    Machine *proc = takeIntoSession(ProcHandle);
    QVERIFY(proc);
    proc->writeParameter("in/1/gain", -6.0);
    proc->writeParameter("out/2/eq/1/gain", 3.0);
    QVERIFY(rereadFromDevice(proc));
    QCOMPARE(deviceValue(proc, "in/1/gain"), -6.0);
    m_system->actionSaveCurrentSession(path);
    QVERIFY(m_system->isSaved());
    QVERIFY(m_rig.command(ProcHandle, "set 100 in/1/gain 2"));
    QVERIFY(m_rig.command(ProcHandle, "set 100 out/2/eq/1/gain -4"));
    QVERIFY(rereadFromDevice(proc));
    QCOMPARE(deviceValue(proc, "out/2/eq/1/gain"), -4.0);

    LogCapture log;
    m_system->actionLoadSessionFromFile(path);
    Machine *loaded = m_system->machineMap().value(ProcHandle);
    QVERIFY(loaded && loaded != proc);
    QTRY_COMPARE_WITH_TIMEOUT(loaded->connectionStatus(), Machine::ConnectedDirty, 30000);
    QVERIFY2(!log.contains("Session values will be applied"), "the re-application came first");
    if (how == QLatin1String("load")) {
        loaded->actionResolveConflictLoad();
    } else {
        ConflictMerge merge;
        merge.lines.insert(QStringLiteral("out/2/eq/1/gain"), ConflictMerge::Device);
        QVERIFY(ConflictMerge::resolve(*loaded, merge));
    }
    QTRY_COMPARE_WITH_TIMEOUT(loaded->connectionStatus(), Machine::Connected, 30000);
    const double gain = how == QLatin1String("load") ? 2.0 : -6.0;
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.deviceValue(ProcHandle, "in/1/gain").toDouble(), gain, 10000);

    QTRY_VERIFY_WITH_TIMEOUT(m_system->isDoneLoadingFromFile(), 30000);
    QVERIFY(rereadFromDevice(loaded));
    QCOMPARE(deviceValue(loaded, "in/1/gain"), gain);
    QCOMPARE(deviceValue(loaded, "out/2/eq/1/gain"), -4.0);
    QCOMPARE(loaded->connectionStatus(), Machine::Connected);
    QVERIFY(log.contains("resolved by the user: the session load leaves it"));
}

void TstSessionNetwork::deferredSaveWritesTheSessionAsSaved()
{
    const QString path = m_dir.filePath("deferred.crd");
    QFile::remove(path);
    Machine *proc = takeIntoSession(ProcHandle);
    Machine *amp = takeIntoSession(AmpHandle);
    QVERIFY(proc && amp);
    proc->writeParameter("out/4/gain", -3.0);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(proc, "out/4/gain"), -3.0, 10000);

    // The processor goes silent in the middle of a refresh.
    QVERIFY(m_rig.command(ProcHandle, "mute"));
    proc->refresh();
    QVERIFY(!proc->isRefreshed());
    LogCapture log;
    m_system->actionSaveCurrentSession(path);
    QVERIFY(!m_system->isSaved());
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Waiting for refresh to save session"), 5000);

    // A new session starts before the device answers.
    m_system->actionNewSession();
    m_system->actionAddVirtualMachine();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(m_system->filename(), QStringLiteral("- unsaved -"));

    QVERIFY(m_rig.command(ProcHandle, "unmute"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 20000);
    const QJsonObject read = SessionTest::readWithPython(path, true).object();
    QVERIFY2(!read.contains("error"), qPrintable(read.value("error").toString()));
    const QJsonArray machines = read.value("document").toObject().value("machines").toArray();
    QCOMPARE(machines.size(), 2);
    QCOMPARE(machines.at(0).toObject().value("handle").toInt(), ProcHandle);
    QCOMPARE(machines.at(0).toObject().value("out/4/gain").toDouble(), -3.0);
    QCOMPARE(machines.at(1).toObject().value("handle").toInt(), AmpHandle);
    // The new session is not the one written.
    QVERIFY(!m_system->isSaved());
    QCOMPARE(m_system->filename(), QStringLiteral("- unsaved -"));
    // Its device, let go, comes back as an orphan.
    QVERIFY(readyOrphan(ProcHandle));
}

void TstSessionNetwork::sessionFromNetwork()
{
    Machine *proc = readyOrphan(ProcHandle);
    Machine *amp = readyOrphan(AmpHandle);
    Machine *third = readyOrphan(ThirdHandle);
    QVERIFY(proc && amp && third);
    // Orphans write to their devices: two at (0,0), one where no place was stored.
    proc->actionSetPosition(QPoint(0, 0));
    amp->actionSetPosition(QPoint(0, 0));
    third->actionSetPosition(QPoint(7001, 40));
    GroupsMetadata record;
    record.positions[4] = qMakePair(500, 300);
    record.isInModulesGroup[4][0] = true;
    third->writeParameter("overlays", QVariant::fromValue(record));
    QTRY_VERIFY_WITH_TIMEOUT(third->lastGroupsMetadata() == record, 10000);
    // Read back from the devices, so the positions are the devices'.
    for (Machine *m : {proc, amp, third})
        QVERIFY(rereadFromDevice(m));
    QCOMPARE(third->position(), QPoint(7001, 40));

    LogCapture log;
    m_system->actionLoadSessionFromNetwork();
    m_system->actionLoadSessionFromNetwork();
    QCOMPARE(log.count("Loading session from network already running"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_system->machineMap().size(), 3, 20000);
    QVERIFY(m_system->orphanMap().isEmpty());
    QSet<QPair<int, int>> places;
    for (Machine *m : m_system->machineMap()) {
        QVERIFY(rereadFromDevice(m)); // the device holds the new place
        const QPoint p = m->position();
        QVERIFY2(p != QPoint(0, 0) && p.x() <= 7000, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        places.insert(qMakePair(p.x(), p.y()));
    }
    QCOMPARE(places.size(), 3);
    // Group 5 of the third device is discovered as group index 4, with its member.
    QTRY_VERIFY_WITH_TIMEOUT(m_system->groupMap().contains(4), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->groupMap().value(4)->hasMember(third, 0), 10000);

    // Clean the device record for the other tests.
    third->writeParameter("overlays", QVariant::fromValue(GroupsMetadata()));
    QTRY_VERIFY_WITH_TIMEOUT(third->lastGroupsMetadata() == GroupsMetadata(), 10000);
}

void TstSessionNetwork::sessionFromNetworkTimesOut()
{
    QList<Machine *> orphans;
    for (int handle : {ProcHandle, AmpHandle, ThirdHandle}) {
        Machine *m = readyOrphan(handle);
        QVERIFY(m);
        orphans.append(m);
    }
    QVERIFY(m_rig.commandAll("mute"));
    for (Machine *m : orphans)
        m->refresh();
    LogCapture log;
    m_system->actionLoadSessionFromNetwork();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Timeout happened before orphans are refreshed"), 15000);
    QVERIFY(m_system->machineMap().isEmpty());
    QCOMPARE(m_system->orphanMap().size(), 3);
    // Finished: a new request is taken again.
    m_system->actionLoadSessionFromNetwork();
    QCOMPARE(log.count("Loading session from network already running"), 0);
}

// A session's ArcoL on handle 300, where a Pelion answers: the machine shows
// both models, the load ends as failed, and nothing is written to the Pelion
// by the load, by any procedure started on the machine or after its device
// reconnects, until the machine is unpaired.
void TstSessionNetwork::otherModelOnHandleGetsNoWrite_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("session load") << "";
    QTest::newRow("procedures started on the machine") << "procedures";
    QTest::newRow("the device reconnects") << "reconnect";
}

void TstSessionNetwork::otherModelOnHandleGetsNoWrite()
{
    QFETCH(QString, then);
    const QString path = m_dir.filePath("wrong-model.crd");
    const QString config = m_dir.filePath("arcol.crdmc");
    {
        // An ArcoL prepared offline, with settings of its own, moved to handle 300.
        m_system->actionAddVirtualMachine();
        Machine *amp = m_system->machineMap().first();
        amp->actionSetModel(QStringLiteral("ArcoL"));
        amp->writeParameter("out/2/gain", -4.0);
        amp->actionApplyPresetStartingAtChannel(0, QStringLiteral("V8"), QStringLiteral("DOWN FILL"));
        QVERIFY(amp->actionSaveMachineConfigToFile(config));
        QJsonObject entry = amp->toSessionJson().toObject();
        entry.insert("handle", ThirdHandle);
        QVERIFY(JsonFile::write(path,
            QJsonDocument(QJsonObject { { "machines", QJsonArray { entry } }, { "groups", QJsonArray() } }),
            QStringLiteral(".crd")));
        m_system->actionNewSession();
    }
    QVERIFY(readyOrphan(ThirdHandle));
    const int setsBefore = deviceSets(ThirdHandle);
    QVERIFY(setsBefore >= 0);

    LogCapture log;
    m_system->actionLoadSessionFromFile(path);
    Machine *m = m_system->machineMap().value(ThirdHandle);
    QVERIFY(m);
    QCOMPARE(m->modelName(), QStringLiteral("ArcoL"));
    QTRY_VERIFY_WITH_TIMEOUT(m->hasModelMismatch(), 30000);
    QCOMPARE(m->deviceModel(), QStringLiteral("Pelion"));
    QTRY_VERIFY_WITH_TIMEOUT(m_system->isDoneLoadingFromFile(), 30000);
    QVERIFY(m_system->hasIncompleteLoadedSession());
    QCOMPARE(log.count("is a \"Pelion\" but machine"), 1);
    QVERIFY(log.contains("Connection of machine"));
    QVERIFY(m->connectionStatus() != Machine::Connected);

    if (then == QLatin1String("procedures")) {
        m->actionResetToDefault(QStringLiteral("STANDARD"));
        QVERIFY(m->isDoneReseting() && m->hasIncompleteReset());
        m->actionLoadMachineConfigFromFile(config);
        QVERIFY(m->isDoneLoadingConfig() && m->hasIncompleteConfigLoad());
        m->actionLoadMachinePresetBank(
            Machine::factoryBankPath(QStringLiteral("TOURING")), QTime::currentTime(), nullptr);
        QVERIFY(m->isDoneInitializingBank() && m->hasIncompletePresetBank());
        m->actionUpdateFirmware();
        QVERIFY(!m->isUpdating());
        m->actionApplyPresetStartingAtChannel(2, QStringLiteral("V10"), QStringLiteral("MONITOR"));
        m->writeParameter("in/1/gain", -9.0);
        m->refresh();
        m->actionResolveConflictApply();
        QCOMPARE(log.count("skipped on machine"), 4);
    } else if (then == QLatin1String("reconnect")) {
        QVERIFY(m_rig.command(ThirdHandle, "drop"));
        QTRY_VERIFY_WITH_TIMEOUT(log.count("Connection of machine") >= 2, 30000);
        QVERIFY(m->hasModelMismatch());
        QCOMPARE(log.count("is a \"Pelion\" but machine"), 1);
    }
    QCOMPARE(deviceSets(ThirdHandle), setsBefore);

    // Unpaired, the machine keeps its settings; the Pelion is an orphan again.
    m_system->actionUnpairMachine(m);
    QCOMPARE(m->connectionStatus(), Machine::Virtual);
    QVERIFY(!m->hasModelMismatch());
    QCOMPARE(m->parameter("out/2/gain")->value().toDouble(), -4.0);
    Machine *orphan = readyOrphan(ThirdHandle);
    QVERIFY(orphan);
    QCOMPARE(orphan->modelName(), QStringLiteral("Pelion"));
    QCOMPARE(deviceSets(ThirdHandle), setsBefore);
}

QTEST_GUILESS_MAIN(TstSessionNetwork)
#include "tst_sessionnetwork.moc"

// A session file whose every number is huge is loaded while its devices are
// connected: the load pushes the session to them, and what they hold then
// is within the range a stored value may hold (the views' range, widened
// only as far as the carried presets go), never the file's numbers.
void TstSessionNetwork::hostileSessionReachesNoDevice()
{
    Machine *proc = takeIntoSession(ProcHandle);
    Machine *amp = takeIntoSession(AmpHandle);
    QVERIFY(proc && amp);
    const QString clean = m_dir.filePath("clean-hostile.json");
    m_system->actionSaveCurrentSession(clean);
    QVERIFY(m_system->isSaved());

    QJsonObject root = JsonFile::read(clean).document.object();
    QJsonArray machines;
    for (const QJsonValue &entry : root.value("machines").toArray()) {
        QJsonObject object = entry.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() != "handle" && it.value().isDouble())
                it.value() = 1e308;
        }
        machines.append(object);
    }
    root.insert("machines", machines);
    const QString path = m_dir.filePath("hostile.crd");
    QVERIFY(JsonFile::write(path, QJsonDocument(root), ".crd"));

    m_system->actionNewSession();
    LogCapture log;
    m_system->actionLoadSessionFromFile(path);
    QCOMPARE(m_system->machineMap().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->isDoneLoadingFromFile(), 30000);
    QVERIFY(log.contains("limited to their range"));
    for (int handle : {ProcHandle, AmpHandle}) {
        Machine *machine = m_system->machineMap().value(handle);
        QVERIFY(machine);
        QTRY_COMPARE_WITH_TIMEOUT(machine->connectionStatus(), Machine::Connected, 30000);
        // The load's push went out before these reads: the answers are what the device holds.
        QVERIFY(rereadFromDevice(machine));
        int checked = 0;
        for (const QString &name : machine->parameterNames()) {
            const ValueLimits stored = ValueLimits::forStoredPath(name);
            if (!stored.valid || !Machine::isSessionParameter(name, machine->modelName()))
                continue;
            const double value = deviceValue(machine, name);
            // One step of the device's grid beyond the end at most.
            const double step = 0.001 * qMax(1.0, qAbs(stored.maximum));
            QVERIFY2(value >= stored.minimum - step && value <= stored.maximum + step,
                     qPrintable(QStringLiteral("%1 holds %2").arg(name).arg(value, 0, 'g', 12)));
            ++checked;
        }
        QVERIFY(checked > 100);
        // The faults once seen: +163.8 dB, a delay of 155 million, a high pass at 155 GHz.
        QCOMPARE(deviceValue(machine, "in/1/gain"), 20.0);
        QVERIFY(deviceValue(machine, "out/1/delay") <= 997.2);
        QVERIFY(deviceValue(machine, "out/1/high_pass/freq") <= 25586);
    }
}
