/*
 * Pairs virtual session machines with simulated devices and compares what the session holds with
 * what the simulators report, both after clean pairings and after disturbed or refused ones. For
 * each case init() builds a fresh System with shortened pairing delays, and cleanup() destroys it
 * before the devices are restarted. Commands to a simulator stand in for the front panel and the
 * network: set changes a value, refuse and drop cut the device off, pin holds a slot. Because
 * writes travel asynchronously, a case sends a marker through syncWithDevice() before it reads a
 * device back. Session values are put into the simulator's text form by storedText(), so that both
 * sides can be compared as strings.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "group.h"
#include "groupsmetadata.h"
#include "input.h"
#include "labrig.h"
#include "labsessiontest.h"
#include "machine.h"
#include "outputsmetadata.h"
#include "output.h"
#include "parameter.h"
#include "sessiontestsupport.h"
#include "slotmap.h"
#include "system.h"

using SessionTest::LogCapture;

// A show prepared offline and brought to the devices: pairing virtual
// machines with simulated devices, conflicts after a device was changed from
// its front panel while away, pairings disturbed in their 15 s, and EQs
// copied between devices and onto a group. Each device runs in its own
// simulator on its own host (so one can be cut off alone), the application on
// host 1. What a device holds is read from the simulator itself (`get`).
class TstPairingNetwork : public LabSessionTest
{
    Q_OBJECT

public:
    TstPairingNetwork()
        : LabSessionTest(LabRig::threeOnOwnHosts())
    {
    }

private slots:
    void init();
    void cleanup();

    void preparedSessionPairsOntoDevices();
    void conflictResolved_data();
    void conflictResolved();
    void disturbedPairing_data();
    void disturbedPairing();
    void missedRecordsGetSecondChance_data();
    void missedRecordsGetSecondChance();
    void refusedPairing_data();
    void refusedPairing();
    void eqOnDevices_data();
    void eqOnDevices();

private:
    // These are also the keys of machineMap() and orphanMap() once a device is known. The
    // simulator commands further down spell the first one out as text ("set 100 ..."), so changing
    // the constant means changing those strings too.
    static constexpr int ProcHandle = 100;
    static constexpr int AmpHandle = 200;
    static constexpr int OtherProcHandle = 300;

    // The issue's own delays (5 s to the check, 10 s more to the verdict)
    // shortened, with a generous limit so a busy machine does not fail it.
    static PairingTiming pairingTiming()
    {
        // With these numbers the check comes 4 s after the pairing and the verdict 3 s later, at
        // about 7 s, well inside the 20 s limit. The fixed waits in disturbedPairing() are chosen
        // against these delays and have to move with them.
        PairingTiming t;
        t.checkDelayMs = 4000;
        t.recheckDelayMs = 3000;
        t.limitMs = 20000;
        return t;
    }
    bool command(int handle, const QString &line) { return m_rig.command(handle, line); }
    // The simulator's text of each slot (`get`), keyed by path.
    QMap<QString, QString> deviceTexts(int handle, const QStringList &paths)
    {
        return m_rig.deviceValues(handle, paths);
    }
    // The decoded value alone (a record's or a name's bytes left out).
    QString deviceText(int handle, const QString &path)
    {
        // The cut is made at the last " hex ", so a name that itself contains that word loses just
        // the bytes: "Kick hex 4b69636b" becomes "Kick". A plain value such as "-6" has no such
        // part and comes back whole, and a path without an answer gives an empty string.
        const QString text = deviceTexts(handle, {path}).value(path);
        const int hex = text.lastIndexOf(QLatin1String(" hex "));
        return hex >= 0 ? text.left(hex) : text;
    }
    // Paths of `machine` whose value the device does not hold, with both sides.
    QStringList differences(Machine *machine, int handle, const QStringList &paths);
    // A write sent after everything before it on the connection, awaited on the device.
    bool syncWithDevice(int handle);
    Machine *readyOrphan(int handle) { return LabRig::readyOrphan(m_system.get(), handle); }
    Machine *addVirtual(const QString &model, const QString &name);
    // Pairs and waits for the verdict; the machine under its new handle.
    Machine *pairAndWait(Machine *virtualMachine, int handle);

    // QtTest runs the cases on one object, so this goes on counting from case to case and no
    // marker is used twice.
    int m_syncs = 0;
};

namespace {

// The text the simulator prints for `value` stored in slot `path`: the
// decoded value, or for a record the bytes it is stored as.
QString storedText(const QString &model, const QString &path, const QVariant &value)
{
    // A path the model does not have yields a text no device value should equal, so it shows up as
    // a difference instead of being skipped.
    const SlotDef &def = SlotMap::slotMapForModel(model).slotByName(path);
    if (!def.isValid())
        return QStringLiteral("(no slot)");
    // Going through encode and decode gives the value as the slot can hold it, with any rounding
    // of the encoding, which is what the device would print. Comparing with the session's
    // unencoded number could report a difference where there is none.
    const SlotValue raw = def.encode(value);
    if (raw.isBlob())
        return QStringLiteral("hex ") + QString::fromLatin1(raw.blob.toHex());
    return def.decode(raw).toString();
}

// Brings a simulator answer to the form storedText() returns: "Kick hex 4b69636b" becomes "hex
// 4b69636b", while "-6" stays as it is. The +1 drops the leading space. A text already in that
// form has no space before "hex" and passes through unchanged, so applying this to both sides of a
// comparison does no harm.
QString comparableText(const QString &simText)
{
    const int hex = simText.lastIndexOf(QLatin1String(" hex "));
    return hex >= 0 ? simText.mid(hex + 1) : simText;
}

// Names the parameters a pairing has to bring to the device: those that count as configuration for
// the model and also have a slot there. Without the second condition a parameter with no slot
// would be reported as "(no slot)" by differences().
QStringList configurationNames(Machine *machine)
{
    QStringList names;
    const QString model = machine->modelName();
    for (const QString &name : machine->parameterNames()) {
        if (Machine::isConfigurationParameter(name, model) && SlotMap::slotMapForModel(model).slotByName(name).isValid())
            names << name;
    }
    return names;
}

// The prefix needs its closing slash, or "in/1" would also take in/10 and its like. The words are
// looked for anywhere in the name, so a channel's group slots, such as in/4/group/1/eq/2/gain,
// match as well; a paste onto the channel itself is then expected to leave those as they were.
QStringList eqNames(Machine *machine, const QString &prefix)
{
    QStringList names;
    for (const QString &name : machine->parameterNames()) {
        if (name.startsWith(prefix)
            && (name.contains(QLatin1String("eq/")) || name.contains(QLatin1String("shelf"))
                || name.contains(QLatin1String("high_pass"))))
            names << name;
    }
    return names;
}

} // namespace

// Runs before each data row. The pairing delays have to be set before a pairing starts, and a case
// that needs others sets them again itself.
void TstPairingNetwork::init()
{
    newSystem(SessionTest::shortTiming());
    m_system->setPairingTiming(pairingTiming());
}

// The application goes first, so it neither reacts to the devices restarting nor writes into their
// fresh values. Refusal is lifted for all of them because a case that failed halfway may have left
// a device refusing connections.
void TstPairingNetwork::cleanup()
{
    m_system.reset();
    // Every device back to its starting values for the next case.
    m_rig.commandAll("refuse off");
    QVERIFY(m_rig.restartDevices());
}

// Reads the paths in one request and compares them in the order given; an empty result means the
// device holds the session's values. A slot the simulator did not answer for counts as a
// difference, "(no answer)", so silence cannot pass for agreement. The paths must be parameters of
// the machine, since parameter(path) is used unchecked.
QStringList TstPairingNetwork::differences(Machine *machine, int handle, const QStringList &paths)
{
    const QMap<QString, QString> held = deviceTexts(handle, paths);
    QStringList wrong;
    for (const QString &path : paths) {
        const QString wanted = storedText(machine->modelName(), path, machine->parameter(path)->value());
        const QString got = comparableText(held.value(path, QStringLiteral("(no answer)")));
        if (got != wanted)
            wrong << QStringLiteral("%1: device %2, session %3").arg(path, got, wanted);
    }
    return wrong;
}

// Relies on the device handling writes in the order sent: once the marker can be read back, what
// was sent earlier on that connection has arrived too. The message goes straight to the handle,
// not through a Machine, so it works for an orphan or an unpaired device as well. It overwrites
// the name of output 4 on the device, and it returns false if the marker is not seen within 20 s.
bool TstPairingNetwork::syncWithDevice(int handle)
{
    // A new marker each time, sync1, sync2 and so on, so the name left by an earlier call cannot
    // end the wait too soon.
    const QString marker = QStringLiteral("sync%1").arg(++m_syncs);
    m_system->sendMessage(ComMessage(quint16(handle), ComMessage::Write, QStringLiteral("out/4/name"), marker));
    return QTest::qWaitFor([&] { return deviceText(handle, QStringLiteral("out/4/name")) == marker; }, 20000);
}

// machineMap() is sorted by handle, and virtual machines get theirs from 65536 up, far above the
// device handles used here. The last entry is therefore the one just added, provided no virtual
// machine with a higher handle is there already.
Machine *TstPairingNetwork::addVirtual(const QString &model, const QString &name)
{
    m_system->actionAddVirtualMachine();
    Machine *m = m_system->machineMap().last();
    if (model != m->modelName())
        m->actionSetModel(model);
    m->actionSetName(name);
    return m;
}

// Returns null when no orphan turns up, when the pairing is refused or when it does not end in
// time. The machine comes back whether or not the pairing was complete, so callers look at
// hasIncompletePairing() themselves.
Machine *TstPairingNetwork::pairAndWait(Machine *virtualMachine, int handle)
{
    Machine *orphan = readyOrphan(handle);
    if (!orphan)
        return nullptr;
    m_system->actionPairVirtualMachineToOrphan(virtualMachine, orphan);
    // A pairing that is accepted moves the machine to the device's handle at once. This has to be
    // looked at before isDonePairing(), which is also true after a refusal and would make one look
    // like a finished pairing.
    if (m_system->machineMap().value(handle) != virtualMachine)
        return nullptr;
    // Longer than the 20 s limit of the pairing itself, so a pairing that runs to its limit still
    // ends within this wait.
    if (!QTest::qWaitFor([&] { return m_system->isDonePairing(); }, 30000))
        return nullptr;
    return virtualMachine;
}

// The show prepared offline (presets, gains, a group over both machines),
// saved, opened at the venue and paired: the session wins on every device.
void TstPairingNetwork::preparedSessionPairsOntoDevices()
{
    const QString path = m_dir.filePath("prepared.crd");
    {
        // A second System of its own, gone at the end of the block: what the venue side knows of
        // the show can come only from the saved file.
        System offline;
        offline.actionSetNetworkEnabled(false);
        offline.actionAddVirtualMachine();
        Machine *proc = offline.machineMap().last();
        proc->actionSetName(QStringLiteral("Stage L"));
        proc->actionApplyPresetStartingAtChannel(0, QStringLiteral("V12"), QStringLiteral("BI-AMP"));
        proc->writeParameter("in/1/gain", -6.0);
        proc->writeParameter("in/2/gain", -3.5);
        proc->writeParameter("out/5/gain", -2.0);
        proc->writeParameter("in/2/eq/3/gain", 4.5);
        offline.actionAddVirtualMachine();
        Machine *amp = offline.machineMap().last();
        amp->actionSetModel(QStringLiteral("ArcoL"));
        amp->actionSetName(QStringLiteral("Subs"));
        amp->actionApplyPresetStartingAtChannel(0, QStringLiteral("V18 SUB"), QStringLiteral("DIRECT RADIATION"));
        amp->writeParameter("in/1/gain", -2.0);
        amp->writeParameter("out/2/gain", -4.0);
        offline.actionAddGroup();
        Group *group = offline.groupMap().value(0);
        QVERIFY(group);
        // Set before the modules join, so the group's gain has to reach both machines through
        // their membership. Modules count from 0 and slots from 1: module 0 of the processor is
        // in/1, module 1 of the amplifier is in/2, and group 0 is group/1. That is why -5 is
        // looked for below in in/1/group/1/gain and in/2/group/1/gain.
        group->gain()->actionSet(-5.0);
        group->actionToggleMachineModule(proc, 0);
        group->actionToggleMachineModule(amp, 1);
        offline.actionSaveCurrentSession(path);
        QVERIFY(offline.isSaved());
    }

    m_system->actionSetNetworkEnabled(true);
    m_system->actionLoadSessionFromFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->isDoneLoadingFromFile(), 30000);
    // The loaded machines are virtual again and numbered from 65536 in the order they were added,
    // the processor before the amplifier. The lookups below depend on that order.
    Machine *proc = m_system->machineMap().value(65536);
    Machine *amp = m_system->machineMap().value(65537);
    QVERIFY(proc && amp);
    QCOMPARE(amp->modelName(), QStringLiteral("ArcoL"));
    Group *group = m_system->groupMap().value(0);
    QVERIFY(group && group->hasMember(proc, 0) && group->hasMember(amp, 1));

    QSignalSpy progress(m_system.get(), &System::pairingProgressChanged);
    // The int() casts hand qMakePair a temporary; bound by reference, the class constants would
    // need a definition outside the class before C++17.
    for (const auto &pair : {qMakePair(proc, int(ProcHandle)), qMakePair(amp, int(AmpHandle))}) {
        Machine *m = pair.first;
        const int handle = pair.second;
        QVERIFY(readyOrphan(handle));
        m_system->actionPairVirtualMachineToOrphan(m, m_system->orphanMap().value(handle));
        // The move to the new handle and the removal of the orphan are expected right after the
        // call, with no event loop in between. Only the verdict is waited for.
        QCOMPARE(m_system->machineMap().value(handle), m);
        QVERIFY(!m_system->orphanMap().contains(handle));
        QCOMPARE(m_system->toPairMachine(), m);
        QVERIFY(!m_system->isDonePairing());
        QTRY_VERIFY_WITH_TIMEOUT(m_system->isDonePairing(), 30000);
        QVERIFY(!m_system->hasIncompletePairing());
        // A finished pairing shows the end of its scale, 20000 here, although the verdict itself
        // comes after about 7 s.
        QCOMPARE(m_system->pairingProgress(), pairingTiming().limitMs);
        QCOMPARE(m->connectionStatus(), Machine::Connected);
    }
    // Progress grew in steps of the tick before it reached its end.
    QVERIFY2(progress.count() > 10, qPrintable(QString::number(progress.count())));

    // The session kept its values, and the devices hold every one of them.
    QCOMPARE(proc->name(), QStringLiteral("Stage L"));
    QCOMPARE(proc->parameter("in/1/gain")->value().toDouble(), -6.0);
    QCOMPARE(amp->parameter("out/2/gain")->value().toDouble(), -4.0);
    QVERIFY(proc->lastGroupsMetadata().isInModulesGroup.at(0).at(0));
    for (const auto &pair : {qMakePair(proc, int(ProcHandle)), qMakePair(amp, int(AmpHandle))}) {
        const QStringList names = configurationNames(pair.first);
        // Guards the comparison: with an empty or nearly empty list of names, differences() would
        // find nothing wrong and prove nothing.
        QVERIFY(names.size() > 300);
        const QStringList wrong = differences(pair.first, pair.second, names);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join('\n')));
    }
    QCOMPARE(deviceText(ProcHandle, "in/1/group/1/gain"), QStringLiteral("-5"));
    QCOMPARE(deviceText(AmpHandle, "in/2/group/1/gain"), QStringLiteral("-5"));
    QVERIFY(group->hasMember(proc, 0) && group->hasMember(amp, 1));

    // No orphan comes back for a paired device.
    QVERIFY(!m_system->orphanMap().contains(ProcHandle) && !m_system->orphanMap().contains(AmpHandle));
    // Meters flow, and the session's views get front-panel changes.
    QSignalSpy meter(proc->parameter("in/1/meter"), &Parameter::valueChanged);
    // Several changes are asked for, since a single one could be just the first value read.
    QTRY_VERIFY_WITH_TIMEOUT(meter.count() >= 3, 20000);
    QVERIFY(command(ProcHandle, "set 100 in/2/name Kick"));
    QTRY_COMPARE_WITH_TIMEOUT(proc->parameter("in/2/name")->value().toString(), QStringLiteral("Kick"), 20000);
    QVERIFY(!m_system->orphanMap().contains(ProcHandle) && !m_system->orphanMap().contains(AmpHandle));
}

void TstPairingNetwork::conflictResolved_data()
{
    QTest::addColumn<bool>("apply");
    QTest::newRow("apply: the session wins") << true;
    QTest::newRow("load: the device wins") << false;
}

// A paired device away from the network is changed from its front panel;
// back, the machine stays dirty until the user says which side wins.
void TstPairingNetwork::conflictResolved()
{
    QFETCH(bool, apply);
    Machine *m = addVirtual(QStringLiteral("Pelion"), QStringLiteral("FOH"));
    // Written while the machine is still virtual, so the value gets to the device only through the
    // pairing.
    m->writeParameter("in/1/gain", -6.0);
    QVERIFY(pairAndWait(m, ProcHandle));
    QVERIFY(!m_system->hasIncompletePairing());
    QCOMPARE(deviceText(ProcHandle, "in/1/gain"), QStringLiteral("-6"));

    // Refusal comes before the drop, or the application could reconnect before the value is
    // changed. The order after that matters too: wait for Disconnected, change the gain from -6 to
    // 4 on the device, then let the application in again, so that the change is first met on
    // reconnecting.
    QVERIFY(command(ProcHandle, "refuse on"));
    QVERIFY(command(ProcHandle, "drop"));
    QTRY_COMPARE_WITH_TIMEOUT(m->connectionStatus(), Machine::Disconnected, 20000);
    QVERIFY(command(ProcHandle, "set 100 in/1/gain 4"));
    LogCapture log;
    QVERIFY(command(ProcHandle, "refuse off"));
    QTRY_COMPARE_WITH_TIMEOUT(m->connectionStatus(), Machine::ConnectedDirty, 30000);
    // One slot was changed, so one mismatch is expected, and it must name that slot. The capture
    // starts after the disconnection and so covers the reconnection alone.
    QCOMPARE(log.count("offline != online"), 1);
    QVERIFY(log.contains("in/1/gain"));
    // Finding the conflict must not settle it: the session still has -6 while the device has 4.
    QCOMPARE(m->parameter("in/1/gain")->value().toDouble(), -6.0);

    if (apply)
        m->actionResolveConflictApply();
    else
        m->actionResolveConflictLoad();
    QTRY_COMPARE_WITH_TIMEOUT(m->connectionStatus(), Machine::Connected, 30000);
    // Applying ends with -6 on both sides, loading with 4. The parameter, the session JSON and the
    // device are each checked, since one of them could keep the losing value.
    const double wanted = apply ? -6.0 : 4.0;
    QCOMPARE(m->parameter("in/1/gain")->value().toDouble(), wanted);
    QCOMPARE(m->toSessionJson().toObject().value("in/1/gain").toDouble(), wanted);
    // Connected may be reported while the applied values are still on their way, so the device is
    // read only after the marker.
    QVERIFY(syncWithDevice(ProcHandle));
    QCOMPARE(deviceText(ProcHandle, "in/1/gain"), QString::number(wanted));
    QCOMPARE(m->name(), QStringLiteral("FOH"));
    // The resolution is over: a front-panel change is taken as usual.
    QVERIFY(command(ProcHandle, "set 100 in/3/name Vox"));
    QTRY_COMPARE_WITH_TIMEOUT(m->parameter("in/3/name")->value().toString(), QStringLiteral("Vox"), 20000);
    QCOMPARE(m->connectionStatus(), Machine::Connected);
}

void TstPairingNetwork::disturbedPairing_data()
{
    QTest::addColumn<QString>("disturbance");
    QTest::newRow("new session 3 s into a pairing") << "new session";
    QTest::newRow("two pairings 2 s apart") << "two pairings";
    QTest::newRow("unwritable data location") << "unwritable";
    QTest::newRow("unpair") << "unpair";
    QTest::newRow("edits and mute-all during the pairing") << "edits";
    QTest::newRow("conflict resolved with the device's values during the pairing") << "resolved";
}

// The rows share the start, a virtual processor with gain -6 and delay 1.5 and the orphan waiting
// for it. Each branch then runs one disturbance to its end and returns, so nothing carries over
// from one to the next.
void TstPairingNetwork::disturbedPairing()
{
    QFETCH(QString, disturbance);
    Machine *first = addVirtual(QStringLiteral("Pelion"), QStringLiteral("Left"));
    first->writeParameter("in/1/gain", -6.0);
    first->writeParameter("out/2/delay", 1.5);
    QVERIFY(readyOrphan(ProcHandle));

    if (disturbance == QLatin1String("new session")) {
        QPointer<Machine> guard(first);
        m_system->actionPairVirtualMachineToOrphan(first, m_system->orphanMap().value(ProcHandle));
        // 3 s is before the check at 4 s, so the session is replaced while the pairing still has
        // its check to come. The QPointer turns null once the machine is deleted, which shows that
        // the check really runs without it.
        QTest::qWait(3000);
        QVERIFY(!m_system->isDonePairing());
        m_system->actionNewSession();
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
        // The check runs on nothing and the progress ends.
        QTRY_VERIFY_WITH_TIMEOUT(m_system->isDonePairing(), 20000);
        const int progress = m_system->pairingProgress();
        QTest::qWait(pairingTiming().progressTickMs * 4);
        // Progress must stand still for four ticks once the pairing is over; a tick timer left
        // running would move it.
        QCOMPARE(m_system->pairingProgress(), progress);
        QCOMPARE(m_system->toPairMachine(), nullptr);
        // The device let go comes back as an orphan.
        QVERIFY(readyOrphan(ProcHandle));
        return;
    }

    if (disturbance == QLatin1String("two pairings")) {
        Machine *second = addVirtual(QStringLiteral("Pelion"), QStringLiteral("Right"));
        second->writeParameter("in/1/gain", -12.0);
        second->writeParameter("out/3/delay", 4.0);
        QVERIFY(readyOrphan(OtherProcHandle));
        m_system->actionPairVirtualMachineToOrphan(first, m_system->orphanMap().value(ProcHandle));
        QTest::qWait(2000);
        m_system->actionPairVirtualMachineToOrphan(second, m_system->orphanMap().value(OtherProcHandle));
        QCOMPARE(m_system->toPairMachine(), second);
        // The first check passes; the flags belong to the second pairing.
        QTest::qWait(pairingTiming().checkDelayMs + pairingTiming().recheckDelayMs - 1500);
        // The wait was 4000 + 3000 - 1500 = 5500 ms after the second pairing, which is about 7500
        // ms after the first. The first has passed its 7000 ms by then while the second still
        // lacks 1500 ms, so being done here would mean the first verdict had ended the second
        // pairing.
        QVERIFY(!m_system->isDonePairing());
        QTRY_VERIFY_WITH_TIMEOUT(m_system->isDonePairing(), 30000);
        QVERIFY(!m_system->hasIncompletePairing());
        QVERIFY(syncWithDevice(ProcHandle));
        QVERIFY(syncWithDevice(OtherProcHandle));
        // The two machines carry different gains and names, so values sent to the wrong device
        // would show.
        QCOMPARE(deviceText(ProcHandle, "in/1/gain"), QStringLiteral("-6"));
        QCOMPARE(deviceText(ProcHandle, "name"), QStringLiteral("Left"));
        QCOMPARE(deviceText(OtherProcHandle, "in/1/gain"), QStringLiteral("-12"));
        QCOMPARE(deviceText(OtherProcHandle, "name"), QStringLiteral("Right"));
        QStringList wrong = differences(first, ProcHandle, configurationNames(first));
        wrong += differences(second, OtherProcHandle, configurationNames(second));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join('\n')));
        return;
    }

    if (disturbance == QLatin1String("unwritable")) {
        // The data directory is a file: nothing can be written there.
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // The directory has to go before a file can take its name, and its parent must exist for
        // that file to be created.
        QDir(dataDir).removeRecursively();
        QDir().mkpath(QFileInfo(dataDir).path());
        QFile blocker(dataDir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(pairAndWait(first, ProcHandle));
        // The file is taken away before the checks that follow, because a failing check returns at
        // once and would leave it in the way of later cases.
        QFile::remove(dataDir);
        QVERIFY(!m_system->hasIncompletePairing());
        QCOMPARE(first->connectionStatus(), Machine::Connected);
        QVERIFY(syncWithDevice(ProcHandle));
        QCOMPARE(deviceText(ProcHandle, "in/1/gain"), QStringLiteral("-6"));
        QCOMPARE(deviceText(ProcHandle, "name"), QStringLiteral("Left"));
        return;
    }

    if (disturbance == QLatin1String("edits")) {
        m_system->actionPairVirtualMachineToOrphan(first, m_system->orphanMap().value(ProcHandle));
        // 1 s into the pairing, before the check at 4 s. The gain was pushed as -6 and becomes -9
        // here, so a check that wrote the values from the start of the pairing again would bring
        // back -6.
        QTest::qWait(1000);
        first->writeParameter("in/1/gain", -9.0);
        m_system->actionToggleMuteAll();
        QVERIFY(m_system->muteAll());
        QTRY_VERIFY_WITH_TIMEOUT(m_system->isDonePairing(), 30000);
        QVERIFY(!m_system->hasIncompletePairing());
        QVERIFY(syncWithDevice(ProcHandle));
        // The check's second chance leaves what the user did meanwhile.
        QCOMPARE(first->parameter("in/1/gain")->value().toDouble(), -9.0);
        QCOMPARE(deviceText(ProcHandle, "in/1/gain"), QStringLiteral("-9"));
        QCOMPARE(first->parameter("mute_all")->value().toBool(), true);
        QCOMPARE(deviceText(ProcHandle, "mute_all"), QStringLiteral("true"));
        // The edits must not cost the pairing the values nobody touched. The expected text goes
        // through the slot's encoding because the stored delay may be rounded.
        QCOMPARE(deviceText(ProcHandle, "out/2/delay"), storedText("Pelion", "out/2/delay", 1.5));
        return;
    }

    if (disturbance == QLatin1String("resolved")) {
        // Time for a reconnection and the user's answer before the verdict.
        PairingTiming slow = pairingTiming();
        // The verdict now falls 8000 + 6000 = 14000 ms after the pairing. That leaves room to cut
        // the device off, change it and answer the conflict first; with the usual 7 s the verdict
        // could come before the answer.
        slow.checkDelayMs = 8000;
        slow.recheckDelayMs = 6000;
        slow.limitMs = 30000;
        m_system->setPairingTiming(slow);
        LogCapture log;
        m_system->actionPairVirtualMachineToOrphan(first, m_system->orphanMap().value(ProcHandle));
        // The pushed gain must be on the device before it is cut off. Otherwise a late push could
        // overwrite the 2 set below and there would be no conflict to resolve.
        QTRY_COMPARE_WITH_TIMEOUT(deviceText(ProcHandle, "in/1/gain"), QStringLiteral("-6"), 10000);
        // Away for a moment and changed from its front panel meanwhile.
        QVERIFY(command(ProcHandle, "refuse on"));
        QVERIFY(command(ProcHandle, "drop"));
        QTRY_COMPARE_WITH_TIMEOUT(first->connectionStatus(), Machine::Disconnected, 10000);
        QVERIFY(command(ProcHandle, "set 100 in/1/gain 2"));
        QVERIFY(command(ProcHandle, "refuse off"));
        QTRY_COMPARE_WITH_TIMEOUT(first->connectionStatus(), Machine::ConnectedDirty, 20000);
        // Makes sure the conflict came up before the check. Had the check already run, the rest
        // would pass without testing what it is meant to.
        QVERIFY(!log.contains("Checking machine pairing completion"));
        first->actionResolveConflictLoad();
        QTRY_COMPARE_WITH_TIMEOUT(first->connectionStatus(), Machine::Connected, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains("Pairing incomplete") || log.contains("Pairing completed"), 30000);
        QVERIFY(syncWithDevice(ProcHandle));
        // The pairing's second chance leaves what the user chose.
        QCOMPARE(first->parameter("in/1/gain")->value().toDouble(), 2.0);
        QCOMPARE(deviceText(ProcHandle, "in/1/gain"), QStringLiteral("2"));
        // The check may call the pairing complete or incomplete, but it must not write the
        // session's old -6 over the 2 the user chose.
        QVERIFY(log.contains("writes nothing again"));
        return;
    }

    if (disturbance == QLatin1String("unpair")) {
        QVERIFY(pairAndWait(first, ProcHandle));
        QVERIFY(!m_system->hasIncompletePairing());
        Machine *other = addVirtual(QStringLiteral("Pelion"), QStringLiteral("Spare"));
        // The first machine gave up 65536 when it was paired, so the spare gets it. Unpairing then
        // has to find another free handle, 65537, instead of returning to the old one.
        QCOMPARE(other->handle(), 65536);
        const QJsonObject before = first->toSessionJson().toObject();
        m_system->actionUnpairMachine(first);
        QCOMPARE(first->handle(), 65537);
        QCOMPARE(first->connectionStatus(), Machine::Virtual);
        QCOMPARE(m_system->machineMap().value(65537), first);
        QVERIFY(!m_system->machineMap().contains(ProcHandle));
        QJsonObject after = first->toSessionJson().toObject();
        QCOMPARE(after.value("handle").toInt(), 65537);
        // The handle is the one entry that may differ, so it is set back to the earlier value, and
        // the rest of the JSON has to match exactly.
        after.insert("handle", before.value("handle"));
        QCOMPARE(after, before);
        // The device announces itself again and is an orphan.
        Machine *orphan = readyOrphan(ProcHandle);
        QVERIFY(orphan);
        QVERIFY(orphan != first);
        QCOMPARE(orphan->parameter("in/1/gain")->value().toDouble(), -6.0);
        // Virtual again, edits stay local.
        first->writeParameter("in/1/gain", -20.0);
        // Had the edit been sent to the device, it would arrive before the marker, so a gain still
        // at -6 after the sync shows that it stayed local.
        QVERIFY(syncWithDevice(ProcHandle));
        QCOMPARE(deviceText(ProcHandle, "in/1/gain"), QStringLiteral("-6"));
        return;
    }
    // Reached when a row names a disturbance without a branch; without this such a row would pass
    // having tested nothing.
    QFAIL("unknown row");
}

// The device refuses the records while the session is pushed (its place in
// the workspace, the presets of its outputs): the pairing's second chance
// writes them as records, and the device ends with the session's.
void TstPairingNetwork::missedRecordsGetSecondChance_data()
{
    QTest::addColumn<QStringList>("missed");
    QTest::newRow("position") << QStringList { "metadata" };
    QTest::newRow("output presets") << QStringList { "outputs_metadata" };
    QTest::newRow("both") << QStringList { "metadata", "outputs_metadata" };
}

void TstPairingNetwork::missedRecordsGetSecondChance()
{
    QFETCH(QStringList, missed);
    Machine *m = addVirtual(QStringLiteral("Pelion"), QStringLiteral("FOH"));
    m->actionSetPosition(QPoint(400, 300));
    m->actionApplyPresetStartingAtChannel(0, QStringLiteral("V12"), QStringLiteral("BI-AMP"));
    const OutputsMetadata outputs = m->parameter("outputs_metadata")->value().value<OutputsMetadata>();
    // Makes sure the preset really filled the record; with an empty one the comparison at the end
    // would say little.
    QVERIFY(outputs.presetIds.at(0) > 1 && outputs.syncIds.at(0) == 1);
    // Taken before the pairing, so the expected records come from the prepared session and not
    // from anything the device sends back later.
    const QMap<QString, QString> wanted {
        { "metadata", storedText("Pelion", "metadata", m->parameter("metadata")->value()) },
        { "outputs_metadata", storedText("Pelion", "outputs_metadata", QVariant::fromValue(outputs)) }
    };
    Machine *orphan = readyOrphan(ProcHandle);
    QVERIFY(orphan);
    // What the device holds now differs from the session.
    for (const QString &path : wanted.keys())
        QVERIFY(comparableText(deviceTexts(ProcHandle, { path }).value(path)) != wanted.value(path));

    // The device keeps its records through the push.
    for (const QString &path : missed)
        QVERIFY(command(ProcHandle, QStringLiteral("pin %1 %2").arg(ProcHandle).arg(path)));
    // The pins must be in place before this call, since the push that has to be refused begins
    // here.
    m_system->actionPairVirtualMachineToOrphan(m, orphan);
    for (const QString &path : missed) {
        const QByteArray refused = QStringLiteral("set of pinned slot %1 refused").arg(path).toUtf8();
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.output(ProcHandle).contains(refused), 20000);
    }
    // Unpinned only after each refusal has been seen in the simulator's output. Any earlier and
    // the push itself could succeed, leaving nothing to the second chance; too late and the second
    // write would be refused as well. The next line confirms that the verdict is still to come.
    QVERIFY(command(ProcHandle, QStringLiteral("unpin %1 all").arg(ProcHandle)));
    QVERIFY(!m_system->isDonePairing());

    QTRY_VERIFY_WITH_TIMEOUT(m_system->isDonePairing(), 30000);
    QVERIFY(!m_system->hasIncompletePairing());
    QVERIFY(syncWithDevice(ProcHandle));
    for (const QString &path : wanted.keys())
        QCOMPARE(comparableText(deviceTexts(ProcHandle, { path }).value(path)), wanted.value(path));
    QTRY_COMPARE_WITH_TIMEOUT(m->position(), QPoint(400, 300), 10000);
    QCOMPARE(m->outputList().at(1)->presetId(), outputs.presetIds.at(1));
    QCOMPARE(m->outputList().at(1)->syncId(), 1);
}

// The first column selects how the call is spoiled, the second is the text the log must contain
// for it.
void TstPairingNetwork::refusedPairing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no virtual machine") << "null virtual" << "invalid virtual machine";
    QTest::newRow("no orphan") << "null orphan" << "invalid orphan machine handle";
    QTest::newRow("orphan already in the session") << "taken orphan" << "invalid orphan machine handle";
    QTest::newRow("a network machine as the virtual one") << "network machine" << "invalid virtual machine";
    QTest::newRow("model mismatch") << "model" << "Pairing refused";
}

// A pairing that cannot be made changes nothing: not the session, not the
// orphans, not the pairing flags, not the device.
void TstPairingNetwork::refusedPairing()
{
    QFETCH(QString, fault);
    QFETCH(QString, logged);
    Machine *virtualMachine = addVirtual(fault == QLatin1String("model") ? QStringLiteral("ArcoL") : QStringLiteral("Pelion"),
                                         QStringLiteral("Prepared"));
    virtualMachine->writeParameter("in/1/gain", -6.0);
    Machine *orphan = readyOrphan(ProcHandle);
    QVERIFY(orphan && readyOrphan(OtherProcHandle));
    // Both rows need a device that is already in the session. One offers it as the orphan, the
    // other as the virtual machine, and the other argument stays valid so that a single fault is
    // tested.
    if (fault == QLatin1String("taken orphan") || fault == QLatin1String("network machine")) {
        Machine *taken = readyOrphan(OtherProcHandle);
        m_system->actionAddOrphanMachineToSession(taken);
        QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().value(OtherProcHandle) == taken, 20000);
        if (fault == QLatin1String("taken orphan"))
            orphan = taken;
        else
            virtualMachine = taken;
    }
    // The gain is noted only after this, so nothing sent during the preparation can arrive later
    // and look like an effect of the refused pairing.
    QVERIFY(syncWithDevice(ProcHandle));
    const QString gainBefore = deviceText(ProcHandle, "in/1/gain");
    const QMap<int, Machine *> machines = m_system->machineMap();
    const QMap<int, Machine *> orphans = m_system->orphanMap();
    const int handle = virtualMachine->handle();
    // Both spies start after the preparation, so a count above 0 can come only from the refused
    // call or the wait after it.
    QSignalSpy done(m_system.get(), &System::isDonePairingChanged);
    QSignalSpy progress(m_system.get(), &System::pairingProgressChanged);

    LogCapture log;
    // Null is passed only in the call itself; the variables keep their machines, so the handle can
    // still be compared afterwards.
    m_system->actionPairVirtualMachineToOrphan(fault == QLatin1String("null virtual") ? nullptr : virtualMachine,
                                               fault == QLatin1String("null orphan") ? nullptr : orphan);
    QVERIFY(log.contains(logged));
    QCOMPARE(m_system->machineMap(), machines);
    QCOMPARE(m_system->orphanMap(), orphans);
    QCOMPARE(virtualMachine->handle(), handle);
    QVERIFY(m_system->isDonePairing());
    QCOMPARE(m_system->toPairMachine(), nullptr);
    // Long enough for a progress timer started by mistake to tick several times.
    QTest::qWait(pairingTiming().progressTickMs * 4);
    QCOMPARE(done.count(), 0);
    QCOMPARE(progress.count(), 0);
    QVERIFY(syncWithDevice(ProcHandle));
    QCOMPARE(deviceText(ProcHandle, "in/1/gain"), gainBefore);
}

// The strings are matched by their parts later on: "group" anywhere creates the group, "null" at
// the start copies nothing, "input" at the end pastes to input 4. "output to group" copies like
// the hidden and shown rows but pastes like the group row. A new row has to fit these tests.
void TstPairingNetwork::eqOnDevices_data()
{
    QTest::addColumn<QString>("paste");
    QTest::newRow("input 2 to input 4 of another machine") << "input";
    QTest::newRow("input 1 to a group on two simulators") << "group";
    QTest::newRow("output EQ to a group") << "output to group";
    QTest::newRow("output 3 cell 5 hidden to output 4 hidden") << "hidden";
    QTest::newRow("output 3 cell 5 hidden to output 4 shown") << "shown";
    QTest::newRow("null EQ to an input") << "null to input";
    QTest::newRow("null EQ to a group") << "null to group";
}

// EQ copy and paste between two processors on two simulators, and onto a
// group with members on both; what the devices hold afterwards.
void TstPairingNetwork::eqOnDevices()
{
    QFETCH(QString, paste);
    Machine *a = readyOrphan(ProcHandle);
    Machine *b = readyOrphan(OtherProcHandle);
    QVERIFY(a && b);
    m_system->actionAddOrphanMachineToSession(a);
    m_system->actionAddOrphanMachineToSession(b);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().value(ProcHandle) == a, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().value(OtherProcHandle) == b, 20000);

    // Source values on machine a, within what the views allow (a paste
    // takes values through those limits).
    for (const char *slope : {"in/1/low_shelf/1/slope", "in/1/low_shelf/2/slope", "in/2/low_shelf/1/slope",
                              "out/3/low_shelf/slope", "out/3/high_shelf/slope"})
        a->writeParameter(slope, 12.0);
    // Three sources are set up for the different rows: input 1 for the group, input 2 for the
    // input paste and output 3 for the output rows. Cell 5 of output 3 is hidden, so its gain of 6
    // must not be copied.
    a->writeParameter("in/1/eq/2/gain", 5.5);
    a->writeParameter("in/1/eq/2/freq", 315.0);
    a->writeParameter("in/1/low_shelf/1/gain", -3.0);
    a->writeParameter("in/2/eq/3/gain", 4.5);
    a->writeParameter("in/2/eq/3/freq", 2500.0);
    a->writeParameter("in/2/low_shelf/2/slope", 6.0);
    a->writeParameter("in/2/high_pass/freq", 80.0);
    a->writeParameter("out/3/eq/5/freq_hide", true);
    a->writeParameter("out/3/eq/5/gain", 6.0);
    a->writeParameter("out/3/eq/2/gain", -4.0);
    a->writeParameter("out/3/eq/1/gain", 2.0);

    Group *group = nullptr;
    QStringList groupSlots;
    if (paste.contains(QLatin1String("group"))) {
        m_system->actionAddGroup();
        group = m_system->groupMap().value(0);
        QVERIFY(group);
        // Module 2 of one machine and module 1 of the other are used, so the members' slots are
        // in/3/group/1 and in/2/group/1. With different inputs, a paste that used the same channel
        // on both machines would be noticed.
        group->actionToggleMachineModule(a, 2);
        group->actionToggleMachineModule(b, 1);
        // Members join when their devices' records come back.
        QTRY_VERIFY_WITH_TIMEOUT(group->hasMember(a, 2) && group->hasMember(b, 1), 20000);
        // Distinct values for what a paste must leave alone. The low shelf at -2 is replaced by -3
        // when an input EQ is pasted but stays when an output EQ is, and the high shelf at 3 stays
        // in that case too.
        group->mute()->actionSet(true);
        group->gain()->actionSet(-5.0);
        group->polarity()->actionSet(true);
        group->delay()->actionSet(2.0);
        group->lowShelf1()->gain()->actionSet(-2.0);
        group->highShelf()->gain()->actionSet(3.0);
        for (const QString &name : a->parameterNames()) {
            if (name.startsWith(QLatin1String("in/3/group/1/")))
                groupSlots << name;
        }
        QVERIFY(groupSlots.size() > 20);
    }
    // Only the hidden row hides cell 5 on the target as well. The gain of -2 there has to survive
    // in both rows, while cell 2 goes from 0 to the copied -4.
    b->writeParameter("out/4/eq/5/freq_hide", paste == QLatin1String("hidden"));
    b->writeParameter("out/4/eq/5/gain", -2.0);
    b->writeParameter("out/4/eq/2/gain", 0.0);
    b->writeParameter("in/4/gain", -1.5);
    QVERIFY(syncWithDevice(ProcHandle));
    QVERIFY(syncWithDevice(OtherProcHandle));

    // Copy.
    m_system->setCurrentGroup(nullptr);
    m_system->setCurrentMachine(a);
    QJsonObject copied;
    if (paste.startsWith(QLatin1String("null"))) {
        // With neither a machine nor a group selected, the copy has no source, and the JSON
        // expected from it stays empty.
        m_system->setCurrentMachine(nullptr);
    } else if (paste == QLatin1String("input")) {
        // The first index is the input counted from 0, and the second is 0 for the input itself or
        // the number of an output counted from 1. So 1 and 0 mean in/2, 0 and 3 mean out/3, and
        // for the paste 3 and 0 mean in/4, 0 and 4 mean out/4.
        m_system->actionSetSettingsEqId(1);
        m_system->actionSetSubSettingsEqId(0);
        copied = a->eqToJson(1, 0).toObject();
    } else if (paste == QLatin1String("group")) {
        m_system->actionSetSettingsEqId(0);
        m_system->actionSetSubSettingsEqId(0);
        copied = a->eqToJson(0, 0).toObject();
    } else {
        m_system->actionSetSettingsEqId(0);
        m_system->actionSetSubSettingsEqId(3);
        copied = a->eqToJson(0, 3).toObject();
        QVERIFY(copied.contains("eq/2/gain"));
        QVERIFY(!copied.contains("eq/5/gain"));
    }
    m_system->actionCopyCurrentEq();

    // What the devices hold before the paste.
    const QStringList bInput = eqNames(b, QStringLiteral("in/4/")) << QStringLiteral("in/4/gain");
    const QStringList bOutput = eqNames(b, QStringLiteral("out/4/"));
    const QMap<QString, QString> bInputBefore = deviceTexts(OtherProcHandle, bInput);
    const QMap<QString, QString> bOutputBefore = deviceTexts(OtherProcHandle, bOutput);
    QStringList bGroupSlots;
    // Only the first four characters differ between the members: in/3/group/1/eq/2/gain becomes
    // in/2/group/1/eq/2/gain. In rows without a group both lists are empty, and so are the
    // readings taken from them.
    for (const QString &name : groupSlots)
        bGroupSlots << QString(name).replace(0, 4, QStringLiteral("in/2"));
    const QMap<QString, QString> aGroupBefore = deviceTexts(ProcHandle, groupSlots);
    const QMap<QString, QString> bGroupBefore = deviceTexts(OtherProcHandle, bGroupSlots);

    // Paste.
    if (group) {
        // The selection decides where the paste goes, so the machine is cleared before the group
        // is chosen.
        m_system->setCurrentMachine(nullptr);
        m_system->setCurrentGroup(group);
    } else if (paste.endsWith(QLatin1String("input"))) {
        m_system->setCurrentMachine(b);
        m_system->actionSetSettingsEqId(3);
        m_system->actionSetSubSettingsEqId(0);
    } else {
        m_system->setCurrentMachine(b);
        m_system->actionSetSettingsEqId(0);
        m_system->actionSetSubSettingsEqId(4);
    }
    LogCapture log;
    m_system->actionPasteCurrentEq();
    QVERIFY(syncWithDevice(ProcHandle));
    QVERIFY(syncWithDevice(OtherProcHandle));

    // Reads the same slots again and returns the first that is wrong, or an empty string. With
    // prefix in/4/, the slot in/4/eq/3/gain is looked up as eq/3/gain: if the copied EQ has it,
    // the device must hold that value, here 4.5, and otherwise what it held before. So a slot the
    // paste should not have touched is caught as well.
    const auto expectAfter = [&](int handle, const QMap<QString, QString> &before, const QString &prefix,
                                 const QJsonObject &eq, const QStringList &untouched) {
        const QMap<QString, QString> after = deviceTexts(handle, before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QString rel = it.key().mid(prefix.size());
            QString wanted = it.value();
            if (eq.contains(rel) && !untouched.contains(rel))
                wanted = storedText(QStringLiteral("Pelion"), it.key(), eq.value(rel).toVariant());
            if (comparableText(after.value(it.key())) != comparableText(wanted))
                return QStringLiteral("%1: device %2, wanted %3").arg(it.key(), after.value(it.key()), wanted);
        }
        return QString();
    };
    QString wrong;
    if (paste == QLatin1String("input")) {
        QVERIFY(copied.contains("high_pass/freq") && copied.contains("eq/3/freq_hide"));
        wrong = expectAfter(OtherProcHandle, bInputBefore, QStringLiteral("in/4/"), copied, {});
        QCOMPARE(deviceText(OtherProcHandle, "in/4/eq/3/gain"), QStringLiteral("4.5"));
        QCOMPARE(b->eqToJson(3, 0).toObject(), copied);
    } else if (paste == QLatin1String("group") || paste == QLatin1String("output to group")) {
        // Members take what the clipboard has; mute, gain, polarity, delay and
        // what the clipboard lacks stay.
        const QStringList kept {"mute", "gain", "polarity", "delay", "name"};
        // An input's EQ can carry keys that a group paste is meant to leave alone. With them
        // removed, expectAfter() wants the members' earlier values there, for instance a gain
        // still at -5.
        QJsonObject eq = copied;
        for (const QString &key : kept)
            eq.remove(key);
        wrong = expectAfter(ProcHandle, aGroupBefore, QStringLiteral("in/3/group/1/"), eq, {});
        if (wrong.isEmpty())
            wrong = expectAfter(OtherProcHandle, bGroupBefore, QStringLiteral("in/2/group/1/"), eq, {});
        QCOMPARE(group->gain()->value(), -5.0);
        QCOMPARE(group->mute()->value(), true);
        QCOMPARE(group->polarity()->value(), true);
        QCOMPARE(deviceText(OtherProcHandle, "in/2/group/1/gain"), QStringLiteral("-5"));
        QCOMPARE(deviceText(ProcHandle, "in/3/group/1/mute"), QStringLiteral("true"));
        if (paste == QLatin1String("group")) {
            QCOMPARE(deviceText(OtherProcHandle, "in/2/group/1/eq/2/gain"), QStringLiteral("5.5"));
            QCOMPARE(deviceText(ProcHandle, "in/3/group/1/low_shelf/1/gain"), QStringLiteral("-3"));
        } else {
            // An output's EQ has no low shelf 1 nor FIR high shelf: the group keeps its own.
            QCOMPARE(deviceText(ProcHandle, "in/3/group/1/low_shelf/1/gain"), QStringLiteral("-2"));
            QCOMPARE(deviceText(OtherProcHandle, "in/2/group/1/fir_high_shelf/gain"), QStringLiteral("3"));
            QCOMPARE(deviceText(OtherProcHandle, "in/2/group/1/eq/1/gain"), QStringLiteral("2"));
        }
    } else if (paste == QLatin1String("hidden") || paste == QLatin1String("shown")) {
        const bool hidden = paste == QLatin1String("hidden");
        wrong = expectAfter(OtherProcHandle, bOutputBefore, QStringLiteral("out/4/"), copied, {});
        QCOMPARE(deviceText(OtherProcHandle, "out/4/eq/2/gain"), QStringLiteral("-4"));
        QCOMPARE(deviceText(OtherProcHandle, "out/4/eq/5/gain"), QStringLiteral("-2"));
        QCOMPARE(deviceText(OtherProcHandle, "out/4/eq/5/freq_hide"), hidden ? QStringLiteral("true") : QStringLiteral("false"));
        // The paste must report the unavailable cell when the target hides it, and must not do so
        // when the cell is shown.
        QCOMPARE(log.count("is unavailable. EQ parameter can't be pasted") > 0, hidden);
    } else {
        // A null EQ: nothing on any device changes.
        wrong = expectAfter(OtherProcHandle, bInputBefore, QStringLiteral("in/4/"), QJsonObject(), {});
        // With an empty EQ, expectAfter() wants the earlier value in each slot. For the row that
        // pastes to an input, the group readings are empty and these two calls compare nothing.
        if (wrong.isEmpty())
            wrong = expectAfter(ProcHandle, aGroupBefore, QStringLiteral("in/3/group/1/"), QJsonObject(), {});
        if (wrong.isEmpty())
            wrong = expectAfter(OtherProcHandle, bGroupBefore, QStringLiteral("in/2/group/1/"), QJsonObject(), {});
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Runs the cases under a QCoreApplication, which supplies the event loop the waits and timers need
// without a display.
QTEST_GUILESS_MAIN(TstPairingNetwork)
#include "tst_pairingnetwork.moc"
