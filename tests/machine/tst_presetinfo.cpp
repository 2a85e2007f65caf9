/*
 * Builds PresetInfo objects from small JSON entries and checks how an entry is turned into variant
 * lists, output settings and crossover lists. Apart from defaultsFromResource(), the tests hand
 * the constructor the output defaults that initTestCase() read through the library. An output's
 * settings start from these defaults, take the entry's own values over them and get their name
 * through the index table. Further tests cover unknown and repeated variant names and entries with
 * the wrong JSON type or an unusable output count.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "presetinfo.h"
#include "presetlibrary.h"

// PresetInfo built from small hand-written catalogue entries.
class TestPresetInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flatEntry();
    void outputNames_data();
    void outputNames();
    void missingKeysTakeDefaults();
    void crossoverLists_data();
    void crossoverLists();
    void unknownVariant();
    void laterVariantOfSameNameReplaces();
    void nameIndexPastTable();
    void damagedEntries_data();
    void damagedEntries();
    void defaultsFromResource();

private:
    // What an output holds where its entry gives nothing; filled in initTestCase() and only read
    // afterwards.
    QVariantMap m_outputDefaults;
};

namespace {

// Stops the whole program on malformed text, since that is a mistake in the test itself. Entries
// that are meant to be damaged go through damagedEntries(), which does its own parsing.
QJsonValue parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return doc.object();
}

// One output's data with the given crossover.
QJsonObject way(double hp, const char *hpType, double lp)
{
    return QJsonObject { { "high_pass/freq", hp }, { "high_pass/type", hpType }, { "low_pass/freq", lp } };
}

// The name indexes are the same for each variant built here, and the data holds no names, so tests
// that use this helper do not check output names.
QJsonObject variant(const QString &name, int id, const QList<QJsonObject> &ways)
{
    QJsonObject data;
    // The number is padded to two digits with a zero: k = 0 gives the key "[01]".
    for (int k = 0; k < ways.size(); ++k)
        data.insert(QStringLiteral("[%1]").arg(k + 1, 2, 10, QLatin1Char('0')), ways.at(k));
    return QJsonObject { { "preset_name", name }, { "preset_id", id }, { "out_count", ways.size() },
        { "name_indexes", QJsonArray { 5, 0, 0, 6, 0, 0, 12, 6 } }, { "preset_data", data } };
}

QStringList names(const QList<QVariantMap> &outputs)
{
    QStringList result;
    for (const QVariantMap &settings : outputs)
        result.append(settings.value("name").toString());
    return result;
}

} // namespace

void TestPresetInfo::initTestCase()
{
    m_outputDefaults
        = PresetLibrary().readDefaultsFile().value(QStringLiteral("output")).toObject().toVariantMap();
    QCOMPARE(m_outputDefaults.size(), 109);
}

void TestPresetInfo::flatEntry()
{
    const PresetInfo flat(parse(R"({"preset_model": "FLAT", "preset_variants": [
        {"preset_name": "MONO", "preset_id": 1, "out_count": 1, "name_indexes": [0,0,0,0,0,0,0,0],
         "preset_data": {"[01]": {}}}]})"),
        m_outputDefaults);
    QCOMPARE(flat.name(), QString("FLAT"));
    QCOMPARE(flat.variantNames(), QStringList { "MONO" });
    QCOMPARE(flat.variantIds(), QList<int> { 1 });
    QCOMPARE(flat.variantOutCounts(), QList<int> { 1 });
    const QList<QVariantMap> outputs = flat.outputsData("MONO");
    QCOMPARE(outputs.size(), 1);
    QCOMPARE(outputs.first().value("name").toString(), QString("FLAT"));
    // The entry gives no settings, so the whole map equals the defaults. Index 0 names the output
    // "FLAT", which must then be the default name as well.
    QCOMPARE(outputs.first(), m_outputDefaults);
}

void TestPresetInfo::outputNames_data()
{
    QTest::addColumn<QJsonArray>("indexes");
    QTest::addColumn<int>("outCount");
    QTest::addColumn<QStringList>("expected");

    // Entry 0 names the first output and entry 3 the second: 5 is LO and 6 is HI.
    QTest::newRow("two-way") << QJsonArray { 5, 0, 0, 6, 0, 0, 0, 0 } << 2 << QStringList { "LO", "HI" };
    QTest::newRow("three-way on four outputs")
        << QJsonArray { 5, 0, 0, 5, 0, 0, 12, 6 } << 4 << QStringList { "LO", "LO", "MID", "HI" };
    // Only positions 0, 3, 6, 7 name outputs.
    QTest::newRow("positions") << QJsonArray { 7, 1, 2, 8, 3, 4, 9, 10 } << 4
                               << QStringList { "SUB", "SUB_R", "INFRA", "INFRA_R" };
    QTest::newRow("down fill") << QJsonArray { 11, 0, 0, 0, 0, 0, 0, 0 } << 1 << QStringList { "DF" };
    // Positions a short list lacks read as 0.
    QTest::newRow("short list") << QJsonArray { 3 } << 2 << QStringList { "MO", "FLAT" };
}

void TestPresetInfo::outputNames()
{
    QFETCH(QJsonArray, indexes);
    QFETCH(int, outCount);
    QFETCH(QStringList, expected);

    QJsonObject data;
    // Each output stores the name "XX", which is in no expected list, so a stored name that won
    // over the index would show.
    for (int k = 0; k < outCount; ++k)
        data.insert(QStringLiteral("[0%1]").arg(k + 1), QJsonObject { { "name", "XX" } });
    const QJsonObject entry { { "preset_model", "M" },
        { "preset_variants",
            QJsonArray { QJsonObject { { "preset_name", "V" }, { "preset_id", 2 }, { "out_count", outCount },
                { "name_indexes", indexes }, { "preset_data", data } } } } };
    const PresetInfo info(entry, m_outputDefaults);
    QCOMPARE(names(info.outputsData("V")), expected);
}

void TestPresetInfo::missingKeysTakeDefaults()
{
    // The two outputs give different keys, so a value that leaked from one to the other would be
    // seen.
    const PresetInfo info(parse(R"({"preset_model": "M", "preset_variants": [
        {"preset_name": "V", "preset_id": 7, "out_count": 2, "name_indexes": [5,0,0,6,0,0,0,0],
         "preset_data": {"[01]": {"gain": -3.5, "low_pass/freq": 1200.1899892293625},
                         "[02]": {"polarity": true}}}]})"),
        m_outputDefaults);
    const QList<QVariantMap> outputs = info.outputsData("V");
    QCOMPARE(outputs.size(), 2);
    for (const QVariantMap &settings : outputs) {
        // QVariantMap keeps its keys sorted, so the lists are equal when the sets of keys are.
        QCOMPARE(settings.keys(), m_outputDefaults.keys());
        QCOMPARE(settings.value("high_pass/type"), m_outputDefaults.value("high_pass/type"));
        QCOMPARE(settings.value("limiter/tmax_threshold"), m_outputDefaults.value("limiter/tmax_threshold"));
        // Neither entry gives mute, so the value is the default: an output is muted unless its
        // data says otherwise.
        QCOMPARE(settings.value("mute"), QVariant(true));
    }
    QCOMPARE(outputs.at(0).value("gain").toDouble(), -3.5);
    QCOMPARE(outputs.at(0).value("low_pass/freq").toDouble(), 1200.1899892293625);
    QCOMPARE(outputs.at(0).value("polarity"), QVariant(false));
    QCOMPARE(outputs.at(1).value("gain"), m_outputDefaults.value("gain"));
    QCOMPARE(outputs.at(1).value("polarity"), QVariant(true));
    QCOMPARE(names(outputs), (QStringList { "LO", "HI" }));
    // The lists take the first output's high pass and the last output's low
    // pass from the variant's own data only: here neither is given.
    QVERIFY(info.hpfList().isEmpty());
    // Output 1 does give a low pass of about 1200, but the list looks at output 2, which gives
    // none.
    QVERIFY(info.lpfList().isEmpty());
    QVERIFY(info.hpfTypes().isEmpty());
}

void TestPresetInfo::crossoverLists_data()
{
    QTest::addColumn<QJsonArray>("variants");
    QTest::addColumn<QVariantList>("hpf");
    QTest::addColumn<QVariantList>("lpf");
    QTest::addColumn<QStringList>("hpfTypes");

    // Close but different frequencies, such as 30 and 31 or 100 and 101, show which output a list
    // entry came from.
    const QJsonObject lo = way(50, "24dB Butterworth", 1200);
    const QJsonObject hi = way(1200, "24dB Linkwitz-Riley", 25000);
    const QJsonObject sub = way(30, "18dB Butterworth", 100);
    const QJsonObject rear = way(31, "12dB Bessel", 101);

    // Multi-output variants are described by their outer filters.
    QTest::newRow("two-way and passive") << QJsonArray { variant("BI-AMP", 2, { lo, hi }),
        variant("PASSIVE", 3, { way(60, "1st Order", 20000) }) }
                                         << QVariantList { 50.0, 60.0 } << QVariantList { 25000.0, 20000.0 }
                                         << QStringList { "24dB Butterworth", "1st Order" };
    // 50 comes from the first output and 25000 from the last; the values of the two middle outputs
    // are dropped.
    QTest::newRow("four outputs") << QJsonArray { variant(
        "3-WAY", 4, { lo, way(51, "LIR", 1201), way(1200, "LIR", 5000), hi }) }
                                  << QVariantList { 50.0 } << QVariantList { 25000.0 }
                                  << QStringList { "24dB Butterworth" };
    // A model with a direct-radiation variant records every output from that
    // variant on, so its multi-output variants come first.
    QTest::newRow("subwoofer") << QJsonArray { variant("CARDIOID", 4, { sub, rear }),
        variant("DIRECT RADIATION", 5, { sub }) }
                               << QVariantList { 30.0, 30.0 } << QVariantList { 101.0, 100.0 }
                               << QStringList { "18dB Butterworth", "18dB Butterworth" };
    // Direct radiation adds 30 and 100. From there on each output counts, so CARDIOID adds 30 and
    // 100 and then 31 and 101: three entries for two variants, which an index by variant position
    // no longer fits.
    QTest::newRow("after direct radiation")
        << QJsonArray { variant("DIRECT RADIATION", 5, { sub }), variant("CARDIOID", 4, { sub, rear }) }
        << QVariantList { 30.0, 30.0, 31.0 } << QVariantList { 100.0, 100.0, 101.0 }
        << QStringList { "18dB Butterworth", "18dB Butterworth", "12dB Bessel" };
    // One entry per output already applies to the direct-radiation variant itself.
    QTest::newRow("direct radiation on two outputs")
        << QJsonArray { variant("DIRECT RADIATION", 5, { sub, rear }) } << QVariantList { 30.0, 31.0 }
        << QVariantList { 100.0, 101.0 } << QStringList { "18dB Butterworth", "12dB Bessel" };
}

void TestPresetInfo::crossoverLists()
{
    QFETCH(QJsonArray, variants);
    QFETCH(QVariantList, hpf);
    QFETCH(QVariantList, lpf);
    QFETCH(QStringList, hpfTypes);

    const PresetInfo info(
        QJsonObject { { "preset_model", "M" }, { "preset_variants", variants } }, m_outputDefaults);
    QCOMPARE(info.hpfList(), hpf);
    QCOMPARE(info.lpfList(), lpf);
    QCOMPARE(info.hpfTypes(), hpfTypes);
}

void TestPresetInfo::unknownVariant()
{
    const PresetInfo info(
        QJsonObject { { "preset_model", "M" },
            { "preset_variants", QJsonArray { variant("A", 2, { way(50, "LIR", 100) }) } } },
        m_outputDefaults);
    QCOMPARE(info.outputsData("A").size(), 1);
    // An unknown name gives an empty list rather than one output of defaults, so a caller has to
    // check before taking first().
    QVERIFY(info.outputsData("B").isEmpty());
    QVERIFY(info.outputsData(QString()).isEmpty());
}

void TestPresetInfo::laterVariantOfSameNameReplaces()
{
    const PresetInfo info(QJsonObject { { "preset_model", "M" },
                              { "preset_variants",
                                  QJsonArray { variant("A", 2, { way(50, "LIR", 100) }),
                                      variant("A", 3, { way(60, "LIR", 200), way(70, "LIR", 300) }) } } },
        m_outputDefaults);
    // The name and id lists keep both variants, while the data is found by name and the second
    // entry replaces the first: "A" gives the two outputs of id 3, starting at 60, and those of id
    // 2 are no longer reachable.
    QCOMPARE(info.variantNames(), (QStringList { "A", "A" }));
    QCOMPARE(info.variantIds(), (QList<int> { 2, 3 }));
    const QList<QVariantMap> outputs = info.outputsData("A");
    QCOMPARE(outputs.size(), 2);
    QCOMPARE(outputs.at(0).value("high_pass/freq").toDouble(), 60.0);
}

void TestPresetInfo::nameIndexPastTable()
{
    // Has to be set before the PresetInfo is built, because the constructor gives the warning; the
    // test fails if it does not come. Index 12 (MID) is still in the table, so 13 is the first one
    // past it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("name index out of range.*13"));
    const PresetInfo info(parse(R"({"preset_model": "M", "preset_variants": [
        {"preset_name": "V", "preset_id": 9, "out_count": 1, "name_indexes": [13,0,0,0,0,0,0,0],
         "preset_data": {"[01]": {"name": "OWN"}}}]})"),
        m_outputDefaults);
    // With no usable index the stored name stays, whereas in outputNames() a valid index replaces
    // it.
    QCOMPARE(names(info.outputsData("V")), QStringList { "OWN" });
}

void TestPresetInfo::damagedEntries_data()
{
    QTest::addColumn<QByteArray>("json");
    // -1 means that no variant at all is expected; other values are the number of outputs of
    // variant "V".
    QTest::addColumn<int>("outputs");

    QTest::newRow("not an object") << QByteArray("42") << -1;
    QTest::newRow("variants not a list")
        << QByteArray(R"({"preset_model": "M", "preset_variants": 3})") << -1;
    // The count is usable, so two outputs are made. Data and index list of the wrong type count as
    // nothing given, so both outputs are named by index 0.
    QTest::newRow("data not an object")
        << QByteArray(R"({"preset_model": "M", "preset_variants": [{"preset_name": "V", "out_count": 2,
            "name_indexes": "x", "preset_data": [1, 2]}]})")
        << 2;
    // Too large a count is cut to 8 instead of making that many maps, and the negative one in the
    // next row becomes 0; both give a warning.
    QTest::newRow("huge output count") << QByteArray(
        R"({"preset_model": "M", "preset_variants": [{"preset_name": "V", "out_count": 2000000000,
            "name_indexes": [], "preset_data": {}}]})")
                                       << 8;
    QTest::newRow("negative output count") << QByteArray(
        R"({"preset_model": "M", "preset_variants": [{"preset_name": "V", "out_count": -4,
            "preset_data": {}}]})") << 0;
}

void TestPresetInfo::damagedEntries()
{
    QFETCH(QByteArray, json);
    QFETCH(int, outputs);

    // The warning is tied to the expected count, so a new row that expects 8 or 0 must also have
    // an unusable count.
    if (outputs == 8 || outputs == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unusable output count"));
    // A JSON document holds an object or an array, so the value is wrapped in a list to let a bare
    // 42 reach the constructor.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]");
    QVERIFY(doc.isArray());
    const PresetInfo info(doc.array().first(), m_outputDefaults);
    if (outputs < 0) {
        QVERIFY(info.variantNames().isEmpty());
        return;
    }
    const QList<QVariantMap> data = info.outputsData("V");
    QCOMPARE(data.size(), outputs);
    // No row has a usable index list, and a missing index reads as 0, hence "FLAT".
    for (const QVariantMap &settings : data)
        QCOMPARE(settings.value("name").toString(), QString("FLAT"));
}

// The constructor the system uses reads the output defaults itself.
void TestPresetInfo::defaultsFromResource()
{
    QObject owner;
    auto *info = new PresetInfo(&owner, parse(R"({"preset_model": "M", "preset_variants": [
        {"preset_name": "V", "preset_id": 9, "out_count": 1, "name_indexes": [7,0,0,0,0,0,0,0],
         "preset_data": {"[01]": {"gain": -1.0}}}]})"));
    QCOMPARE(info->parent(), &owner);
    const QList<QVariantMap> outputs = info->outputsData("V");
    QCOMPARE(outputs.size(), 1);
    // The full set of keys shows that this constructor also filled in what the entry lacks.
    QCOMPARE(outputs.first().keys(), m_outputDefaults.keys());
    QCOMPARE(outputs.first().value("gain").toDouble(), -1.0);
    QCOMPARE(outputs.first().value("name").toString(), QString("SUB"));
}

QTEST_GUILESS_MAIN(TestPresetInfo)
#include "tst_presetinfo.moc"
