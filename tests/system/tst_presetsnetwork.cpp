#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "comdispatch.h"
#include "input.h"
#include "jsonfile.h"
#include "outputsmetadata.h"
#include "labrig.h"
#include "machine.h"
#include "output.h"
#include "parameter.h"
#include "presetinfo.h"
#include "slotmap.h"
#include "slotmetatypes.h"
#include "system.h"

// Presets and configuration files against a simulated Pelion (handle 100)
// on host 2 of a test network; the application's model on host 1. What the
// device holds is read back from the device itself.
class TstPresetsNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void twoOutputVariantLandsOnDevice();
    void unknownPresetSendsNothing();
    void configurationLoadsOntoDevice();
    void badConfigurationSendsNothing();
    void configurationLoadWithoutDeviceFails_data();
    void configurationLoadWithoutDeviceFails();
    void dropAfterPresetApplyLeavesNoPhantom_data();
    void dropAfterPresetApplyLeavesNoPhantom();

private:
    // The device's values of these slots, read over the connection.
    QMap<QString, QVariant> deviceValues(const QStringList &names)
    {
        return LabRig::readThroughSession(m_system.get(), 100, names);
    }
    int deviceSets() { return m_rig.deviceSets(100); }
    // A write that surely reaches the device after everything sent before it.
    void syncWithDevice();
    Machine *device() const { return m_system->machineByHandle(100); }
    // The device's machine taken into the session, connected and refreshed.
    Machine *sessionMachine();
    // Drops the connection, from the device's side or the application's,
    // and waits until the machine is connected again without a conflict.
    bool dropAndReconnect(Machine *m, const QString &side, bool refuseAfterDrop = false);

    LabRig m_rig;
    QTemporaryDir m_dir;
    std::unique_ptr<System> m_system;
};

namespace {
// Encoding and decoding gives an expected value the rounding and type that the slot's wire form
// imposes, so it can be compared with a value read back.
QVariant roundTrip(const QString &name, const QVariant &value)
{
    const SlotDef &def = SlotMap::slotMapForModel(QStringLiteral("Pelion")).slotByName(name);
    return def.decode(def.encode(value));
}

// Numbers match within a tolerance of 1e-9, scaled by the size of a once that exceeds 1: for 20000
// it is 0.00002.
bool same(const QVariant &a, const QVariant &b)
{
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    if (aNumber && bNumber && a.type() != QVariant::String && b.type() != QVariant::String)
        return qAbs(x - y) <= 1e-9 * qMax(1.0, qAbs(x));
    return a == b;
}
} // namespace

void TstPresetsNetwork::initTestCase()
{
    // As the application does at start-up: the records compare by value.
    registerSlotMetaTypes();
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_rig.start({ { 100, "Pelion", "Proc" } }), qPrintable(m_rig.error()));
    m_system = std::make_unique<System>();
    MachineTiming timing;
    timing.configLoadDelayMs = 500;
    timing.configMetadataDelayMs = 500;
    m_system->setMachineTiming(timing);
    QVERIFY(LabRig::readyOrphan(m_system.get(), 100));
}

void TstPresetsNetwork::cleanupTestCase()
{
    m_system.reset();
    m_rig.finish();
}

void TstPresetsNetwork::syncWithDevice()
{
    const QString marker = QStringLiteral("in/4/name");
    // The marker's own write raises the count, so the next call gets a different text: after
    // "mark41" comes at least "mark42". A text left by an earlier call therefore cannot end the
    // wait too soon.
    const QString text = QStringLiteral("mark%1").arg(deviceSets());
    m_system->sendMessage(ComMessage(100, ComMessage::Write, marker, text));
    // The expression is evaluated again on each try, so each try sends a fresh read.
    QTRY_COMPARE_WITH_TIMEOUT(deviceValues({ marker }).value(marker).toString(), text, 20000);
}

// A two-output variant applied at output 3: the device holds the variant's
// every setting on outputs 3 and 4, module preset number 0, component
// numbers 0.1 and 0.2, the ids in its outputs record, and input 2 has no preset.
void TstPresetsNetwork::twoOutputVariantLandsOnDevice()
{
    Machine *m = device();
    QVERIFY(m);
    // Input 2 first gets a preset of its own; otherwise the 0 and empty name expected later could
    // simply be what it started with.
    m_system->sendMessage(ComMessage(100, ComMessage::Write, QStringLiteral("in/2/preset_number"), 9));
    m_system->sendMessage(
        ComMessage(100, ComMessage::Write, QStringLiteral("in/2/preset_name"), QStringLiteral("HOUSE")));
    QTRY_COMPARE_WITH_TIMEOUT(deviceValues({ "in/2/preset_name" }).value("in/2/preset_name").toString(),
        QStringLiteral("HOUSE"), 20000);

    // Outputs 3 and 4 in module B, whatever the device was left with.
    for (Output *output : { m->outputList().at(2), m->outputList().at(3) })
        output->routing()->actionSet(QStringLiteral("DSP B"));
    // Indexes count from zero, so 2 and 3 are outputs 3 and 4. Comparing the whole list also shows
    // that no other output is in this module.
    QTRY_COMPARE_WITH_TIMEOUT(m->moduleIndexList(QStringLiteral("DSP B")), (QList<int> { 2, 3 }), 20000);

    const PresetInfo *preset = m_system->presetLibrary().presetByName(QStringLiteral("V12"));
    QVERIFY(preset);
    const QString variant = QStringLiteral("BI-AMP");
    // The variant's position in the names list picks its id from the ids list.
    const int id = preset->variantIds().at(preset->variantNames().indexOf(variant));
    QVERIFY(m->canApplyPresetStartingAtChannel(2, preset->name(), preset->variantNames().indexOf(variant)));
    m->actionApplyPresetStartingAtChannel(2, preset->name(), variant);

    QTRY_COMPARE_WITH_TIMEOUT(m->outputList().at(3)->presetId(), id, 20000);
    const SlotMap &map = SlotMap::slotMapForModel(QStringLiteral("Pelion"));
    const QList<QVariantMap> data = preset->outputsData(variant);
    QMap<QString, QVariant> expected;
    // Entry 0 of the data belongs to "out/3/" and entry 1 to "out/4/".
    for (int i = 0; i < data.size(); ++i) {
        const QString prefix = QStringLiteral("out/%1/").arg(3 + i);
        for (auto it = data.at(i).cbegin(); it != data.at(i).cend(); ++it) {
            const QString slot = prefix + it.key();
            // Preset fields without a slot on this model, and status values, are left out of the
            // comparison.
            if (map.slotByName(slot).isValid() && !Machine::isStatusValue(slot))
                expected.insert(slot, roundTrip(slot, it.value()));
        }
        expected.insert(prefix + "module_preset_number", 0);
        expected.insert(prefix + "composite_component_number",
            roundTrip(prefix + "composite_component_number", (i + 1) * 0.1));
    }
    expected.insert("in/2/preset_number", 0);
    expected.insert("in/2/preset_name", QString());
    // Guards against filters that drop nearly everything, which would let the loop below pass
    // without checking much.
    QVERIFY(expected.size() > 150);

    const QMap<QString, QVariant> held = deviceValues(expected.keys() + QStringList { "outputs_metadata" });
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(same(held.value(it.key()), it.value()),
            qPrintable(it.key() + ": " + held.value(it.key()).toString() + " != " + it.value().toString()));
    QCOMPARE(held.value("out/3/name").toString(), QStringLiteral("LO"));
    QCOMPARE(held.value("out/4/name").toString(), QStringLiteral("HI"));
    const OutputsMetadata md = held.value("outputs_metadata").value<OutputsMetadata>();
    // Entries follow the outputs from index 0. The other six still hold 1 and 0 only because this
    // case runs before the configuration case, which applies presets elsewhere.
    QCOMPARE(md.presetIds, (QList<int> { 1, 1, id, id, 1, 1, 1, 1 }));
    QCOMPARE(md.syncIds, (QList<int> { 0, 0, 2, 2, 0, 0, 0, 0 }));
}

void TstPresetsNetwork::unknownPresetSendsNothing()
{
    Machine *m = device();
    QVERIFY(m);
    syncWithDevice();
    const int before = deviceSets();
    // Rules out -1 from a missing reply and 0 from output that did not match, neither of which is
    // a usable starting count.
    QVERIFY(before > 0);
    // An expected message that never appears fails the test, so each of the two calls must be
    // refused with this error: the first for its preset, the second for its variant.
    QTest::ignoreMessage(QtCriticalMsg, "can't load preset on this channel");
    m->actionApplyPresetStartingAtChannel(0, QStringLiteral("NO SUCH SPEAKER"), QStringLiteral("MONO"));
    QTest::ignoreMessage(QtCriticalMsg, "can't load preset on this channel");
    m->actionApplyPresetStartingAtChannel(0, QStringLiteral("V12"), QStringLiteral("NO SUCH VARIANT"));
    // The marker's own write is the only one the device sees.
    syncWithDevice();
    QCOMPARE(deviceSets(), before + 1);
}

// A configuration saved from a machine without a device, loaded onto the
// device: it holds the file's values, keeps its name and gets the outputs
// metadata after the second delay.
void TstPresetsNetwork::configurationLoadsOntoDevice()
{
    Machine *m = device();
    QVERIFY(m);
    Machine *source = new Machine(m_system.get(), 70000, QStringLiteral("Pelion"));
    source->actionSetName(QStringLiteral("Stage"));
    source->inputList().at(0)->gain()->actionSet(-7.5);
    source->outputList().at(5)->delay()->actionSet(3.0);
    // Index 4 with two outputs covers outputs 5 and 6, which is why output 6 is expected to show
    // V12 at the end.
    source->actionApplyPresetStartingAtChannel(4, QStringLiteral("V12"), QStringLiteral("BI-AMP"));
    source->actionApplyPresetStartingAtChannel(
        0, QStringLiteral("V18 SUB"), QStringLiteral("DIRECT RADIATION"));
    const QString file = m_dir.filePath("stage.crdmc");
    QVERIFY(source->actionSaveMachineConfigToFile(file));
    QVERIFY(m->isFileCompatibleWithMachineModel(file));

    m->actionLoadMachineConfigFromFile(file);
    const OutputsMetadata wanted = source->parameter("outputs_metadata")->value().value<OutputsMetadata>();
    // The metadata is sent last, so once the device holds it the other values can be read in a
    // single pass.
    QTRY_COMPARE_WITH_TIMEOUT(
        deviceValues({ "outputs_metadata" }).value("outputs_metadata").value<OutputsMetadata>(), wanted,
        30000);

    QStringList names;
    for (const QString &name : source->parameterNames()) {
        if (Machine::isConfigFileParameter(name, QStringLiteral("Pelion")) && name != "outputs_metadata"
            && SlotMap::slotMapForModel("Pelion").slotByName(name).isValid())
            names.append(name);
    }
    QVERIFY(names.size() > 500);
    const QMap<QString, QVariant> held = deviceValues(names + QStringList { "name" });
    for (const QString &name : qAsConst(names)) {
        const QVariant wanted = roundTrip(name, source->parameter(name)->value());
        QVERIFY2(same(held.value(name), wanted),
            qPrintable(name + ": " + held.value(name).toString() + " != " + wanted.toString()));
    }
    // The source was named "Stage"; the device must still have the name it was started with.
    QCOMPARE(held.value("name").toString(), QStringLiteral("Proc"));
    QTRY_COMPARE_WITH_TIMEOUT(m->outputList().at(5)->presetName()->value(), QStringLiteral("V12"), 10000);
    delete source;
}

void TstPresetsNetwork::badConfigurationSendsNothing()
{
    Machine *m = device();
    QVERIFY(m);
    const QString garbage = m_dir.filePath("garbage.crdmc");
    // The explicit length of 19, four bytes plus 15 characters, is needed because the data begins
    // with a zero byte, where a plain C string would end.
    QVERIFY(JsonFile::writeBytes(garbage, QByteArray("\x00\x00\x01\x00not zlib at all", 19)));
    const QString other = m_dir.filePath("other.json");
    // Readable JSON with a real setting, so only the model name stands between it and the device.
    QVERIFY(JsonFile::write(
        other, QJsonDocument(QJsonObject { { "model_name", "PelionF" }, { "in/1/gain", -20 } })));
    QVERIFY(!m->isFileCompatibleWithMachineModel(garbage));
    QVERIFY(!m->isFileCompatibleWithMachineModel(other));

    syncWithDevice();
    const int before = deviceSets();
    // The load is called despite the failed compatibility checks, to show that it refuses such
    // files by itself.
    m->actionLoadMachineConfigFromFile(garbage);
    m->actionLoadMachineConfigFromFile(other);
    syncWithDevice();
    QCOMPARE(deviceSets(), before + 1);
}

Machine *TstPresetsNetwork::sessionMachine()
{
    Machine *m = device();
    if (m && m_system->isOrphan(m)) {
        m_system->actionAddOrphanMachineToSession(m);
        if (!QTest::qWaitFor([&] { return m_system->machineMap().contains(100); }, 20000))
            return nullptr;
    }
    if (!QTest::qWaitFor(
            [&] { return m && m->connectionStatus() == Machine::Connected && m->isRefreshed(); }, 30000))
        return nullptr;
    return m;
}

bool TstPresetsNetwork::dropAndReconnect(Machine *m, const QString &side, bool refuseAfterDrop)
{
    if (side == QLatin1String("device")) {
        m_rig.send(100, refuseAfterDrop ? "refuse on\ndrop\n" : "drop\n");
    } else {
        if (refuseAfterDrop)
            m_rig.send(100, "refuse on\n");
        m_system->dispatcher()->disconnectClient(100);
    }
    if (!QTest::qWaitFor([&] { return m->connectionStatus() == Machine::Disconnected; }, 10000))
        return false;
    if (refuseAfterDrop)
        return true;
    if (!QTest::qWaitFor(
            [&] {
                return m->connectionStatus() == Machine::Connected
                    || m->connectionStatus() == Machine::ConnectedDirty;
            },
            30000))
        return false;
    // An echo lost with the connection may leave a difference: the device's side is the truth.
    if (m->connectionStatus() == Machine::ConnectedDirty)
        m->actionResolveConflictLoad();
    return QTest::qWaitFor(
        [&] { return m->connectionStatus() == Machine::Connected && m->isRefreshed(); }, 30000);
}

// A configuration load whose device is away when its settings are due, or
// was away meanwhile, or is away from the start, ends as failed; the device
// never gets the file's settings halfway.
void TstPresetsNetwork::configurationLoadWithoutDeviceFails_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("away at the settings step") << "away";
    QTest::newRow("dropped and back before the settings step") << "back";
    QTest::newRow("away from the start") << "start";
}

void TstPresetsNetwork::configurationLoadWithoutDeviceFails()
{
    QFETCH(QString, when);
    Machine *m = sessionMachine();
    QVERIFY(m);
    Machine source(m_system.get(), 70001, QStringLiteral("Pelion"));
    source.inputList().at(2)->gain()->actionSet(-11.0);
    const QString file = m_dir.filePath("away.crdmc");
    QVERIFY(source.actionSaveMachineConfigToFile(file));
    MachineTiming timing = m_system->machineTiming();
    const MachineTiming saved = timing;
    timing.configLoadDelayMs = 6000;
    m_system->setMachineTiming(timing);

    if (when == QLatin1String("start"))
        QVERIFY(dropAndReconnect(m, "device", true));
    m->actionLoadMachineConfigFromFile(file);
    if (when == QLatin1String("start")) {
        QVERIFY(m->isDoneLoadingConfig());
    } else {
        QVERIFY(!m->isDoneLoadingConfig());
        QVERIFY(dropAndReconnect(m, "device", when == QLatin1String("away")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(m->isDoneLoadingConfig(), 20000);
    QVERIFY(m->hasIncompleteConfigLoad());
    // Nothing of the file's is in the machine, as if the device had it.
    QVERIFY(m->parameter("in/3/gain")->value().toDouble() != -11.0);
    m_rig.send(100, "refuse off\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        m->connectionStatus() == Machine::Connected || m->connectionStatus() == Machine::ConnectedDirty,
        30000);
    // The neutral presets cut off may differ; the device's side is the truth.
    if (m->connectionStatus() == Machine::ConnectedDirty)
        m->actionResolveConflictLoad();
    QTRY_VERIFY_WITH_TIMEOUT(m->connectionStatus() == Machine::Connected && m->isRefreshed(), 30000);
    QVERIFY(deviceValues({ "in/3/gain" }).value("in/3/gain").toDouble() != -11.0);
    m_system->setMachineTiming(saved);

    // Back and left alone, the same load completes.
    m->actionLoadMachineConfigFromFile(file);
    QTRY_VERIFY_WITH_TIMEOUT(m->isDoneLoadingConfig(), 20000);
    QVERIFY(!m->hasIncompleteConfigLoad());
    QTRY_COMPARE_WITH_TIMEOUT(deviceValues({ "in/3/gain" }).value("in/3/gain").toDouble(), -11.0, 20000);
    m->inputList().at(2)->gain()->actionSet(0.0);
}

// The connection drops right after a preset was applied, before its outputs
// record reached the device: once back, the next preset applied elsewhere
// builds on what the device holds, not on the record it never got.
void TstPresetsNetwork::dropAfterPresetApplyLeavesNoPhantom_data()
{
    QTest::addColumn<QString>("side");
    QTest::newRow("the device drops the connection") << "device";
    QTest::newRow("the application drops it") << "application";
}

void TstPresetsNetwork::dropAfterPresetApplyLeavesNoPhantom()
{
    QFETCH(QString, side);
    Machine *m = sessionMachine();
    QVERIFY(m);
    // Outputs 1 and 2 neutral to start with.
    for (int i = 0; i < 2; ++i)
        m->actionApplyPresetStartingAtChannel(i, QStringLiteral("FLAT"), QStringLiteral("MONO"));
    QTRY_COMPARE_WITH_TIMEOUT(deviceValues({ "outputs_metadata" })
                                  .value("outputs_metadata")
                                  .value<OutputsMetadata>()
                                  .syncIds.mid(0, 2),
        (QList<int> { 0, 0 }), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m->outputList().at(1)->presetId(), 1, 10000);
    const PresetInfo *wide = m_system->presetLibrary().presetByName(QStringLiteral("V12"));
    QVERIFY(wide);
    const int wideId = wide->variantIds().at(wide->variantNames().indexOf(QStringLiteral("BI-AMP")));

    m->actionApplyPresetStartingAtChannel(0, wide->name(), QStringLiteral("BI-AMP"));
    QVERIFY(dropAndReconnect(m, side));
    // The record never reached the device (its writes come last, after the outputs').
    const OutputsMetadata held
        = deviceValues({ "outputs_metadata" }).value("outputs_metadata").value<OutputsMetadata>();
    QVERIFY2(held.presetIds.at(0) != wideId, "the record reached the device before the drop");

    const PresetInfo *single = m_system->presetLibrary().presetByName(QStringLiteral("V10"));
    QVERIFY(single);
    const int singleId = single->variantIds().at(single->variantNames().indexOf(QStringLiteral("MONITOR")));
    m->actionApplyPresetStartingAtChannel(4, single->name(), QStringLiteral("MONITOR"));
    QTRY_COMPARE_WITH_TIMEOUT(deviceValues({ "outputs_metadata" })
                                  .value("outputs_metadata")
                                  .value<OutputsMetadata>()
                                  .presetIds.at(4),
        singleId, 20000);
    const OutputsMetadata after
        = deviceValues({ "outputs_metadata" }).value("outputs_metadata").value<OutputsMetadata>();
    QCOMPARE(after.presetIds.mid(0, 2), held.presetIds.mid(0, 2));
    QCOMPARE(after.syncIds.mid(0, 2), held.syncIds.mid(0, 2));
    QTRY_COMPARE_WITH_TIMEOUT(m->outputList().at(4)->presetId(), singleId, 10000);
    QCOMPARE(m->outputList().at(0)->presetId(), held.presetIds.at(0));
    QCOMPARE(m->outputList().at(1)->syncId(), held.syncIds.at(1));
}

QTEST_MAIN(TstPresetsNetwork)
#include "tst_presetsnetwork.moc"
