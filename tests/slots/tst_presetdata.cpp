/*
 * Pins down the byte layout of an encoded PresetData by comparing it with hand-written hex and
 * decoding it again. The other direction feeds the decoder damaged or odd blobs, built from
 * kHeader plus a body and sealed by withChecksum so that the sum is not what stops them. Expected
 * log messages are announced with QTest::ignoreMessage before the call that emits them, and one
 * that never arrives fails the test. Functions ending in _data supply the rows for the test they
 * are named after.
 */
#include <QtTest>

#include "presetdataconv.h"
#include "slotmap.h"
#include "slotmetatypes.h"

class TestPresetData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerSlotMetaTypes(); }
    void smallRecord();
    void outputChannelByte();
    void blobField();
    void checksumGuardsEveryByte();
    void noChecksumFlag();
    void malformed_data();
    void malformed();
    void zeroFieldCountKeepsChannels();
    void unknownSlotSkippedOnDecode();
    void unknownPathSkippedOnEncode();
    void encoderOutputDecodes_data();
    void encoderOutputDecodes();
    void variantForms();
};

namespace {

// Nineteen bytes: model number at 0, firmware version at 2, a 12-byte name at 4, checksum flag at
// 16 (set) and channel count at 18 (1). Tests needing another count take left(18) and append their
// own.
const QByteArray kHeader = QByteArray::fromHex("0000000000000000000000000000000001 00 01").replace(' ', "");

// Appends the byte sum modulo 256. It has to be the last step, since a later change to the bytes
// makes the sum stale.
QByteArray withChecksum(QByteArray b)
{
    quint8 sum = 0;
    for (char c : b)
        sum = quint8(sum + quint8(c));
    return b.append(char(sum));
}

PresetData gainAndMute()
{
    PresetData p;
    p.inputs[1] = QVariantMap{{"gain", -3.0}, {"mute", true}};
    return p;
}

} // namespace

void TestPresetData::smallRecord()
{
    const QByteArray bytes = PresetDataConv::toBytes(gainAndMute());
    // Channel 0x00 is input 1, followed by a 16-bit object count of 1, then object 0 with two
    // fields. Field 0 holds gain, -3.0 * 200 = -600 = 0xFDA8 in big-endian order, and field 2
    // holds mute as 1.
    const QByteArray expected = withChecksum(kHeader + QByteArray::fromHex("00" "0001" "00" "02" "00fda8" "020001"));
    QCOMPARE(bytes.size(), 31);
    QCOMPARE(bytes.toHex(), expected.toHex());
    const PresetData back = PresetDataConv::fromBytes(bytes);
    QCOMPARE(back, gainAndMute());
    QCOMPARE(back.inputs.value(1).value("gain").toDouble(), -3.0);
}

void TestPresetData::outputChannelByte()
{
    PresetData p;
    p.modelNumber = 0x0102;
    p.firmwareVersion = -2;
    p.oemName = QStringLiteral("Vossa");
    p.outputs[3] = QVariantMap{{"mute", false}};
    const QByteArray bytes = PresetDataConv::toBytes(p);
    QCOMPARE(bytes.left(4), QByteArray::fromHex("0102fffe"));
    QCOMPARE(bytes.mid(4, 12), QByteArray("Vossa\0\0\0\0\0\0\0", 12));
    // The top bit marks an output and the low seven bits hold the channel number minus one, so
    // output 3 gives 0x80 + 2.
    QCOMPARE(quint8(bytes.at(19)), quint8(0x82));
    const PresetData back = PresetDataConv::fromBytes(bytes);
    QCOMPARE(back.outputs.keys(), QList<int>({3}));
    QVERIFY(back.inputs.isEmpty());
    QCOMPARE(back, p);
}

void TestPresetData::blobField()
{
    PresetData p;
    p.outputs[1] = QVariantMap{{"name", "Top"}};
    const QByteArray bytes = PresetDataConv::toBytes(p);
    // channel 0x80, one object: 19 with one field 0, word 9, then nine bytes
    QCOMPARE(bytes.mid(19, 1 + 2 + 2 + 3 + 9).toHex(),
             QByteArray::fromHex("80" "0001" "1301" "000009").toHex() + QByteArray("Top\0\0\0\0\0\0", 9).toHex());
    QCOMPARE(PresetDataConv::fromBytes(bytes), p);
}

// A one-bit flip moves the sum by 1 up or down, so the byte sum is bound to notice it. The loop
// stops before the checksum byte itself.
void TestPresetData::checksumGuardsEveryByte()
{
    const QByteArray bytes = PresetDataConv::toBytes(gainAndMute());
    for (int i = 0; i < bytes.size() - 1; ++i) {
        QByteArray bad = bytes;
        bad[i] = char(bad.at(i) ^ 0x01);
        if (i == 16)
            continue; // clears the checksum flag; see noChecksumFlag
        // Works out the sum the decoder will report from the stored one: changing byte 0 from 0 to
        // 1 adds 1, changing the channel count from 1 to 0 subtracts 1, and quint8 wraps the
        // result.
        const quint8 sum = quint8(quint8(bytes.back()) + (quint8(bad.at(i)) - quint8(bytes.at(i))));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("INVALID CHECKSUM : %1 / %2")
                                                        .arg(sum)
                                                        .arg(quint8(bytes.back()))));
        QCOMPARE(PresetDataConv::fromBytes(bad), PresetData());
    }
}

void TestPresetData::noChecksumFlag()
{
    QByteArray bytes = PresetDataConv::toBytes(gainAndMute());
    bytes[16] = 0;
    bytes[bytes.size() - 1] = char(0x5A); // no longer a checksum: ignored trailing byte
    QCOMPARE(PresetDataConv::fromBytes(bytes).inputs, gainAndMute().inputs);
}

void TestPresetData::malformed_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("message");
    QTest::newRow("10 bytes") << QByteArray(10, '\0') << "invalid preset data size: 10 should be at least 19";
    // Byte 16 is 1, so a checksum byte is required as well: 19 + 1 = 20.
    QTest::newRow("flag without checksum")
        << QByteArray::fromHex("00000000000000000000000000000000010000")
        << "invalid preset data size: 19 should be at least 20";
    // The smallest channel takes 8 bytes: 3 for channel and object count, 2 for object and field
    // count, 3 for one field. Two channels need 19 + 2 * 8 + 1 = 36.
    QTest::newRow("channel count beyond size")
        << withChecksum(kHeader.left(18) + QByteArray::fromHex("02") + QByteArray::fromHex("000001000100fda8"))
        << "invalid preset data size: 28 should be at least 36";
    // Five padding bytes bring the body to the 8-byte minimum, so the size check passes and the
    // zero count is reached. Offset 19 is where the channel starts.
    QTest::newRow("object count 0")
        << withChecksum(kHeader + QByteArray::fromHex("000000" "0000000000"))
        << "NOT RIGHT: obj_count is 0 at 19";
    // The first object ends at offset 27, and the two-byte head of the promised second one would
    // reach 29.
    QTest::newRow("object runs past end")
        << withChecksum(kHeader + QByteArray::fromHex("000002" "0001" "00fda8"))
        << "invalid preset data size: 28 should be at least 29";
    QTest::newRow("field runs past end")
        << withChecksum(kHeader + QByteArray::fromHex("000001" "0003" "00fda8" "02"))
        << "invalid preset data size: 29 should be at least 30";
    // The blob data starts at offset 27, so a length of 12 would reach 39.
    QTest::newRow("blob length past end")
        << withChecksum(kHeader + QByteArray::fromHex("000001" "1301" "00000c" "4142"))
        << "invalid preset data size: 30 should be at least 39";
    // The length counts as unsigned: 0xFFF0 is 65520, and 27 + 65520 = 65547. Read as signed it
    // would be -16 and slip under the bound.
    QTest::newRow("blob length 0x8000 or more")
        << withChecksum(kHeader + QByteArray::fromHex("000001" "1301" "00fff0" "4142"))
        << "invalid preset data size: 30 should be at least 65547";
}

// Goes through the QVariant interface to show that a failed decode still yields a variant of type
// PresetData, holding an empty record.
void TestPresetData::malformed()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, message);
    QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    const QVariant v = PresetDataConv().decode(SlotValue(blob));
    QCOMPARE(v.userType(), qMetaTypeId<PresetData>());
    QCOMPARE(v.value<PresetData>(), PresetData());
}

// A zero field count ends decoding partway: channels completed before it are kept, but the model
// number from the header is not.
void TestPresetData::zeroFieldCountKeepsChannels()
{
    QByteArray body = QByteArray::fromHex("000001" "0001" "00fda8"); // input 1: gain -3
    // This channel starts at 27 and its object at 30, the offset in the message. The four zero
    // bytes lift the blob to 37, past the 36 that two channels need.
    body += QByteArray::fromHex("800001" "1000" "00000000");          // output 1: object 16 with no fields
    QByteArray blob = withChecksum(kHeader.left(18) + QByteArray::fromHex("02") + body);
    blob[0] = 0x12; // a model number that must not survive
    // Byte 0 changed after the first sealing, so the old sum is cut off and a new one appended.
    blob = withChecksum(blob.left(blob.size() - 1));
    QTest::ignoreMessage(QtDebugMsg, "NOT RIGHT: fld_count is 0 at 30 for obj_id 16");
    const PresetData r = PresetDataConv::fromBytes(blob);
    QCOMPARE(r.modelNumber, qint16(0));
    QCOMPARE(r.inputs.value(1), QVariantMap({{"gain", -3.0}}));
    QVERIFY(r.outputs.isEmpty());
}

void TestPresetData::unknownSlotSkippedOnDecode()
{
    // Object 2 has field 10, which no output slot uses. The decoder must step over its word to
    // find mute in object 0.
    const QByteArray blob = withChecksum(kHeader + QByteArray::fromHex("80" "0002" "0201" "0a0005" "0001" "020001"));
    QTest::ignoreMessage(QtCriticalMsg, "invalid slot 2 10 is_out? true");
    const PresetData r = PresetDataConv::fromBytes(blob);
    QCOMPARE(r.outputs.value(1), QVariantMap({{"mute", true}}));
}

void TestPresetData::unknownPathSkippedOnEncode()
{
    PresetData p;
    p.inputs[2] = QVariantMap{{"gain", 1.0}, {"limiter/xmax_freq", 80.0}};
    p.inputs[3] = QVariantMap{{"nonsense", 1}};
    QTest::ignoreMessage(QtDebugMsg, "invalid slot name: \"limiter/xmax_freq\"");
    QTest::ignoreMessage(QtDebugMsg, "invalid slot name: \"nonsense\"");
    // Input 3 loses its only path, so the whole channel is dropped and the count at byte 18
    // becomes 1. Written out with no objects, it would be refused on decoding.
    QTest::ignoreMessage(QtDebugMsg, "empty preset channel skipped: 3 is_out? false");
    const QByteArray bytes = PresetDataConv::toBytes(p);
    QCOMPARE(quint8(bytes.at(18)), quint8(1));
    const PresetData r = PresetDataConv::fromBytes(bytes);
    QCOMPARE(r.inputs.keys(), QList<int>({2}));
    QCOMPARE(r.inputs.value(2), QVariantMap({{"gain", 1.0}}));
}

void TestPresetData::encoderOutputDecodes_data()
{
    QTest::addColumn<PresetData>("record");
    QTest::newRow("empty") << PresetData();
    PresetData full;
    full.firmwareVersion = 0x0510;
    full.modelNumber = 3;
    full.oemName = QStringLiteral("A name too long for twelve");
    for (int c = 1; c <= 4; ++c) {
        QVariantMap values;
        for (const SlotDef &def : SlotMap::inputTemplate().allSlots())
            values.insert(def.path(), isBlobType(def.type()) ? QVariant(QStringLiteral("In %1").arg(c))
                                                             : def.decode(SlotValue(qint16(c * 7))));
        full.inputs.insert(c, values);
    }
    for (int c = 1; c <= 8; ++c) {
        QVariantMap values;
        for (const SlotDef &def : SlotMap::outputTemplate().allSlots())
            values.insert(def.path(), isBlobType(def.type()) ? QVariant(QStringLiteral("Out %1").arg(c))
                                                             : def.decode(SlotValue(qint16(-c))));
        full.outputs.insert(c, values);
    }
    QTest::newRow("every template slot") << full;
    PresetData odd;
    odd.inputs[1] = QVariantMap{{"gain", 1000.0}, {"eq/1/freq", -4.0}, {"high_pass/type", "bogus"}};
    // Channel 128 is the highest that seven bits can carry, giving channel byte 0xFF. The two
    // paths share one address, so only one of them can come back.
    odd.outputs[128] = QVariantMap{{"amplifier_min_load", 4.0}, {"amplifier_impedance", 8.0}};
    QTest::newRow("values the device will change") << odd;
}

// The values are not compared with the original record, because clamping and cutting may change
// them. What must hold is that one pass settles them: encoding the decoded record repeats the same
// bytes.
void TestPresetData::encoderOutputDecodes()
{
    QFETCH(PresetData, record);
    const QByteArray bytes = PresetDataConv::toBytes(record);
    const PresetData decoded = PresetDataConv::fromBytes(bytes);
    QCOMPARE(decoded.inputs.keys(), record.inputs.keys());
    QCOMPARE(decoded.outputs.keys(), record.outputs.keys());
    QCOMPARE(PresetDataConv::toBytes(decoded).toHex(), bytes.toHex());
    QCOMPARE(PresetDataConv::fromBytes(PresetDataConv::toBytes(decoded)), decoded);
}

void TestPresetData::variantForms()
{
    PresetDataConv conv;
    const SlotValue raw = conv.encode(QVariant::fromValue(gainAndMute()));
    QCOMPARE(int(raw.word), 31);
    QCOMPARE(conv.decode(raw).value<PresetData>(), gainAndMute());
    // Anything that is not a record encodes the empty record.
    QCOMPARE(conv.encode(QStringLiteral("x")), conv.encode(QVariant::fromValue(PresetData::empty())));
    QCOMPARE(int(conv.encode(QVariant()).word), 20);
    QVERIFY(gainAndMute().toString().contains("      gain: -3\n"));
}

QTEST_GUILESS_MAIN(TestPresetData)
#include "tst_presetdata.moc"
