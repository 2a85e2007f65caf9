// The device byte formats: requests, frames and the decoding of device
// messages and batches, byte for byte.
#include <QtTest>

#include <QRandomGenerator>

#include "comcodec.h"
#include "slotmap.h"

namespace {

// A conversion with a fixed wire word, to pin the bytes of a write.
class FixedWordConv : public SlotConv
{
public:
    // Hands the raw word back as an int, so a decoded value shows the wire word unscaled.
    QVariant decode(const SlotValue &value) const override { return int(value.word); }
    // Ignores its argument: whatever value a test writes, the word on the wire is 0x1234.
    SlotValue encode(const QVariant &) const override { return SlotValue(qint16(0x1234)); }
};

// Map with a single slot, "fixed", at object 10 field 3. It is built on the first call and shared
// afterwards, so the slot pointers and map addresses the tests take from it stay valid.
const SlotMap &fixtureMap()
{
    static const SlotMap map = [] {
        SlotMap m;
        // These numbers reappear in the expected write frame: object 10 as 000A, field 3 as 0003
        // and the Multiply type as 05.
        m.add({ SlotDef(10, 3, SlotType::Multiply, SlotDef::AllModels, QStringLiteral("fixed"),
                        QSharedPointer<const SlotConv>(new FixedWordConv)) },
              SlotDef::AllModels, QString(), 0, 0);
        m.finish();
        return m;
    }();
    return map;
}

const SlotMap &processor() { return SlotMap::slotMapForModel(QStringLiteral("Pelion")); }

// Spaces in the text are skipped by fromHex, so callers can group the digits by field.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// A message from device 0x0102 to the application.
QByteArray report(quint16 object, quint16 field, quint8 type, quint16 word, const QByteArray &data = {},
                  quint8 command = 1, quint16 destination = 0xFF00)
{
    // Addresses run opposite to a request: here the slot's object is the source, and the
    // application's object is that number plus 15. Object 10 therefore reports to object 25, the
    // 0019 seen in the request bytes.
    DeviceMessage m;
    m.sourceHandle = 0x0102;
    m.sourceObject = object;
    m.destinationHandle = destination;
    m.destinationObject = quint16(object + 15);
    m.typeCode = type;
    m.command = command;
    m.fieldId = field;
    m.word = word;
    m.data = data;
    return m.toBytes();
}

// Runs one payload through the decoder and collects the delivered messages in callback order.
// Without a cache argument the decoder gets a null cache, which the cache test uses as its
// reference.
QList<ComMessage> decodeAll(const QByteArray &payload, ComCodec::DecodeResult *result = nullptr,
                            ComCodec::SlotCache *cache = nullptr, const SlotMap &map = processor())
{
    QList<ComMessage> out;
    const ComCodec::DecodeResult r = ComCodec::decode(
        payload.constData(), payload.size(), map, [&](const ComMessage &m) { out.append(m); }, cache);
    if (result)
        *result = r;
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order; a slot with a matching _data function runs
// once for each row that function adds.
class TestComCodec : public QObject
{
    Q_OBJECT
private slots:
    void writeFrameIsByteExact();
    void heartbeatFrame();
    void requests_data();
    void requests();
    void unknownSlotProducesNothing();
    void subscriptionFlags_data();
    void subscriptionFlags();
    void singleReports_data();
    void singleReports();
    void wrongDestinationIsDroppedWithBatch();
    void batches_data();
    void batches();
    void cachedLookupsFollowTheRecords();
    void randomPayloadsNeverCrash();
};

void TestComCodec::writeFrameIsByteExact()
{
    QByteArray frame;
    const SlotDef *slot = nullptr;
    SlotValue encoded;
    QVERIFY(ComCodec::requestFrame(&frame, ComMessage(0x0102, ComMessage::Write, "fixed", 1.5), fixtureMap(),
                                   0x0A4D0002, 0x0A4D0001, &slot, &encoded));
    // After the 5-byte tag come two zero bytes, the two addresses in argument order and the
    // payload length, 17 bytes in all. The length is little-endian, 0E00 for 14, while the
    // payload's own fields are big-endian. The value 1.5 leaves no trace because the fixture
    // conversion ignores it.
    QCOMPARE(frame.toHex(' '), (QByteArray("$OIPD") + hex("0000 0A4D0002 0A4D0001 0E00 FF00 0019 0102 000A 05 01 0003 1234"))
                                   .toHex(' '));
    QVERIFY(slot);
    QCOMPARE(slot->path(), QStringLiteral("fixed"));
    QCOMPARE(encoded, SlotValue(qint16(0x1234)));
}

void TestComCodec::heartbeatFrame()
{
    const QByteArray frame = ComCodec::heartbeatFrame(0xC0A80102, 0xC0A80001);
    // 17 header bytes plus the one-byte payload "H", which is why the length field reads 0100.
    QCOMPARE(frame.size(), 18);
    QCOMPARE(frame, QByteArray("$OIPN") + hex("0000 C0A80102 C0A80001 0100") + "H");
    // The general request path must give the same bytes as the direct call; handle 7 does not
    // appear in the frame.
    QByteArray viaQueue;
    QVERIFY(ComCodec::requestFrame(&viaQueue, ComMessage(7, ComMessage::Heartbeat), processor(), 0xC0A80102,
                                   0xC0A80001));
    QCOMPARE(viaQueue, frame);
}

// Expected payloads follow one layout: source handle and object, destination handle and object,
// type, command, field, word, then data. The decibel row also pins the rounding: FB50 is -1200, or
// 200 steps per dB, so -6.0025, which scales to -1200.5, must not become -1201.
void TestComCodec::requests_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("payload");

    // in/1/gain is object 10 field 0, Decibel (3); out/1/name object 189 field 0, Text9 blob.
    QTest::newRow("write decibel") << 0 << "in/1/gain" << QVariant(-6.0025)
                                   << hex("FF00 0019 0042 000A 03 01 0000 FB50");
    // A blob carries type 3F and puts its data size in the word: 9 bytes here, "Sub" padded with
    // six zeros.
    QTest::newRow("write text blob") << 0 << "out/1/name" << QVariant("Sub")
                                     << hex("FF00 00CC 0042 00BD 3F 01 0000 0009 537562000000000000");
    QTest::newRow("read") << 1 << "in/1/gain" << QVariant() << hex("FF00 0019 0042 000A 03 02 0000 0000");
    // The request itself is a blob of 12 bytes; the slot's real type, 03, moves into the data,
    // next to the application's handle and object that reports should go to.
    QTest::newRow("subscribe gain") << 2 << "in/1/gain" << QVariant()
                                    << hex("FF00 0019 0042 000A 3F 04 0000 000C FF00 0019 03 01 0000 0000 0000");
    // Cancelling needs no slot: the name is empty, the object is 0 and so the source object is
    // just 15 (000F).
    QTest::newRow("cancel") << 3 << QString() << QVariant() << hex("FF00 000F 0042 0000 3F 05 0000 0008 FF00 000000000000");
}

void TestComCodec::requests()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, payload);
    QByteArray out;
    QVERIFY(ComCodec::appendRequest(&out, ComMessage(0x42, type, name, value), processor()));
    QCOMPARE(out.toHex(' '), payload.toHex(' '));

    QByteArray frame;
    QVERIFY(ComCodec::requestFrame(&frame, ComMessage(0x42, type, name, value), processor(), 1, 2));
    // The same payload must follow the 17-byte frame header unchanged.
    QCOMPARE(frame.mid(17), payload);
    // Reads the length low byte first; the shift binds tighter than the bitwise or.
    QCOMPARE(int(quint8(frame.at(15)) | quint8(frame.at(16)) << 8), payload.size());
}

void TestComCodec::unknownSlotProducesNothing()
{
    // Starts non-empty so that the final check proves a failed request clears the buffer rather
    // than leaving old bytes to be sent.
    QByteArray frame("junk");
    for (int type : { 0, 1, 2 })
        QVERIFY(!ComCodec::requestFrame(&frame, ComMessage(1, type, "out/9/gain", 1.0), processor(), 1, 2));
    QVERIFY(!ComCodec::requestFrame(&frame, ComMessage(1, 5), processor(), 1, 2));
    QVERIFY(!ComCodec::requestFrame(&frame, ComMessage(1, 6), processor(), 1, 2));
    QVERIFY(frame.isEmpty());
}

// Only the flags word differs between slots: the two meters ask for 0x0040, the gain and the
// limiter value for 0.
void TestComCodec::subscriptionFlags_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<quint16>("flags");
    QTest::newRow("output meter") << "out/3/meter" << quint16(0x0040);
    QTest::newRow("input meter") << "in/2/meter" << quint16(0x0040);
    QTest::newRow("output gain") << "out/3/gain" << quint16(0);
    QTest::newRow("limiter") << "out/3/limiter/tmax_gain_reduction" << quint16(0);
}

void TestComCodec::subscriptionFlags()
{
    QFETCH(QString, path);
    QFETCH(quint16, flags);
    QByteArray out;
    QVERIFY(ComCodec::appendRequest(&out, ComMessage(1, ComMessage::Subscribe, path), processor()));
    const DeviceMessage m = DeviceMessage::fromBytes(out);
    const SlotDef &slot = processor().slotByName(path);
    QCOMPARE(m.command, quint8(4));
    QCOMPARE(m.typeCode, quint8(63));
    QCOMPARE(m.word, quint16(12));
    // Walks the 12 data bytes by offset: handle, object, type, command, field, flags and a closing
    // zero word.
    const WireReader r(m.data.constData(), m.data.size());
    QCOMPARE(r.size(), 12);
    QCOMPARE(r.u16(0), quint16(0xFF00));
    QCOMPARE(r.u16(2), quint16(slot.objectId() + 15));
    QCOMPARE(int(r.u8(4)), int(slot.type()));
    QCOMPARE(r.u8(5), quint8(1));
    QCOMPARE(r.u16(6), slot.fieldId());
    QCOMPARE(r.u16(8), flags);
    QCOMPARE(r.u16(10), quint16(0));
}

void TestComCodec::singleReports_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    // Counts value messages that arrived, not those delivered: a report dropped for its type or
    // address still counts 1, while another command or a truncated header counts 0.
    QTest::addColumn<int>("valueMessages");

    // The reverse of the scaling used for writes: -1200 / 200 = -6.0.
    QTest::newRow("decibel") << report(10, 0, 3, quint16(qint16(-1200))) << "in/1/gain" << QVariant(-6.0) << 1;
    // The explicit length 9 keeps the padding; without it the array would end at the first zero
    // byte.
    QTest::newRow("blob text") << report(189, 0, 63, 9, QByteArray("Sub\0\0\0\0\0\0", 9)) << "out/1/name"
                               << QVariant("Sub") << 1;
    QTest::newRow("shared address reports the later path") << report(191, 0, 8, 0) << "out/1/amplifier_impedance"
                                                           << QVariant(1.0) << 1;
    // Dropped, silently; still a sign of life.
    QTest::newRow("type code mismatch") << report(10, 0, 5, 7) << QString() << QVariant() << 1;
    QTest::newRow("unknown address") << report(10, 99, 3, 7) << QString() << QVariant() << 1;
    // Other commands are ignored.
    QTest::newRow("get from device") << report(10, 0, 3, 7, {}, 2) << QString() << QVariant() << 0;
    // Nine bytes end before the command byte at offset 9, let alone the full 14-byte header.
    QTest::newRow("short header") << report(10, 0, 3, 7).left(9) << QString() << QVariant() << 0;
    // The word promises 9 bytes but only 2 follow; the text is still delivered, together with a
    // warning.
    QTest::newRow("blob shorter than word") << report(189, 0, 63, 9, "Su") << "out/1/name" << QVariant("Su") << 1;
}

void TestComCodec::singleReports()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(int, valueMessages);
    // Matches only the short blob row, whose "Su" has two characters. The expectation must be set
    // before decoding, and the test fails if the warning does not come.
    if (name == QLatin1String("out/1/name") && value.toString().size() != 3)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("wrong blob size"));
    ComCodec::DecodeResult result;
    const QList<ComMessage> out = decodeAll(payload, &result);
    QCOMPARE(result.valueMessages, valueMessages);
    if (name.isEmpty()) {
        QVERIFY(out.isEmpty());
        return;
    }
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.at(0).handle, quint16(0x0102));
    QCOMPARE(out.at(0).type, 0);
    QCOMPARE(out.at(0).name, name);
    QCOMPARE(out.at(0).value, value);
    // The slot's position in the map travels with the value.
    QCOMPARE(processor().allSlots().value(out.at(0).slotIndex).path(), name);
}

void TestComCodec::wrongDestinationIsDroppedWithBatch()
{
    // Only the enclosing batch is addressed to 0x0077, which is the 119 in the log line. The
    // record inside was built for 0xFF00, so the test shows that the batch's destination decides
    // for its contents.
    DeviceMessage batch = DeviceMessage::fromBytes(report(0, 0, 63, 0, {}, 15, 0x0077));
    DeviceMessage record = DeviceMessage::fromBytes(report(10, 0, 3, 200));
    batch.data = DeviceMessage::batchData({ record });
    batch.word = quint16(batch.data.size());
    QTest::ignoreMessage(QtInfoMsg, "WARN: wrong dest handle 119");
    ComCodec::DecodeResult result;
    QVERIFY(decodeAll(batch.toBytes(), &result).isEmpty());
    QVERIFY(result.wrongDestination);
    QCOMPARE(result.valueMessages, 0);
}

void TestComCodec::batches_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("names");

    const auto record = [](quint16 object, quint16 field, quint8 type, quint16 word, const QByteArray &data = {},
                           quint8 command = 1) {
        return DeviceMessage::fromBytes(report(object, field, type, word, data, command));
    };
    // Wraps records in a message with command 15 and type 63. A non-negative cut truncates the
    // bytes after the word was set, so the header then promises more data than follows.
    const auto batchOf = [](const QVector<DeviceMessage> &records, int cut = -1) {
        DeviceMessage b = DeviceMessage::fromBytes(report(0, 0, 63, 0, {}, 15));
        b.data = DeviceMessage::batchData(records);
        b.word = quint16(b.data.size());
        const QByteArray bytes = b.toBytes();
        return cut < 0 ? bytes : bytes.left(cut);
    };
    QTest::newRow("empty batch") << batchOf({}) << QStringList();
    QTest::newRow("meters and a name") << batchOf({ record(26, 0, 3, 10), record(186, 0, 3, 20),
                                                    record(189, 0, 63, 9, QByteArray("Top\0\0\0\0\0\0", 9)),
                                                    record(362, 9, 1, 0) })
                                       << QStringList { "in/1/meter", "out/1/meter", "out/1/name",
                                                        "out/8/limiter/xmax_freq" };
    // The bad records come first, so the last one is only reached if skipping moves on by the
    // right number of bytes.
    QTest::newRow("mismatch and other commands skipped")
        << batchOf({ record(26, 0, 5, 10), record(26, 0, 3, 10, {}, 2), record(186, 0, 3, 20) })
        << QStringList { "out/1/meter" };
    // Keeps the 14-byte header, the count byte, the 10-byte first record and 4 bytes of the
    // second, which must not be delivered.
    QTest::newRow("cut short") << batchOf({ record(26, 0, 3, 10), record(186, 0, 3, 20) }, 14 + 1 + 10 + 4)
                               << QStringList { "in/1/meter" };
    QByteArray lying = batchOf({ record(26, 0, 3, 10) });
    lying[14] = char(200); // count byte promises more than there is
    QTest::newRow("count past end") << lying << QStringList { "in/1/meter" };
}

void TestComCodec::batches()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, names);
    // Comparing the whole list checks order as well as content, and that nothing extra was
    // delivered.
    QStringList seen;
    for (const ComMessage &m : decodeAll(payload)) {
        QCOMPARE(m.handle, quint16(0x0102));
        QCOMPARE(processor().allSlots().value(m.slotIndex).path(), m.name);
        seen << m.name;
    }
    QCOMPARE(seen, names);
}

// One connection's cache through batches whose records move, vanish and
// change slot, a single message, and another map: each decodes as it does
// without the cache.
void TestComCodec::cachedLookupsFollowTheRecords()
{
    const auto record = [](quint16 object, quint16 field, quint8 type, quint16 word) {
        return DeviceMessage::fromBytes(report(object, field, type, word));
    };
    const auto batchOf = [](const QVector<DeviceMessage> &records) {
        DeviceMessage b = DeviceMessage::fromBytes(report(0, 0, 63, 0, {}, 15));
        b.data = DeviceMessage::batchData(records);
        b.word = quint16(b.data.size());
        return b.toBytes();
    };
    const DeviceMessage inMeter = record(26, 0, 3, 10), outMeter = record(186, 0, 3, 20),
                        limiter = record(362, 9, 1, 0), unknown = record(9000, 1, 3, 5);
    struct Step
    {
        QByteArray payload;
        const SlotMap *map;
    };
    // The second step repeats the first layout, the third swaps records, and the fourth inserts an
    // unknown address that shifts those behind it. The 10/3 report then runs against both maps in
    // turn, so an entry remembered for one map must not answer for the other.
    const QVector<Step> steps {
        { batchOf({ inMeter, outMeter, limiter }), &processor() },
        { batchOf({ inMeter, outMeter, limiter }), &processor() },
        { batchOf({ outMeter, inMeter }), &processor() },
        { batchOf({ inMeter, unknown, outMeter, limiter }), &processor() },
        { report(186, 0, 3, 30), &processor() },
        { report(10, 3, 5, 7), &fixtureMap() },
        { report(10, 3, 5, 7), &processor() },
        { batchOf({ limiter }), &processor() },
    };
    // Lives outside the loop on purpose: each step meets whatever the earlier ones left behind.
    ComCodec::SlotCache cache;
    for (int i = 0; i < steps.size(); ++i) {
        const QList<ComMessage> expected = decodeAll(steps[i].payload, nullptr, nullptr, *steps[i].map);
        const QList<ComMessage> cached = decodeAll(steps[i].payload, nullptr, &cache, *steps[i].map);
        QCOMPARE(cached.size(), expected.size());
        for (int m = 0; m < cached.size(); ++m) {
            QCOMPARE(cached[m].name, expected[m].name);
            QCOMPARE(cached[m].slotIndex, expected[m].slotIndex);
            QCOMPARE(cached[m].value, expected[m].value);
        }
        // Guards against both decodes agreeing on an empty result.
        if (i == 0)
            QCOMPARE(cached.size(), 3);
        if (steps[i].map == &fixtureMap())
            QCOMPARE(cached.size(), 1);
    }
}

// Has no assertions on the output; returning from every call is the test.
void TestComCodec::randomPayloadsNeverCrash()
{
    // Foreign destinations are logged each time; not what this looks at.
    QLoggingCategory::setFilterRules(QStringLiteral("default.info=false\ndefault.warning=false"));
    // The fixed seed repeats the same payloads on each run, so a crash can be reproduced.
    QRandomGenerator random(99);
    for (int i = 0; i < 20000; ++i) {
        QByteArray payload(int(random.bounded(0, 80)), Qt::Uninitialized);
        for (char &c : payload)
            c = char(random.bounded(256));
        // Purely random bytes would rarely get past the destination check. Odd rounds therefore
        // set handle 0xFF00 at offsets 4 and 5, and half of those also get the batch command at
        // offset 9, hence the minimum size of 10.
        if (payload.size() >= 10 && (i % 2)) {
            payload[4] = char(0xFF);
            payload[5] = 0;
            if (i % 4 == 1)
                payload[9] = 15;
        }
        ComCodec::decode(payload.constData(), payload.size(), processor(), [](const ComMessage &) {});
    }
    // Filter rules are process-wide, so they are reset here.
    QLoggingCategory::setFilterRules(QString());
}

QTEST_GUILESS_MAIN(TestComCodec)
#include "tst_comcodec.moc"
