/*
 * Compares the ValueLimits table with three other sources of truth. The clamp functions of the
 * views' script are loaded into a JavaScript engine and called with values far outside any range,
 * which makes them reveal their ends. The wider range for stored values is then held against what
 * each model's slots make of those ends, and against the numbers in the bundled JSON files. The
 * last two tests collect every value that falls outside before failing, and also require a minimum
 * number of checks, so that finding nothing to check is not a pass.
 */
#include <QFile>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>

#include "jsonfile.h"
#include "machine.h"
#include "presetlibrary.h"
#include "slotmap.h"
#include "valuelimits.h"

// The one limits table against what it stands for: the views' clamps
// (ui/clamp.js) give the same ends, and the range of a stored value holds
// every value the device's grid makes of those ends and every value the
// carried presets, banks and defaults set, so that loading a saved file back
// changes nothing the application itself set.
class TstValueLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTheViews_data();
    void sameAsTheViews();
    void storedRangeHoldsTheGridEnds();
    void storedRangeHoldsTheCarriedValues_data();
    void storedRangeHoldsTheCarriedValues();

private:
    // Declared before m_clamp, whose functions live in this engine, so that it is destroyed after
    // it.
    QJSEngine m_engine;
    QJSValue m_clamp;
};

void TstValueLimits::initTestCase()
{
    QFile file(QStringLiteral(CARDELA_CLAMP_JS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The library pragma is QML's; the functions are plain script.
    QString source = QString::fromUtf8(file.readAll());
    source.remove(QStringLiteral(".pragma library"));
    m_clamp = m_engine.newObject();
    // The script is wrapped in a function called at once, which returns its clamps as one object.
    // A name in this list that the script does not define raises an error, and the check below
    // then fails the whole test case. A clamp used in sameAsTheViews_data has to be listed here
    // too.
    const QJSValue result = m_engine.evaluate(QStringLiteral("(function () {") + source
                                              + QStringLiteral(
                                                  "; return { gain: gain, delay: delay, oem_gain: oem_gain,"
                                                  " highLowPassFreq: highLowPassFreq, firHighShelfFreq: firHighShelfFreq,"
                                                  " eq_gain: eq_gain, amplifier_gain: amplifier_gain,"
                                                  " vx_threshold_volts: vx_threshold_volts, tmax_threshold: tmax_threshold,"
                                                  " tmax_attack: tmax_attack, tmax_release: tmax_release,"
                                                  " xmax_threshold: xmax_threshold, xmax_freq: xmax_freq, freq: freq,"
                                                  " octaves: octaves, slope: slope }; })()"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    m_clamp = result;
}

void TstValueLimits::sameAsTheViews_data()
{
    // Each row pairs a parameter path with the name of the script function that clamps it. Several
    // paths may share a function, but each needs its own row, since the table is asked by path.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("clamp");
    QTest::newRow("input gain") << "in/1/gain" << "gain";
    QTest::newRow("output gain") << "out/8/gain" << "gain";
    // Group paths carry no "in/1/" or "out/1/" in front and must find the same limits as a
    // channel's.
    QTest::newRow("group gain") << "gain" << "gain";
    QTest::newRow("AES trim") << "in/1/aes_trim"
                              << "gain";
    QTest::newRow("Dante trim") << "in/4/dante_trim"
                                << "gain";
    QTest::newRow("delay") << "out/2/delay" << "delay";
    QTest::newRow("OEM gain") << "out/1/out_gain_oem" << "oem_gain";
    QTest::newRow("OEM delay") << "out/1/delay_oem" << "delay";
    QTest::newRow("high pass") << "in/1/high_pass/freq" << "highLowPassFreq";
    QTest::newRow("low pass") << "out/3/low_pass/freq" << "highLowPassFreq";
    QTest::newRow("FIR shelf frequency") << "in/2/fir_high_shelf/freq" << "firHighShelfFreq";
    QTest::newRow("FIR shelf gain") << "in/2/fir_high_shelf/gain" << "eq_gain";
    QTest::newRow("amplifier gain") << "out/1/amplifier_gain" << "amplifier_gain";
    QTest::newRow("Vx threshold") << "out/1/limiter/vx_threshold_volts" << "vx_threshold_volts";
    QTest::newRow("Tmax threshold") << "out/1/limiter/tmax_threshold" << "tmax_threshold";
    QTest::newRow("Tmax attack") << "out/1/limiter/tmax_attack" << "tmax_attack";
    QTest::newRow("Tmax release") << "out/1/limiter/tmax_release" << "tmax_release";
    QTest::newRow("Xmax threshold") << "out/1/limiter/xmax_threshold" << "xmax_threshold";
    QTest::newRow("Xmax frequency") << "out/1/limiter/xmax_freq" << "xmax_freq";
    // The minimum frequency has no function of its own and shares the one of the Xmax frequency.
    QTest::newRow("Xmax minimum frequency") << "out/1/limiter/xmax_min_freq" << "xmax_freq";
    QTest::newRow("EQ cell frequency") << "in/1/eq/6/freq" << "freq";
    QTest::newRow("EQ cell gain") << "out/1/eq/8/gain" << "eq_gain";
    QTest::newRow("EQ cell width") << "in/1/eq/1/width" << "octaves";
    QTest::newRow("input shelf slope") << "in/1/low_shelf/2/slope" << "slope";
    QTest::newRow("output shelf frequency") << "out/1/high_shelf/freq" << "freq";
    QTest::newRow("output shelf gain") << "out/1/low_shelf/gain" << "eq_gain";
    QTest::newRow("group shelf gain") << "low_shelf/1/gain" << "eq_gain";
}

void TstValueLimits::sameAsTheViews()
{
    QFETCH(QString, path);
    QFETCH(QString, clamp);
    const ValueLimits limits = ValueLimits::forPath(path);
    QVERIFY(limits.valid);
    QJSValue function = m_clamp.property(clamp);
    QVERIFY(function.isCallable());
    // Far beyond every limit, so the function returns its lower end here and its upper end below.
    // A function that returned its argument unchanged would give -1e12 and fail the comparison.
    const double low = function.call({ -1e12 }).toNumber();
    const double high = function.call({ 1e12 }).toNumber();
    QCOMPARE(low, limits.minimum);
    QCOMPARE(high, limits.maximum);
    // The stored range never narrows the views'.
    const ValueLimits stored = ValueLimits::forStoredPath(path);
    // Wider is allowed because the device's grid can move an end slightly outward; narrower would
    // change a value the user was able to set.
    QVERIFY(stored.valid && stored.minimum <= limits.minimum && stored.maximum >= limits.maximum);
}

void TstValueLimits::storedRangeHoldsTheGridEnds()
{
    int checked = 0;
    QStringList outside;
    // One processor and one amplifier, since the slot maps are chosen by model.
    for (const QString &model : { QStringLiteral("Pelion"), QStringLiteral("ArcoL") }) {
        for (const SlotDef &def : SlotMap::slotMapForModel(model).allSlots()) {
            const ValueLimits limits = ValueLimits::forPath(def.path());
            // Slots without a numeric range, such as names, have nothing to compare.
            if (!limits.valid)
                continue;
            const ValueLimits stored = ValueLimits::forStoredPath(def.path());
            for (double end : { limits.minimum, limits.maximum }) {
                // Encoding and decoding give the value the device would hold. If the grid turned
                // an end of 20 into 20.003, for example, the stored maximum would have to be at
                // least 20.003, or reading a saved file back would alter it.
                const double onGrid = def.decode(def.encode(end)).toDouble();
                if (onGrid < stored.minimum || onGrid > stored.maximum)
                    outside.append(QStringLiteral("%1 %2 becomes %3").arg(def.path()).arg(end).arg(onGrid, 0, 'g', 10));
            }
            ++checked;
        }
    }
    // Fails if the paths no longer match the table and nearly every slot was skipped.
    QVERIFY(checked > 100);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));
}

void TstValueLimits::storedRangeHoldsTheCarriedValues_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("preset catalogue") << PresetLibrary::defaultBankPath();
    QTest::newRow("channel defaults") << QStringLiteral(":/presets/inout_defaults.json");
    // The row name is the bank's type itself, from which the path of the file is built.
    for (const char *bank : { "STANDARD", "INSTALL", "TOURING" })
        QTest::newRow(bank) << Machine::factoryBankPath(QString::fromLatin1(bank));
}

void TstValueLimits::storedRangeHoldsTheCarriedValues()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QVERIFY(!document.isNull());
    int checked = 0;
    QStringList outside;
    // A std::function, because a lambda cannot call itself without a name to capture. Only the
    // innermost member name is passed on: in { "outputs": { "[01]": { "gain": -2 } } } the number
    // is looked up as "gain", without its channel. Array elements take the name of their array.
    std::function<void(const QJsonValue &, const QString &)> walk = [&](const QJsonValue &value, const QString &key) {
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                walk(it.value(), it.key());
        } else if (value.isArray()) {
            for (const QJsonValue &element : value.toArray())
                walk(element, key);
        } else if (value.isDouble()) {
            const ValueLimits stored = ValueLimits::forStoredPath(key);
            // Counts, version numbers and other members without limits are passed over and do not
            // add to the number of checks.
            if (!stored.valid)
                return;
            ++checked;
            // Exact comparison is intended: clamp must hand back a value inside the range
            // unchanged, so any difference means it lies outside.
            if (stored.clamp(value.toDouble()) != value.toDouble())
                outside.append(QStringLiteral("%1 %2").arg(key).arg(value.toDouble(), 0, 'g', 10));
        }
    };
    // The top level may be an array or an object; it has no member name, so the walk starts with
    // an empty key.
    walk(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), QString());
    QVERIFY(checked > 20);
    // Names at most ten of the values, to keep the message readable when a whole file is off.
    QVERIFY2(outside.isEmpty(), qPrintable(outside.mid(0, 10).join(QStringLiteral(", "))));
}

// QJSEngine needs an application object but no window system, so the plain core application is
// enough.
QTEST_GUILESS_MAIN(TstValueLimits)
#include "tst_valuelimits.moc"
