/*
 * Loads the preset catalogue once into a PresetLibrary and then checks it from two sides.
 * initTestCase() fills the shared library, the raw JSON of the same bank and the list of output
 * setting keys; the other tests only read them. The tests of shape, crossovers and output names go
 * through PresetInfo, while outputsListEveryDefault() reads the raw JSON, because PresetInfo fills
 * in missing keys. settingsSurviveDevice() runs once per key and passes the value of each variant
 * output through its slot's encode() and decode().
 */
#include <QtTest>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "presetinfo.h"
#include "presetlibrary.h"
#include "slotdef.h"
#include "slotmap.h"

// The catalogue the application carries, loaded as the system loads it, and
// checked against the device: every preset must survive a trip to a device.
class TestPresetCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flatEntry();
    void lookups();
    void catalogueShape();
    void crossoverListsFollowVariants();
    void variantsNameTheirOutputs();
    void everyWayRunsFromOneOutput();
    void outputsListEveryDefault();
    void settingsSurviveDevice_data();
    void settingsSurviveDevice();

private:
    // Parent of the loaded presets, as flatEntry() checks, and so what deletes them. It is
    // declared before m_library and therefore destroyed after it.
    QObject m_owner;
    PresetLibrary m_library;
    // The bank as stored, without the defaults and table names that PresetInfo puts in.
    QJsonArray m_raw;
    QStringList m_outputKeys;
};

namespace {

const QStringList kFilterTypes { "1st Order", "12dB Bessel", "12dB Butterworth", "12dB Linkwitz-Riley",
    "18dB Bessel", "18dB Butterworth", "24dB Bessel", "24dB Butterworth", "24dB Linkwitz-Riley",
    "4th Hardman", "48dB Butterworth", "48dB Linkwitz-Riley", "8th Hardman", "LIR" };

// The output slot of a setting, in the processor map or, for the few
// amplifier-only settings, in the amplifier map.
SlotDef outputSlot(const QString &key)
{
    const QString path = QStringLiteral("out/1/") + key;
    const SlotDef processor = SlotMap::slotMapForModel("Pelion").slotByName(path);
    // A key found in neither map comes back as an invalid slot, which settingsSurviveDevice()
    // reports as a failure.
    return processor.isValid() ? processor : SlotMap::slotMapForModel("ArcoS").slotByName(path);
}

QString variantTag(const QJsonObject &model, const QJsonObject &variant)
{
    return model.value("preset_model").toString() + " / " + variant.value("preset_name").toString();
}

} // namespace

void TestPresetCatalogue::initTestCase()
{
    m_library.load(&m_owner);
    QFile bank(PresetLibrary::defaultBankPath());
    QVERIFY(bank.open(QIODevice::ReadOnly));
    // Text that does not parse gives an empty array, which then differs in size from a library
    // that has presets.
    m_raw = QJsonDocument::fromJson(bank.readAll()).array();
    QCOMPARE(m_library.presets().size(), m_raw.size());
    m_outputKeys = m_library.readDefaultsFile().value("output").toObject().keys();
    // The number is also fixed in tst_presetinfo.cpp and in the tool output expected by
    // tst_presetlibraryfatal.cpp, so a new output setting changes all three.
    QCOMPARE(m_outputKeys.size(), 109);
}

void TestPresetCatalogue::flatEntry()
{
    PresetInfo *flat = m_library.presets().first();
    QCOMPARE(flat->parent(), &m_owner);
    QCOMPARE(flat->name(), QString("FLAT"));
    QCOMPARE(flat->variantNames(), QStringList { "MONO" });
    QCOMPARE(flat->variantIds(), QList<int> { 1 });
    QCOMPARE(flat->variantOutCounts(), QList<int> { 1 });
    const QList<QVariantMap> outputs = flat->outputsData("MONO");
    QCOMPARE(outputs.size(), 1);
    QCOMPARE(outputs.first().value("name").toString(), QString("FLAT"));
    QCOMPARE(outputs.first().value("module_preset_number").toInt(), 0);
}

void TestPresetCatalogue::lookups()
{
    QCOMPARE(m_library.presetByVariantId(1), m_library.presets().first());
    QCOMPARE(m_library.presetByName("FLAT"), m_library.presets().first());
    QCOMPARE(m_library.presetByName("flat"), nullptr);
    // 0 and 256 lie just outside the id range 1 to 255 and must find nothing.
    QCOMPARE(m_library.presetByVariantId(0), nullptr);
    QCOMPARE(m_library.presetByVariantId(256), nullptr);
    // Pointers are compared, so a name or id shared by two presets would fail for one of them.
    for (PresetInfo *preset : m_library.presets()) {
        QCOMPARE(m_library.presetByName(preset->name()), preset);
        for (int id : preset->variantIds())
            QCOMPARE(m_library.presetByVariantId(id), preset);
    }
}

void TestPresetCatalogue::catalogueShape()
{
    QSet<QString> models;
    QSet<int> ids;
    QSet<QString> variantNames;
    QSet<int> outCounts;
    for (PresetInfo *preset : m_library.presets()) {
        QVERIFY2(!models.contains(preset->name()), qPrintable(preset->name()));
        models.insert(preset->name());
        QVERIFY(!preset->variantNames().isEmpty());
        // outputsData() finds a variant by name, and a later variant of the same name replaces the
        // earlier one's data. Names must therefore differ within a preset: { "A", "A" } gives a
        // set of 1 against a list of 2.
        const QStringList names = preset->variantNames();
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        // Ids, names and output counts are parallel lists: index i means the same variant in each.
        for (int i = 0; i < preset->variantIds().size(); ++i) {
            const int id = preset->variantIds().at(i);
            // Output metadata keeps an id in one byte; 0 means none.
            QVERIFY2(id >= 1 && id <= 255 && !ids.contains(id), qPrintable(QString::number(id)));
            ids.insert(id);
            const int n = preset->variantOutCounts().at(i);
            QVERIFY(n == 1 || n == 2 || n == 4);
            outCounts.insert(n);
            QCOMPARE(preset->outputsData(preset->variantNames().at(i)).size(), n);
            variantNames.insert(preset->variantNames().at(i));
        }
    }
    QVERIFY(models.size() >= 16);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(outCounts, (QSet<int> { 1, 2, 4 }));
    QVERIFY(variantNames.contains("DIRECT RADIATION"));
    QVERIFY(variantNames.contains("DOWN FILL"));
}

// The views index the crossover lists by variant position.
void TestPresetCatalogue::crossoverListsFollowVariants()
{
    for (PresetInfo *preset : m_library.presets()) {
        const int variants = preset->variantNames().size();
        // Sizes come first, since at(i) below needs an entry for each variant. From "DIRECT
        // RADIATION" on, a variant adds one entry per output, so a two-output variant placed after
        // it gives 3 entries for 2 variants and fails here.
        QCOMPARE(preset->hpfList().size(), variants);
        QCOMPARE(preset->lpfList().size(), variants);
        QCOMPARE(preset->hpfTypes().size(), variants);
        for (int i = 0; i < variants; ++i) {
            const QList<QVariantMap> outputs = preset->outputsData(preset->variantNames().at(i));
            // The band of a variant runs from its first output's high pass to its last output's
            // low pass. For outputs of 50 to 1200 and 1200 to 25000 the entries are 50 and 25000.
            QCOMPARE(preset->hpfList().at(i), outputs.first().value("high_pass/freq"));
            QCOMPARE(preset->lpfList().at(i), outputs.last().value("low_pass/freq"));
            QCOMPARE(preset->hpfTypes().at(i), outputs.first().value("high_pass/type").toString());
            QVERIFY(preset->hpfList().at(i).toDouble() < preset->lpfList().at(i).toDouble());
        }
    }
}

void TestPresetCatalogue::variantsNameTheirOutputs()
{
    // Each member is one variant's output names in output order, so LO, HI and HI, LO would be
    // different layouts.
    QSet<QStringList> layouts;
    for (PresetInfo *preset : m_library.presets()) {
        for (const QString &variant : preset->variantNames()) {
            QStringList names;
            for (const QVariantMap &settings : preset->outputsData(variant))
                names.append(settings.value("name").toString());
            layouts.insert(names);
        }
    }
    QVERIFY(layouts.contains(QStringList { "LO", "HI" }));
    QVERIFY(layouts.contains(QStringList { "LO", "LO", "MID", "HI" }));
    QVERIFY(layouts.contains(QStringList { "SUB", "SUB_R" }));
    QVERIFY(layouts.contains(QStringList { "DF" }));
    // A one-output variant with an empty or absent name would put this list in the set.
    QVERIFY(!layouts.contains(QStringList { QString() }));
}

// An amplifier gives each output a module of its own: every way of a
// multi-output variant is there as a one-output variant with the same name.
void TestPresetCatalogue::everyWayRunsFromOneOutput()
{
    for (PresetInfo *preset : m_library.presets()) {
        // Both sets start afresh for each preset, so a way must have its one-output variant in the
        // same preset. A variant with outputs LO and HI puts both names into ways, and single must
        // then hold both.
        QSet<QString> single;
        QSet<QString> ways;
        for (int i = 0; i < preset->variantNames().size(); ++i) {
            const QList<QVariantMap> outputs = preset->outputsData(preset->variantNames().at(i));
            for (const QVariantMap &settings : outputs)
                (outputs.size() == 1 ? single : ways).insert(settings.value("name").toString());
        }
        QVERIFY2(!single.isEmpty(), qPrintable(preset->name()));
        for (const QString &way : qAsConst(ways))
            QVERIFY2(single.contains(way), qPrintable(preset->name() + " / " + way));
    }
}

// Catalogue outputs are complete in the file itself, so that a device preset
// built from them does not depend on the defaults of a later version; the
// "name" stored there agrees with the variant's name index.
void TestPresetCatalogue::outputsListEveryDefault()
{
    const QStringList table = PresetInfo::outputNameTable();
    for (const QJsonValue &m : qAsConst(m_raw)) {
        const QJsonObject model = m.toObject();
        for (const QJsonValue &v : model.value("preset_variants").toArray()) {
            const QJsonObject variant = v.toObject();
            const QString tag = variantTag(model, variant);
            const int n = variant.value("out_count").toInt();
            const QJsonObject data = variant.value("preset_data").toObject();
            QStringList expectedMembers;
            // One digit is enough because catalogueShape() allows at most 4 outputs. For n = 2 the
            // list is "[01]", "[02]", the sorted order in which keys() returns them.
            for (int k = 1; k <= n; ++k)
                expectedMembers.append(QStringLiteral("[0%1]").arg(k));
            QVERIFY2(data.keys() == expectedMembers, qPrintable(tag));
            const QJsonArray indexes = variant.value("name_indexes").toArray();
            QVERIFY2(indexes.size() == 8, qPrintable(tag));
            for (int k = 0; k < n; ++k) {
                const QJsonObject settings = data.value(expectedMembers.at(k)).toObject();
                QVERIFY2(settings.keys() == m_outputKeys, qPrintable(tag));
                // Output k does not read entry k: outputPosition() picks the entry. The rows of
                // outputNames_data() expect entries 0, 3, 6 and 7 for the four outputs.
                const int index = indexes.at(PresetInfo::outputPosition(k)).toInt();
                // Must pass before table.at(index) below, which needs an index within the table.
                QVERIFY2(index >= 0 && index < table.size(), qPrintable(tag));
                // The stored name has to come from the raw data: PresetInfo replaces it with the
                // table's name, which would hide a difference.
                QVERIFY2(settings.value("name").toString() == table.at(index), qPrintable(tag));
                QVERIFY2(kFilterTypes.contains(settings.value("high_pass/type").toString()), qPrintable(tag));
                QVERIFY2(kFilterTypes.contains(settings.value("low_pass/type").toString()), qPrintable(tag));
            }
        }
    }
}

void TestPresetCatalogue::settingsSurviveDevice_data()
{
    QTest::addColumn<QString>("key");
    // One row per key, so a failure names the setting. initTestCase() has filled the keys by the
    // time Qt Test asks for the rows.
    for (const QString &key : qAsConst(m_outputKeys))
        QTest::newRow(qPrintable(key)) << key;
}

// A preset written to a device reads back unchanged: every setting of every
// variant output is a value its slot's conversion reproduces exactly.
void TestPresetCatalogue::settingsSurviveDevice()
{
    QFETCH(QString, key);

    const SlotDef slot = outputSlot(key);
    QVERIFY2(slot.isValid(), "not an output slot");
    int checked = 0;
    for (PresetInfo *preset : m_library.presets()) {
        for (const QString &variant : preset->variantNames()) {
            const QList<QVariantMap> outputs = preset->outputsData(variant);
            for (int k = 0; k < outputs.size(); ++k) {
                const QVariant value = outputs.at(k).value(key);
                const QVariant back = slot.decode(slot.encode(value));
                const QString where
                    = QStringLiteral("%1 / %2 output %3: ").arg(preset->name(), variant).arg(k + 1);
                // Doubles are compared with ==, not with QCOMPARE, which would accept a small
                // difference. The 17 significant digits in the message tell any two different
                // doubles apart.
                if (value.type() == QVariant::Double) {
                    QVERIFY2(back.toDouble() == value.toDouble(),
                        qPrintable(where + QString::number(value.toDouble(), 'g', 17) + " reads back as "
                            + QString::number(back.toDouble(), 'g', 17)));
                } else {
                    QVERIFY2(back == value,
                        qPrintable(where + value.toString() + " reads back as " + back.toString()));
                }
                ++checked;
            }
        }
    }
    // Without this the test would pass if the loops found no output to compare.
    QVERIFY(checked > 0);
}

QTEST_GUILESS_MAIN(TestPresetCatalogue)
#include "tst_presetcatalogue.moc"
