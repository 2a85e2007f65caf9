/*
 * Checks the conversions between engineering values and 16-bit device words or blobs, one at a
 * time and without a slot map. Numeric tests are table-driven: a row names a codec by label,
 * convNamed fetches its conversion from CodecTable, and the test compares the word or value. Text,
 * blob and lookup conversions are partly built directly, so that width or choices can be picked
 * freely. The last test fixes the order of the codec table and which entries share one conversion
 * object.
 */
#include <QtTest>

#include <cmath>

#include "blobconv.h"
#include "codectable.h"
#include "fixedstrconv.h"
#include "freqconv.h"
#include "int16conv.h"
#include "linfloatconv.h"
#include "logfloatconv.h"
#include "lookupconv.h"
#include "presetflagsconv.h"
#include "slotmetatypes.h"
#include "slottype.h"
#include "slotvalue.h"

class TestSlotConv : public QObject
{
    Q_OBJECT

private slots:
    void roundToWord_data();
    void roundToWord();
    void realEncode_data();
    void realEncode();
    void realDecode_data();
    void realDecode();
    void integerConversions_data();
    void integerConversions();
    void lookup();
    void fixedStrEncode_data();
    void fixedStrEncode();
    void fixedStrDecode();
    void blob();
    void slotValue();
    void typeNames();
    void codecTable();
};

// Ties go upwards, not away from zero, so -1200.5 becomes -1200. Results outside the 16-bit range
// stick to the nearer end, and NaN lands on the top word.
void TestSlotConv::roundToWord_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("word");
    QTest::newRow("half up") << 0.5 << 1;
    QTest::newRow("negative half up") << -1200.5 << -1200;
    QTest::newRow("below half") << 2.49 << 2;
    QTest::newRow("clamp high") << 1e9 << 32767;
    QTest::newRow("clamp low") << -1e9 << -32768;
    QTest::newRow("near top rounds within range") << 32766.7 << 32767;
    QTest::newRow("nan") << std::nan("") << 32767;
    QTest::newRow("+inf") << HUGE_VAL << 32767;
    QTest::newRow("-inf") << -HUGE_VAL << -32768;
}

void TestSlotConv::roundToWord()
{
    QFETCH(double, x);
    QFETCH(int, word);
    QCOMPARE(int(SlotConv::roundToWord(x)), word);
}

namespace {
// The label must name a table entry, because the pointer is dereferenced straight away. The
// conversion belongs to the table, so callers only borrow the reference.
const SlotConv &convNamed(const QString &label)
{
    return *CodecTable::codec(label).conv;
}
} // namespace

// The rows follow three scales. Freq is 4000 * log10(f / 1000), so 20 Hz gives -6795.88, rounded
// to -6796. The other log codecs use 4000 * log10(v), so 1000 gives 12000. The linear ones use 200
// steps per unit, so -3 gives -600.
void TestSlotConv::realEncode_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("word");
    QTest::newRow("freq 1 kHz") << "Freq" << 1000.0 << 0;
    QTest::newRow("freq 20 Hz") << "Freq" << 20.0 << -6796;
    QTest::newRow("freq 20 kHz") << "Freq" << 20000.0 << 5204;
    QTest::newRow("freq 25585 Hz") << "Freq" << 25585.0 << 5632;
    QTest::newRow("freq 10 kHz") << "Freq" << 10000.0 << 4000;
    // Zero and negative input have no logarithm, so the log scales answer with the lowest word.
    QTest::newRow("freq 0") << "Freq" << 0.0 << -32768;
    QTest::newRow("freq negative") << "Freq" << -5.0 << -32768;
    QTest::newRow("log 0") << "MilliSeconds" << 0.0 << -32768;
    QTest::newRow("log negative") << "Octaves" << -3.0 << -32768;
    // NaN goes to the bottom word here, although roundToWord alone would turn it into 32767.
    QTest::newRow("log nan") << "Seconds" << std::nan("") << -32768;
    QTest::newRow("log 1") << "Ratio" << 1.0 << 0;
    QTest::newRow("log 1000") << "Watts" << 1000.0 << 12000;
    // -6.0025 * 200 = -1200.5, a tie that goes up to -1200.
    QTest::newRow("lin half step rounds up") << "Decibel" << -6.0025 << -1200;
    QTest::newRow("lin clamp high") << "Decibel" << 200.0 << 32767;
    QTest::newRow("lin clamp low") << "Celsius" << -200.0 << -32768;
    QTest::newRow("lin -3 dB") << "Decibel" << -3.0 << -600;
}

void TestSlotConv::realEncode()
{
    QFETCH(QString, codec);
    QFETCH(double, value);
    QFETCH(int, word);
    const SlotValue v = convNamed(codec).encode(value);
    QCOMPARE(int(v.word), word);
    QVERIFY(!v.isBlob());
}

void TestSlotConv::realDecode_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("value");
    QTest::newRow("freq 0") << "Freq" << 0 << 1000.0;
    QTest::newRow("freq -6796") << "Freq" << -6796 << 19.9986;
    QTest::newRow("freq 5204") << "Freq" << 5204 << 19998.6;
    QTest::newRow("freq 4000") << "Freq" << 4000 << 10000.0;
    // The lowest word decodes to 10^(-32768 / 4000) = 10^-8.192, so a zero that was encoded comes
    // back as a tiny positive number.
    QTest::newRow("log floor") << "MilliSeconds" << -32768 << 6.426877173170194e-09;
    QTest::newRow("log 0") << "Octaves" << 0 << 1.0;
    QTest::newRow("log 12000") << "Multiply" << 12000 << 1000.0;
    QTest::newRow("lin top") << "Decibel" << 32767 << 163.835;
    QTest::newRow("lin bottom") << "Days" << -32768 << -163.84;
}

// The tolerance scales with the expected value, because a fixed one large enough for 19998.6 would
// accept nearly anything for the log floor.
void TestSlotConv::realDecode()
{
    QFETCH(QString, codec);
    QFETCH(int, word);
    QFETCH(double, value);
    const QVariant v = convNamed(codec).decode(SlotValue(qint16(word)));
    QCOMPARE(v.userType(), int(QMetaType::Double));
    // Relative tolerance of 1e-5 covers the figures given to six digits.
    QVERIFY2(std::abs(v.toDouble() - value) <= 1e-5 * std::abs(value), qPrintable(QString::number(v.toDouble(), 'g', 17)));
}

void TestSlotConv::integerConversions_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("word");
    QTest::addColumn<QVariant>("decoded");
    QTest::newRow("int16 clamp") << "Int16" << QVariant(40000) << 32767 << QVariant(32767);
    QTest::newRow("int16 negative") << "Int16" << QVariant(-1) << -1 << QVariant(-1);
    // 1e12 does not fit in an int either, so the value has to be limited before it is narrowed.
    QTest::newRow("int16 huge double") << "Int16" << QVariant(1e12) << 32767 << QVariant(32767);
    // The flag rows agree with flipping bits 1 and 2, that is value xor 6: 6 gives 0, 1 gives 7
    // and 7 gives 1. The same operation undoes itself, so encode and decode mirror each other.
    QTest::newRow("flags none") << "PresetFlags" << QVariant(6) << 0 << QVariant(6);
    QTest::newRow("flags locked") << "PresetFlags" << QVariant(1) << 7 << QVariant(1);
    QTest::newRow("flags all") << "PresetFlags" << QVariant(7) << 1 << QVariant(7);
    QTest::newRow("bool true") << "Bool" << QVariant(true) << 1 << QVariant(true);
    QTest::newRow("bool false") << "Bool" << QVariant(false) << 0 << QVariant(false);
}

void TestSlotConv::integerConversions()
{
    QFETCH(QString, codec);
    QFETCH(QVariant, value);
    QFETCH(int, word);
    QFETCH(QVariant, decoded);
    const SlotConv &conv = convNamed(codec);
    QCOMPARE(int(conv.encode(value).word), word);
    QCOMPARE(conv.decode(SlotValue(qint16(word))), decoded);
}

void TestSlotConv::lookup()
{
    const SlotConv &filters = convNamed("Select: filter types");
    QCOMPARE(filters.decode(SlotValue(qint16(13))).toString(), QStringLiteral("LIR"));
    QCOMPARE(filters.decode(SlotValue(qint16(20))).toString(), QStringLiteral("1st Order"));
    // There are 14 filter types, so 13 is the last position. Words past the end or below zero fall
    // back to the first text, just as an unknown text encodes to 0.
    QCOMPARE(filters.decode(SlotValue(qint16(-1))).toString(), QStringLiteral("1st Order"));
    QCOMPARE(int(filters.encode(QStringLiteral("24dB Linkwitz-Riley")).word), 8);
    QCOMPARE(int(filters.encode(QStringLiteral("no such filter")).word), 0);
    const SlotConv &boolean = convNamed("Select: boolean");
    // A non-string value is converted to its text first.
    QCOMPARE(int(boolean.encode(true).word), 1);
    QCOMPARE(boolean.decode(SlotValue(qint16(1))).toString(), QStringLiteral("true"));
    // A list with a repeated text keeps the first position for it.
    LookupConv dup({"a", "b", "a"});
    QCOMPARE(int(dup.encode(QStringLiteral("a")).word), 0);
}

void TestSlotConv::fixedStrEncode_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("blob");
    QTest::newRow("filter and pad") << 12 << QString::fromUtf8("Main L?\u00e9  ") << QByteArray("Main L\0\0\0\0\0\0", 12);
    // Filtering comes before cutting: the '?' goes first, and twelve letters remain. Cutting to
    // twelve first would leave only eleven.
    QTest::newRow("cut after filter") << 12 << QStringLiteral("ab?cdefghijklmnopqrstu") << QByteArray("abcdefghijkl");
    // The explicit length is needed because a QByteArray built from a plain C string ends at the
    // first NUL and would lose the padding.
    QTest::newRow("controls dropped") << 9 << QStringLiteral("\tA\nB\x01") << QByteArray("AB\0\0\0\0\0\0\0", 9);
    QTest::newRow("trimmed") << 9 << QStringLiteral("  x  ") << QByteArray("x\0\0\0\0\0\0\0\0", 9);
    QTest::newRow("empty") << 24 << QString() << QByteArray(24, '\0');
}

void TestSlotConv::fixedStrEncode()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(QByteArray, blob);
    const SlotValue v = FixedStrConv(width).encode(text);
    QCOMPARE(v.blob, blob);
    QCOMPARE(int(v.word), width);
}

void TestSlotConv::fixedStrDecode()
{
    FixedStrConv conv(12);
    QCOMPARE(conv.decode(SlotValue(QByteArray("  Sub\0\0\0\0\0\0\0", 12))).toString(), QStringLiteral("Sub"));
    // A blob of the wrong width is reported but still decoded. The text must match the logged
    // message letter for letter.
    QTest::ignoreMessage(QtWarningMsg, "wrong blob size: 9 (shoud be 12 )");
    QCOMPARE(conv.decode(SlotValue(QByteArray("Front\0\0\0\0", 9))).toString(), QStringLiteral("Front"));
    // Latin-1 bytes above ASCII and '?' never reach the application.
    QCOMPARE(conv.decode(SlotValue(QByteArray("A\xe9?B\0\0\0\0\0\0\0\0", 12))).toString(), QStringLiteral("AB"));
}

void TestSlotConv::blob()
{
    BlobConv conv;
    const SlotValue v = conv.encode(QByteArray("\x01\x02\x03", 3));
    QCOMPARE(int(v.word), 3);
    QCOMPARE(conv.decode(v).toByteArray(), QByteArray("\x01\x02\x03", 3));
    QVERIFY(conv.encode(QVariant()).isBlob());
}

void TestSlotConv::slotValue()
{
    // For a blob the word is its size cut to 16 bits: 70000 - 65536 = 4464. Long blobs therefore
    // can't be measured by the word.
    QCOMPARE(int(SlotValue(QByteArray(70000, 'x')).word), 4464);
    // A default value equals one holding an empty blob.
    QCOMPARE(SlotValue(), SlotValue(QByteArray("")));
    // Both sides have word 3, so equality must look beyond the word.
    QVERIFY(SlotValue(qint16(3)) != SlotValue(QByteArray("abc")));
    QVERIFY(SlotValue(QByteArray("abc")) != SlotValue(QByteArray("abd")));
    QCOMPARE(SlotValue(QByteArray("\x0a\xff", 2)).toString(), QStringLiteral("{ ival: 2 , blob: '0aff' }"));
    registerSlotMetaTypes();
    QVERIFY(QMetaType::type("SlotValue") != QMetaType::UnknownType);
}

void TestSlotConv::typeNames()
{
    QCOMPARE(slotTypeName(SlotType::Freq), QStringLiteral("Freq"));
    QCOMPARE(slotTypeName(SlotType::MilliHenry), QStringLiteral("MilliHenry"));
    QCOMPARE(slotTypeName(SlotType::Days), QStringLiteral("Days"));
    QCOMPARE(slotTypeName(SlotType::Select), QStringLiteral("Select"));
    // 14 lies in the gap between the type codes 13 and 32, and 0 comes before the first one.
    QCOMPARE(slotTypeName(SlotType(14)), QStringLiteral("UnknownType"));
    QCOMPARE(slotTypeName(SlotType(0)), QStringLiteral("UnknownType"));
}

void TestSlotConv::codecTable()
{
    const QVector<SlotCodec> &t = CodecTable::entries();
    // QCOMPARE leaves the function on failure, so a table of another size never reaches the loop
    // that indexes the list of types.
    QCOMPARE(t.size(), 37);
    const QList<int> types = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 32, 33, 34, 35, 36, 50,
                              48, 63, 63, 63, 63, 50, 49, 49, 49, 49, 49, 49, 49, 49, 63, 63, 63, 63};
    for (int i = 0; i < t.size(); ++i)
        QCOMPARE(int(t.at(i).type), types.at(i));
    QCOMPARE(t.at(21).label, QStringLiteral("Text9"));
    QCOMPARE(t.at(36).label, QStringLiteral("PresetData"));
    // One shared log and one shared linear conversion.
    for (int i = 3; i <= 12; ++i)
        QCOMPARE(t.at(i).conv, t.at(1).conv);
    for (int i = 13; i <= 17; ++i)
        QCOMPARE(t.at(i).conv, t.at(2).conv);
    // These two entries have the same type code, 63, yet separate conversions, so the type code
    // alone does not tell how a blob is converted.
    QVERIFY(t.at(21).conv != t.at(22).conv);
    QVERIFY(dynamic_cast<const LogFloatConv *>(t.at(1).conv.data()));
    QVERIFY(dynamic_cast<const LinFloatConv *>(t.at(2).conv.data()));
    const auto *routing = dynamic_cast<const LookupConv *>(CodecTable::codec("Select: input routing").conv.data());
    QVERIFY(routing);
    QCOMPARE(routing->texts().size(), 12);
    QCOMPARE(CodecTable::filterTypes().size(), 14);
    // The table is handed out by reference to a single instance, which is what makes comparing
    // conversion pointers meaningful.
    QCOMPARE(&CodecTable::entries(), &t);
}

QTEST_GUILESS_MAIN(TestSlotConv)
#include "tst_slotconv.moc"
