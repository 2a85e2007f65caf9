/*
 * Checks the slot maps that tie each parameter path of a device model to an object ID, a field ID,
 * a type and a conversion. Known paths are looked up by name and back by address, counts and
 * family differences are pinned, and unknown models, paths and addresses must give invalid
 * answers. The round trip walks the map of one model per family, picks samples by the conversion's
 * class and requires the encoding to settle after one pass. Several tests compare pointers: models
 * of a family share one map, definitions share conversions and equal paths share one string
 * buffer.
 */
#include <QtTest>

#include <QSet>

#include "boolconv.h"
#include "codectable.h"
#include "fixedstrconv.h"
#include "freqconv.h"
#include "groupsmetadata.h"
#include "groupsmetadataconv.h"
#include "int16conv.h"
#include "internedstring.h"
#include "linfloatconv.h"
#include "logfloatconv.h"
#include "lookupconv.h"
#include "machinemetadata.h"
#include "machinemetadataconv.h"
#include "outputsmetadata.h"
#include "outputsmetadataconv.h"
#include "presetdata.h"
#include "presetdataconv.h"
#include "presetflagsconv.h"
#include "slotdeflists.h"
#include "slotmap.h"

class TestSlotMap : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void sizes_data();
    void sizes();
    void familyDifferences();
    void sharedAddress();
    void listSizes();
    void templates();
    void models();
    void unknownModel();
    void allSlotsInPathOrder();
    void lookupsAgree();
    void pathsInterned();
    void roundTrip_data();
    void roundTrip();
};

void TestSlotMap::addresses_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("objectId");
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QString>("type");
    QTest::newRow("input 1 gain") << "Pelion" << "in/1/gain" << 10 << 0 << "Decibel";
    QTest::newRow("input 4 name") << "ArcoL" << "in/4/name" << 89 << 0 << "Blob";
    QTest::newRow("output 1 gain") << "Pelion" << "out/1/gain" << 170 << 0 << "Decibel";
    // Outputs start at object 170 and lie 25 apart, so output 8 starts at 170 + 7 * 25 = 345; the
    // limiter is object 17 within an output, as templates() has it, which gives 362.
    QTest::newRow("output 8 xmax_freq") << "PelionF" << "out/8/limiter/xmax_freq" << 362 << 9 << "Freq";
    QTest::newRow("preset 1 data") << "Pelion" << "preset/1/data" << 380 << 2 << "Blob";
    QTest::newRow("preset 50 out8_name_index") << "ArcoS" << "preset/50/out8_name_index" << 429 << 14 << "Int16";
    QTest::newRow("group 12 name") << "Pelion" << "group/12/name" << 377 << 27 << "Blob";
    QTest::newRow("metadata") << "ArcoSF" << "metadata" << 377 << 28 << "Blob";
    // Inputs start at object 10 and lie 20 apart, so input 2 starts at 30. Group settings use high
    // field IDs: 0x8000 plus 0x800 times the group number, here 0x8800 for group 1.
    QTest::newRow("input 2 group 1 gain") << "Pelion" << "in/2/group/1/gain" << 30 << 0x8800 << "Decibel";
    // Input 3 starts at 50 and eq 6 is object 12 within it, hence 62. Field 0xE002 is 0x8000 + 12
    // * 0x800 + 2, which would not fit a signed 16-bit ID.
    QTest::newRow("input 3 group 12 eq 6 gain") << "ArcoLF" << "in/3/group/12/eq/6/gain" << 62 << 0xE002 << "Decibel";
    QTest::newRow("overlays") << "Pelion" << "overlays" << 1 << 22 << "Blob";
    QTest::newRow("outputs_metadata") << "ArcoS" << "outputs_metadata" << 1 << 10 << "Blob";
    // The same path and address carry different types in the two families, so a slot has to be
    // decoded with the map of its own model.
    QTest::newRow("processor tmax gr is bool") << "Pelion" << "out/2/limiter/tmax_gain_reduction" << 212 << 22 << "Bool";
    QTest::newRow("amplifier tmax gr is decibel") << "ArcoS" << "out/2/limiter/tmax_gain_reduction" << 212 << 22 << "Decibel";
    QTest::newRow("processor amplifier_gain") << "Pelion" << "out/1/amplifier_gain" << 190 << 2 << "Decibel";
    QTest::newRow("amplifier amplifier_clip") << "ArcoL" << "out/1/amplifier_clip" << 190 << 2 << "Bool";
    QTest::newRow("psu fan on amplifiers") << "ArcoS" << "psu_fan_speed" << 6 << 22 << "RPM";
    QTest::newRow("input routing") << "Pelion" << "in/1/routing" << 25 << 4 << "Select";
    QTest::newRow("preset flags") << "Pelion" << "preset/2/flags" << 381 << 1 << "Int16";
}

void TestSlotMap::addresses()
{
    QFETCH(QString, model);
    QFETCH(QString, path);
    QFETCH(int, objectId);
    QFETCH(int, fieldId);
    QFETCH(QString, type);
    const SlotMap &map = SlotMap::slotMapForModel(model);
    const SlotDef &def = map.slotByName(path);
    QVERIFY2(def.isValid(), qPrintable(path));
    QCOMPARE(int(def.objectId()), objectId);
    QCOMPARE(int(def.fieldId()), fieldId);
    QCOMPARE(slotTypeName(def.type()), type);
    QVERIFY(def.conv());
    // The way back from address to path holds for these rows because none uses a path that loses a
    // shared address; out/1/amplifier_min_load would come back as out/1/amplifier_impedance.
    QCOMPARE(map.slotById(quint16(objectId), quint16(fieldId)).path(), path);
}

void TestSlotMap::sizes_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("paths");
    QTest::addColumn<int>("addresses");
    // Eight more paths than addresses for eight outputs, and four more for four in the amplifier
    // row: that fits one shared address per output, which sharedAddress() checks on output 1. A
    // slot added to a map changes these counts.
    QTest::newRow("processor") << "Pelion" << 3420 << 3412;
    QTest::newRow("amplifier") << "ArcoLF" << 2959 << 2955;
}

void TestSlotMap::sizes()
{
    QFETCH(QString, model);
    QFETCH(int, paths);
    QFETCH(int, addresses);
    const SlotMap &map = SlotMap::slotMapForModel(model);
    QCOMPARE(map.size(), paths);
    QCOMPARE(map.addressCount(), addresses);
    QSet<quint32> distinct;
    for (const SlotDef &def : map.allSlots())
        distinct.insert(def.address());
    QCOMPARE(distinct.size(), addresses);
}

void TestSlotMap::familyDifferences()
{
    const SlotMap &proc = SlotMap::slotMapForModel("Pelion");
    const SlotMap &amp = SlotMap::slotMapForModel("ArcoS");
    QVERIFY(proc.slotByName("out/8/gain").isValid());
    QVERIFY(!amp.slotByName("out/5/gain").isValid());
    QVERIFY(!amp.slotById(270, 0).isValid()); // where output 5 would start
    for (int j = 1; j <= 4; ++j)
        QVERIFY(!amp.slotByName(QStringLiteral("out/%1/limiter/vx_threshold").arg(j)).isValid());
    QVERIFY(proc.slotByName("out/1/limiter/vx_threshold").isValid());
    QVERIFY(!proc.slotByName("stereo_link_ef").isValid());
    QVERIFY(!proc.slotByName("psu_fan_speed").isValid());
    QVERIFY(amp.slotByName("stereo_link_ef").isValid());
    QVERIFY(!proc.slotById(6, 22).isValid());
    QVERIFY(!proc.slotByName("nope").isValid());
    QVERIFY(!proc.slotById(0, 0).isValid());
    QCOMPARE(&SlotMap::slotMapForModel("ArcoS"), &SlotMap::slotMapForModel("ArcoLF"));
    QCOMPARE(&SlotMap::slotMapForModel("Pelion"), &SlotMap::slotMapForModel("PelionF"));
    // Definitions share the codec table's conversions.
    QCOMPARE(proc.slotByName("in/1/gain").conv(), CodecTable::codec("Decibel").conv.data());
    QCOMPARE(proc.slotByName("in/1/delay").conv(), proc.slotByName("out/1/limiter/tmax_release").conv());
}

void TestSlotMap::sharedAddress()
{
    for (const QString model : {"Pelion", "ArcoS"}) {
        const SlotMap &map = SlotMap::slotMapForModel(model);
        // Two paths share this address. The lookup by address has to pick one, the impedance,
        // while amplifier_min_load is still found by name, so turning a path into an address and
        // back may yield another path.
        QCOMPARE(map.slotById(191, 0).path(), QStringLiteral("out/1/amplifier_impedance"));
        const SlotDef &minLoad = map.slotByName("out/1/amplifier_min_load");
        QVERIFY(minLoad.isValid());
        QCOMPARE(minLoad.address(), SlotDef::packAddress(191, 0));
    }
}

void TestSlotMap::listSizes()
{
    QCOMPARE(SlotDefLists::machineList().size(), 46);
    QCOMPARE(SlotDefLists::inputList().size(), 79);
    QCOMPARE(SlotDefLists::inputGroupList().size(), 31);
    QCOMPARE(SlotDefLists::outputList().size(), 129);
    QCOMPARE(SlotDefLists::presetList().size(), 12);
    QCOMPARE(SlotDefLists::systemList().size(), 21);
}

void TestSlotMap::templates()
{
    const SlotMap &in = SlotMap::inputTemplate();
    const SlotMap &out = SlotMap::outputTemplate();
    QCOMPARE(&in, &SlotMap::inputTemplate());
    QCOMPARE(in.size(), 79);
    // Template paths lack the in/N/ or out/N/ prefix, and their object IDs count from the start of
    // that input or output: eq 3 is object 9 within any input.
    QCOMPARE(in.slotByName("eq/3/width").address(), SlotDef::packAddress(9, 1));
    QCOMPARE(out.slotByName("limiter/xmax_freq").address(), SlotDef::packAddress(17, 9));
    QCOMPARE(out.slotByName("name").conv(), CodecTable::codec("Text9").conv.data());
    // The later definition wins at a repeated address or path.
    QCOMPARE(slotTypeName(out.slotById(17, 22).type()), QStringLiteral("Decibel"));
    QCOMPARE(slotTypeName(out.slotByName("limiter/xmax_gain_reduction").type()), QStringLiteral("Decibel"));
    QCOMPARE(out.slotById(20, 2).path(), QStringLiteral("amplifier_gain"));
    QCOMPARE(out.slotById(21, 0).path(), QStringLiteral("amplifier_impedance"));
    QVERIFY(out.slotByName("limiter/vx_threshold").isValid());
    QVERIFY(out.slotByName("limiter/vx_threshold_volts").isValid());
}

void TestSlotMap::models()
{
    QCOMPARE(SlotMap::modelNames(),
             QStringList({"Pelion", "ArcoS", "ArcoL", "PelionF", "ArcoSF", "ArcoLF"}));
    QCOMPARE(SlotMap::modelNameForReportedName("QuillF"), QStringLiteral("PelionF"));
    QCOMPARE(SlotMap::modelNameForReportedName("SkuaLF"), QStringLiteral("ArcoLF"));
    QCOMPARE(SlotMap::modelNameForReportedName("Pelion"), QString());
    for (const QString &model : SlotMap::modelNames()) {
        QCOMPARE(SlotMap::inputCount(model), 4);
        QCOMPARE(SlotMap::outputCount(model), model.startsWith("Pelion") ? 8 : 4);
    }
}

void TestSlotMap::unknownModel()
{
    // ignoreMessage has to come before the call that logs, and the test also fails if the message
    // never appears. The counts log as critical, the map lookup only as debug.
    QTest::ignoreMessage(QtCriticalMsg, "SlotMap::outputCount: INVALID MODEL NAME: \"\"");
    QCOMPARE(SlotMap::outputCount(QString()), 0);
    QTest::ignoreMessage(QtCriticalMsg, "SlotMap::inputCount: INVALID MODEL NAME: \"Quill\"");
    QCOMPARE(SlotMap::inputCount("Quill"), 0);
    QTest::ignoreMessage(QtDebugMsg, "SlotMap::slotMapForModel: INVALID MODEL NAME: \"pelion\"");
    // Model names are case-sensitive. An unknown one gives a reference to an empty map, on which
    // both lookups still work and return invalid definitions.
    const SlotMap &empty = SlotMap::slotMapForModel("pelion");
    QVERIFY(empty.isEmpty());
    QVERIFY(!empty.slotByName("in/1/gain").isValid());
    QVERIFY(!empty.slotById(10, 0).isValid());
}

void TestSlotMap::allSlotsInPathOrder()
{
    const QVector<SlotDef> &all = SlotMap::slotMapForModel("Pelion").allSlots();
    // The strict comparison also rules out duplicate paths. QString orders by character code, not
    // by number, so group/10/name comes before group/2/name.
    for (int i = 1; i < all.size(); ++i)
        QVERIFY(all.at(i - 1).path() < all.at(i).path());
    QCOMPARE(all.first().path(), QStringLiteral("analog_5V"));
}

void TestSlotMap::pathsInterned()
{
    // Both families' maps, and anyone else asking, share one copy of a path;
    // a copy that is changed detaches and leaves the shared one as it was.
    const QString fromProcessor = SlotMap::slotMapForModel("Pelion").slotByName("out/3/mute").path();
    const QString fromAmplifier = SlotMap::slotMapForModel("ArcoS").slotByName("out/3/mute").path();
    QCOMPARE(fromProcessor.constData(), fromAmplifier.constData());
    const QString built = QStringLiteral("out/%1/mute").arg(3);
    QVERIFY(built.constData() != fromProcessor.constData());
    QCOMPARE(internedString(built).constData(), fromProcessor.constData());
    QString changed = internedString(built);
    changed.replace(QLatin1String("mute"), QLatin1String("gain"));
    QCOMPARE(changed, QStringLiteral("out/3/gain"));
    QCOMPARE(internedString(built), QStringLiteral("out/3/mute"));
    QCOMPARE(SlotMap::slotMapForModel("Pelion").slotByName("out/3/mute").path(), QStringLiteral("out/3/mute"));
    QVERIFY(internedString(QString()).isNull());
}

void TestSlotMap::lookupsAgree()
{
    // Every address lookup lands on a definition that its path finds again.
    for (const QString model : {"Pelion", "ArcoS"}) {
        const SlotMap &map = SlotMap::slotMapForModel(model);
        for (const SlotDef &def : map.allSlots()) {
            QCOMPARE(map.slotByName(def.path()).path(), def.path());
            // At a shared address this may be another definition than def, as with
            // amplifier_min_load, so only the addresses are compared below.
            const SlotDef &atAddress = map.slotById(def.objectId(), def.fieldId());
            QVERIFY(atAddress.isValid());
            QCOMPARE(atAddress.address(), def.address());
        }
    }
}

namespace {

// Engineering values spread over the range each conversion serves.
QVariantList samplesFor(const SlotConv *conv)
{
    // The first matching cast decides, so a class derived from another one listed has to be tested
    // before its base. A conversion without a branch ends up with the raw blobs at the bottom.
    if (dynamic_cast<const FreqConv *>(conv))
        return {-1.0, 0.0, 1e-6, 19.9, 20.0, 1000.0, 12345.6, 20000.0, 1e12};
    if (dynamic_cast<const LogFloatConv *>(conv))
        return {0.0, 1e-9, 0.01, 1.0, 2.5, 1000.0, 1e9};
    if (dynamic_cast<const LinFloatConv *>(conv))
        return {-500.0, -163.84, -6.0025, 0.0, 0.004, 12.345, 163.835, 500.0};
    if (dynamic_cast<const BoolConv *>(conv))
        return {false, true, 0, 7};
    // 40000 and -40000 lie outside -32768 to 32767, and 2.5 is no integer. roundTrip() leaves open
    // what they become, as long as the result no longer changes.
    if (dynamic_cast<const Int16Conv *>(conv))
        return {-40000, -32768, -1, 0, 1, 32767, 40000, 2.5};
    if (dynamic_cast<const PresetFlagsConv *>(conv))
        return {0, 1, 2, 3, 4, 5, 6, 7, 255};
    // The choices come from the conversion itself, so new ones are covered without a change here.
    // The added text is meant to be none of them and must still encode to something stable.
    if (const auto *lookup = dynamic_cast<const LookupConv *>(conv)) {
        QVariantList l;
        for (const QString &t : lookup->texts())
            l << t;
        return l << QStringLiteral("not a choice");
    }
    if (dynamic_cast<const FixedStrConv *>(conv))
        return {QString(), QStringLiteral("Sub"), QString::fromUtf8("  Main L?\u00e9 "),
                QStringLiteral("a text longer than any width allows")};
    if (dynamic_cast<const GroupsMetadataConv *>(conv)) {
        GroupsMetadata g;
        // 300 does not fit in one byte and 70000 not in 16 bits, so a field stored narrower than
        // its value shows here if the encoding is not stable.
        g.positions[0] = qMakePair(300, 70000);
        g.isInDeviceGroup[3] = true;
        g.isInModulesGroup[11][7] = true;
        return {QVariant::fromValue(GroupsMetadata()), QVariant::fromValue(g)};
    }
    if (dynamic_cast<const OutputsMetadataConv *>(conv)) {
        OutputsMetadata o;
        o.presetIds[0] = 300;
        o.syncIds[7] = 17;
        return {QVariant::fromValue(OutputsMetadata()), QVariant::fromValue(o)};
    }
    if (dynamic_cast<const MachineMetadataConv *>(conv))
        return {QVariant::fromValue(MachineMetadata{-1, 70000}), QVariant::fromValue(MachineMetadata{1000, 200})};
    if (dynamic_cast<const PresetDataConv *>(conv)) {
        PresetData p;
        p.oemName = QStringLiteral("Vossa");
        p.inputs[1] = QVariantMap{{"gain", -3.0}, {"mute", true}, {"name", "Kick"}};
        p.outputs[3] = QVariantMap{{"limiter/xmax_freq", 80.0}, {"name", "Sub"}};
        return {QVariant::fromValue(PresetData()), QVariant::fromValue(p)};
    }
    // Raw blobs
    return {QByteArray(), QByteArray("\x00\xff", 2), QByteArray(300, 'z')};
}

} // namespace

void TestSlotMap::roundTrip_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("processor") << "Pelion";
    QTest::newRow("amplifier") << "ArcoS";
}

void TestSlotMap::roundTrip()
{
    QFETCH(QString, model);
    for (const SlotDef &def : SlotMap::slotMapForModel(model).allSlots()) {
        for (const QVariant &v : samplesFor(def.conv())) {
            const SlotValue raw = def.encode(v);
            QCOMPARE(raw.isBlob(), isBlobType(def.type()));
            // The first encoding may clamp or round, so once is not compared with v. Encoding once
            // again must give the same raw value: 40000 may turn into another number, but that
            // number then has to stay.
            const QVariant once = def.decode(raw);
            const SlotValue again = def.encode(once);
            // Records compare by their device bytes; scalars by value as well.
            const bool sameValue = raw.isBlob() || def.decode(again) == once;
            // A plain QCOMPARE would not say which of several thousand slots failed; this message
            // names the path.
            if (again != raw || !sameValue)
                QFAIL(qPrintable(QStringLiteral("%1: %2 is not stable").arg(def.path(), v.toString())));
        }
    }
}

QTEST_GUILESS_MAIN(TestSlotMap)
#include "tst_slotmap.moc"
