/*
 * Checks the conversions of the groups, outputs and machine records between structs, device bytes,
 * JSON and text. The byte tests fix the layout in both directions, including what is cut off when
 * a number is too large and what short blobs yield. The JSON tests cover incomplete and wrongly
 * typed input. The last test checks the type registration that lets variants holding these records
 * be compared by content; the same registration runs once before the other tests.
 */
#include <QtTest>

#include <QJsonDocument>

#include "groupsmetadataconv.h"
#include "machinemetadataconv.h"
#include "outputsmetadataconv.h"
#include "presetdata.h"
#include "slotmetatypes.h"

class TestDeviceRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerSlotMetaTypes(); }
    void groupsBytes();
    void groupsDropDeviceFlag();
    void outputsBytes();
    void machineBytes();
    void shortBlobsReadZeros_data();
    void shortBlobsReadZeros();
    void groupsJson();
    void outputsJson_data();
    void outputsJson();
    void machineJson();
    void textForms();
    void metaTypes();
};

// The 64 bytes are twelve positions of four bytes (0 to 47), twelve membership bytes (48 to 59)
// and four bytes that stay zero. A change of this order would break every offset below.
void TestDeviceRecords::groupsBytes()
{
    GroupsMetadata g;
    g.positions[0] = qMakePair(300, 40);
    g.isInModulesGroup[0][0] = true;
    g.isInModulesGroup[0][7] = true;
    // Position 12 is the last one and starts at byte 44, so it also shows that positions end right
    // before the membership bytes.
    g.positions[11] = qMakePair(70000, 65535);
    const QByteArray b = GroupsMetadataConv::toBytes(g);
    QCOMPARE(b.size(), 64);
    QCOMPARE(b.left(4), QByteArray::fromHex("012c0028"));
    // Flags 0 and 7 become bits 0 and 7: 0x01 + 0x80 = 0x81.
    QCOMPARE(quint8(b.at(48)), quint8(0x81));
    QCOMPARE(b.mid(44, 4), QByteArray::fromHex("1170ffff")); // 70000 keeps its low 16 bits: 4464
    QCOMPARE(b.mid(60), QByteArray(4, '\0'));
    const GroupsMetadata back = GroupsMetadataConv::fromBytes(b);
    // Truncation is not undone on reading: 70000 - 65536 = 4464. Values up to 65535 survive the
    // round trip.
    QCOMPARE(back.positions[11], qMakePair(4464, 65535));
    QCOMPARE(back.positions[0], qMakePair(300, 40));
    QCOMPARE(back.isInModulesGroup[0], QList<bool>({true, false, false, false, false, false, false, true}));
}

// The device bytes have no place for the device group flags. A record that differs from the
// default only in such a flag encodes to zeros and decodes as a default record.
void TestDeviceRecords::groupsDropDeviceFlag()
{
    GroupsMetadata g;
    g.isInDeviceGroup[3] = true;
    GroupsMetadataConv conv;
    const SlotValue raw = conv.encode(QVariant::fromValue(g));
    QCOMPARE(raw.blob, QByteArray(64, '\0'));
    const GroupsMetadata back = conv.decode(raw).value<GroupsMetadata>();
    QCOMPARE(back.isInDeviceGroup, QList<bool>(GroupsMetadata().isInDeviceGroup));
    QVERIFY(back != g);
    QCOMPARE(back, GroupsMetadata());
}

void TestDeviceRecords::outputsBytes()
{
    OutputsMetadata o;
    // Two sync ids share a byte, the first in the high four bits: 1,1 gives 11, 2,2 gives 22, 0,0
    // gives 00 and 3,0 gives 30.
    o.syncIds = {1, 1, 2, 2, 0, 0, 3, 0};
    // A preset id has one byte, so 0x1FF is stored as ff. The other preset ids keep their default
    // of 1.
    o.presetIds[2] = 0x1FF;
    const QByteArray b = OutputsMetadataConv::toBytes(o);
    QCOMPARE(b, QByteArray::fromHex("0101ff0101010101112200 30").replace(' ', ""));
    QCOMPARE(b.mid(8), QByteArray::fromHex("11220030"));
    // 17 is 0x11 and only its low four bits, 1, have room. Together with the second id, also 1,
    // the byte is 0x11.
    o.syncIds[0] = 17;
    QCOMPARE(quint8(OutputsMetadataConv::toBytes(o).at(8)), quint8(0x11));
    // The last four bytes split into halves, high half first: f1 reads as 15 and 1, e2 as 14 and
    // 2.
    const OutputsMetadata back = OutputsMetadataConv::fromBytes(QByteArray::fromHex("00ff010203040506f1e2d3c4"));
    QCOMPARE(back.presetIds, QList<int>({0, 255, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(back.syncIds, QList<int>({15, 1, 14, 2, 13, 3, 12, 4}));
}

void TestDeviceRecords::machineBytes()
{
    MachineMetadataConv conv;
    const SlotValue raw = conv.encode(QVariant::fromValue(MachineMetadata{1000, 200}));
    // 1000 is 0x03e8 and 200 is 0x00c8. Five zero bytes follow, which makes nine in all, the same
    // number as the word checked next.
    QCOMPARE(raw.blob, QByteArray::fromHex("03e800c80000000000"));
    QCOMPARE(int(raw.word), 9);
    QCOMPARE(conv.decode(raw).value<MachineMetadata>(), (MachineMetadata{1000, 200}));
    // Encoding keeps the low 16 bits, so -1 becomes ffff. Reading is unsigned and gives 65535, so
    // a negative coordinate does not come back as it was.
    QCOMPARE(MachineMetadataConv::toBytes(MachineMetadata{-1, 70000}).left(4), QByteArray::fromHex("ffff1170"));
    QCOMPARE(MachineMetadataConv::fromBytes(QByteArray::fromHex("ffff1170")), (MachineMetadata{65535, 4464}));
}

void TestDeviceRecords::shortBlobsReadZeros_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("\x01", 1);
    QTest::newRow("three bytes") << QByteArray::fromHex("012c00");
}

// Bytes beyond the end of a blob count as zero, and a number cut in half still uses the byte it
// has.
void TestDeviceRecords::shortBlobsReadZeros()
{
    QFETCH(QByteArray, blob);
    const GroupsMetadata g = GroupsMetadataConv::fromBytes(blob);
    // One byte 01 is the high half of the first number, so it reads 0x0100 = 256. With 01 2c
    // present it reads 300, and the third byte, 00, leaves the second number at 0.
    QCOMPARE(g.positions[0].first, blob.size() >= 2 ? 300 : (blob.isEmpty() ? 0 : 256));
    QCOMPARE(g.positions[0].second, 0);
    QCOMPARE(g.isInModulesGroup, GroupsMetadata().isInModulesGroup);
    const OutputsMetadata o = OutputsMetadataConv::fromBytes(blob);
    QCOMPARE(o.syncIds, QList<int>({0, 0, 0, 0, 0, 0, 0, 0}));
    // A missing byte reads as 0, not as the default preset id 1 of a new record.
    QCOMPARE(o.presetIds.at(7), 0);
    const MachineMetadata m = MachineMetadataConv::fromBytes(blob);
    QCOMPARE(m.y, 0);
}

void TestDeviceRecords::groupsJson()
{
    GroupsMetadata g;
    g.positions[2] = qMakePair(10, 20);
    // Unlike the device bytes, JSON does carry the device group flags, so the full round trip
    // below must give an equal record.
    g.isInDeviceGroup[5] = true;
    g.isInModulesGroup[11][6] = true;
    const QJsonObject json = g.toJson();
    QCOMPARE(json.value("positions").toArray().at(2).toArray(), QJsonArray({10, 20}));
    QCOMPARE(json.value("is_in_modules_group").toArray().size(), 12);
    QCOMPARE(GroupsMetadata::fromJson(json), g);

    // Each list mixes good entries with bad ones, because one bad entry must not spoil its
    // neighbours.
    const QJsonObject partial = QJsonDocument::fromJson(R"({
        "positions": [[5], [1, 2], [3, 4, 5], "x"],
        "is_in_device_group": [true, 1, "yes"],
        "is_in_modules_group": [[true, false, true], [], [true, true, true, true, true, true, true, true, true]]
    })").object();
    const GroupsMetadata r = GroupsMetadata::fromJson(partial);
    // A position counts only as an array of exactly two: [5] and [3, 4, 5] both leave (0, 0).
    QCOMPARE(r.positions[0], qMakePair(0, 0));
    QCOMPARE(r.positions[1], qMakePair(1, 2));
    QCOMPARE(r.positions[2], qMakePair(0, 0));
    // Only a JSON true sets a flag; the number 1 and the text "yes" do not.
    QCOMPARE(r.isInDeviceGroup.mid(0, 3), QList<bool>({true, false, false}));
    // Short flag lists are filled up with false to eight, and the ninth flag of the third group is
    // dropped.
    QCOMPARE(r.isInModulesGroup[0], QList<bool>({true, false, true, false, false, false, false, false}));
    QCOMPARE(r.isInModulesGroup[2], QList<bool>({true, true, true, true, true, true, true, true}));
    QCOMPARE(r.isInModulesGroup.size(), 12);
    QCOMPARE(GroupsMetadata::fromJson(QJsonObject()), GroupsMetadata());
}

void TestDeviceRecords::outputsJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<int>>("presetIds");
    QTest::addColumn<QList<int>>("syncIds");
    // Positions the JSON does not mention keep their defaults, here 1 for preset ids.
    QTest::newRow("three preset ids") << QByteArray(R"({"preset_ids": [7, 8, 9]})")
                                      << QList<int>{7, 8, 9, 1, 1, 1, 1, 1} << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    // An entry of the wrong type becomes 0, while an absent entry keeps its default of 1. A value
    // that is no list at all leaves the whole field at its default.
    QTest::newRow("wrong types") << QByteArray(R"({"preset_ids": ["a", true], "sync_ids": 4})")
                                 << QList<int>{0, 0, 1, 1, 1, 1, 1, 1} << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("too long") << QByteArray(R"({"sync_ids": [1, 2, 3, 4, 5, 6, 7, 8, 9]})")
                              << QList<int>{1, 1, 1, 1, 1, 1, 1, 1} << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
}

void TestDeviceRecords::outputsJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<int>, presetIds);
    QFETCH(QList<int>, syncIds);
    const OutputsMetadata o = OutputsMetadata::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(o.presetIds, presetIds);
    QCOMPARE(o.syncIds, syncIds);
    QCOMPARE(OutputsMetadata::fromJson(o.toJson()), o);
}

void TestDeviceRecords::machineJson()
{
    QCOMPARE(MachineMetadata({3, 4}).toJson(), QJsonObject({{"position", QJsonArray({3, 4})}}));
    // A lone number sets x and leaves y at 0, whereas a group position of the wrong length is
    // ignored as a whole.
    QCOMPARE(MachineMetadata::fromJson(QJsonObject({{"position", QJsonArray({7})}})), MachineMetadata({7, 0}));
    QCOMPARE(MachineMetadata::fromJson(QJsonObject()), MachineMetadata());
}

void TestDeviceRecords::textForms()
{
    GroupsMetadata g;
    g.isInDeviceGroup[1] = true;
    g.isInModulesGroup[0][0] = true;
    g.positions[0] = qMakePair(3, 4);
    QString expected = "{ device: [010000000000], module: [10000000,";
    // Starts at 1 because the text for group 0 is already in the string above.
    for (int i = 1; i < 12; ++i)
        expected += "00000000,";
    expected += "], positions: [(3,4) ";
    for (int i = 1; i < 12; ++i)
        expected += "(0,0) ";
    expected += "] }";
    QCOMPARE(g.toString(), expected);
    OutputsMetadata o;
    o.syncIds[1] = 2;
    QCOMPARE(o.toString(), QStringLiteral("{ presetsIds: [1,1,1,1,1,1,1,1,], syncIds: [0,2,0,0,0,0,0,0,] }"));
}

void TestDeviceRecords::metaTypes()
{
    registerSlotMetaTypes(); // a second call is harmless
    // Looking a type up by name finds it only after it has been registered under that name.
    for (const char *name : {"GroupsMetadata", "OutputsMetadata", "MachineMetadata", "PresetData", "SlotValue"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    OutputsMetadata a, b, c;
    c.presetIds[0] = 5;
    // The registered comparators make variants holding the record compare by content.
    QVERIFY(QVariant::fromValue(a) == QVariant::fromValue(b));
    QVERIFY(QVariant::fromValue(a) != QVariant::fromValue(c));
    int order = 0;
    // The call returns false if no comparator is registered for the type. The order is -1 because
    // the first preset id is 1 in a and 5 in c.
    QVERIFY(QMetaType::compare(&a, &c, qMetaTypeId<OutputsMetadata>(), &order));
    QCOMPARE(order, -1);
    // The order must be strict: equal records are not less than one another.
    QVERIFY(a < c && !(c < a) && !(a < b));

    // The other records compare by content too.
    GroupsMetadata g1, g2;
    QVERIFY(QVariant::fromValue(g1) == QVariant::fromValue(g2));
    g2.positions[3] = qMakePair(10, 20);
    QVERIFY(QVariant::fromValue(g1) != QVariant::fromValue(g2));
    MachineMetadata m1, m2;
    QVERIFY(QVariant::fromValue(m1) == QVariant::fromValue(m2));
    m2.x = 250;
    QVERIFY(QVariant::fromValue(m1) != QVariant::fromValue(m2));
    PresetData p1, p2;
    p1.outputs[1].insert(QStringLiteral("gain"), -3.0);
    p2.outputs[1].insert(QStringLiteral("gain"), -3.0);
    QVERIFY(QVariant::fromValue(p1) == QVariant::fromValue(p2));
    // The output values are equal in both, so this one field has to make the records differ.
    p2.oemName = QStringLiteral("Other");
    QVERIFY(QVariant::fromValue(p1) != QVariant::fromValue(p2));
}

QTEST_GUILESS_MAIN(TestDeviceRecords)
#include "tst_devicerecords.moc"
