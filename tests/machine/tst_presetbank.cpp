/*
 * Runs whole Machine objects against a MachineTestHost and checks what becomes of preset banks and
 * factory resets. Bank tests either save and load files in a temporary directory or hand a JSON
 * document straight to the merge that completes a preset from the channel defaults. Reset tests
 * shorten the machine's timers, let the event loop run, and judge the result by parameter values,
 * by the messages the host recorded and by counts of log lines. Those counts depend on a message
 * handler installed once for the run and on a log emptied before each test and data row.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

#include "input.h"
#include "jsonfile.h"
#include "machine.h"
#include "machinetesthost.h"
#include "output.h"
#include "parameter.h"
#include "preset.h"
#include "slotmap.h"

// Preset bank files written and read back, bank presets completed from the
// channel defaults, the factory banks, and the factory reset's bookkeeping on
// machines whose device traffic the test host keeps.
class TstPresetBank : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void bankFileRoundTrip_data();
    void bankFileRoundTrip();
    void missingMemberLeavesPresetUnchanged();
    void unreadableBankWritesNothing();
    void mergedRecordHeader_data();
    void mergedRecordHeader();
    void mergedRecordConvertsForAmplifiers_data();
    void mergedRecordConvertsForAmplifiers();
    void mergedRecordChannels();
    void mergedRecordHostileFields();
    void mergedRecordOutputCountClamped_data();
    void mergedRecordOutputCountClamped();
    void factoryBanksSurviveTheDevice_data();
    void factoryBanksSurviveTheDevice();
    void offlineResetSucceeds_data();
    void offlineResetSucceeds();
    void interruptedResetRepeatsOnReconnection();
    void failedResetIsNotRepeatedOnReconnection();
    void resetTimersAreDeleted();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // One directory for all tests and data rows, removed with the test object. A test writes its
    // file before it reads it, so rows do not depend on what an earlier one left behind.
    QTemporaryDir m_dir;
};

namespace {

// Filled by captureLog and read by logCount; init() empties it, so a count covers one test or one
// data row.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

// Keeps the text and then hands the message on, so it still reaches the normal test output.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_log.append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Counts messages that contain the text, once per message. A short text therefore counts the
// longer messages that include it: "Reset failed" also counts "Reset failed, second attempt".
int logCount(const QString &text)
{
    int n = 0;
    for (const QString &line : qAsConst(g_log))
        n += line.contains(text) ? 1 : 0;
    return n;
}

// An unknown name gives an invalid QVariant instead of a null dereference, so the comparison in
// the calling test decides.
QVariant paramValue(const Machine &m, const QString &name)
{
    const Parameter *p = m.parameter(name);
    return p ? p->value() : QVariant();
}

QJsonObject factoryBank(const QString &type)
{
    // A document that is not a JSON object yields an empty object here, which is why the caller
    // checks isEmpty() before using the bank.
    const JsonFile::ReadResult result = JsonFile::read(Machine::factoryBankPath(type));
    return result.document.object();
}

// The record as a device gives it back.
PresetData throughDevice(const QString &model, const PresetData &data)
{
    // The slot of preset 1 stands for every preset's record. Encoding and decoding with it applies
    // the rounding and the field widths that the given model's slot map defines, without a device.
    const SlotDef &def = SlotMap::slotMapForModel(model).slotByName(QStringLiteral("preset/1/data"));
    return def.decode(def.encode(QVariant::fromValue(data))).value<PresetData>();
}

// A bank document with one preset (number 3) of `outputs` outputs.
QJsonObject oneOutputBank(const QJsonObject &output, int count = 1, int modelNumber = 2746)
{
    QJsonObject outputs;
    // Channel keys have two digits with a leading zero: count 2 gives "[01]" and "[02]", both
    // holding the same output object.
    for (int k = 1; k <= count; ++k)
        outputs.insert(QStringLiteral("[%1]").arg(k, 2, 10, QLatin1Char('0')), output);
    // The firmware and model numbers default to those the Pelion row of mergedRecordHeader
    // expects. A test passes another model number to make the record look as if saved from another
    // kind of machine.
    const QJsonObject data { { "firmware_version", 1391 }, { "model_number", modelNumber },
        { "oem_name", "Vossa" }, { "outputs", outputs } };
    return QJsonObject { { "preset/3/out_count", count }, { "preset/3/data", data } };
}

// Delays in milliseconds, short enough for a reset and its check to finish well within the waits
// of the tests. The host must get them before the Machine is constructed, as every test here does.
MachineTiming shortResetTiming()
{
    MachineTiming timing;
    timing.resetFlatPresetsDelayMs = 20;
    timing.resetCheckDelayMs = 60;
    // One hour, so the bank check does not fire during a test. missingMemberLeavesPresetUnchanged
    // relies on it, and unreadableBankWritesNothing replaces it with 30 ms to see the check run.
    timing.bankCheckDelayMs = 3600000;
    timing.readBackTimeoutMs = 100;
    timing.progressTickMs = 5;
    return timing;
}

const QStringList &allModels()
{
    static const QStringList models { "Pelion", "PelionF", "ArcoS", "ArcoL", "ArcoSF", "ArcoLF" };
    return models;
}

} // namespace

void TstPresetBank::initTestCase()
{
    // A failed check returns at once, so the handler is installed only when there is a directory
    // to write to.
    QVERIFY(m_dir.isValid());
    g_previousHandler = qInstallMessageHandler(captureLog);
}

void TstPresetBank::cleanupTestCase()
{
    // Without this, a message sent while static objects are destroyed could be appended to a g_log
    // that is already gone.
    qInstallMessageHandler(g_previousHandler);
}

void TstPresetBank::init()
{
    // QtTest calls init() before every data row too. Without the clearing, the second row of
    // offlineResetSucceeds would count two "Reset succeeded" where it expects one.
    g_log.clear();
}

// A bank loaded from the factory bank, saved and loaded into another machine
// of the model: every preset slot comes back. The compressed form starts with
// the big-endian length of the JSON text; the other is that text.
void TstPresetBank::bankFileRoundTrip_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("Pelion crdpb") << "Pelion" << "bank.crdpb" << true;
    QTest::newRow("Pelion json") << "Pelion" << "bank.json" << false;
    // The extension is matched with its case: "bank.CRDPB" is written as plain JSON text, unlike
    // "bank.crdpb", and must still load.
    QTest::newRow("Pelion upper-case extension") << "Pelion" << "bank.CRDPB" << false;
    QTest::newRow("ArcoL crdpb") << "ArcoL" << "amp.crdpb" << true;
    QTest::newRow("ArcoSF json") << "ArcoSF" << "amp.json" << false;
}

void TstPresetBank::bankFileRoundTrip()
{
    QFETCH(QString, model);
    QFETCH(QString, file);
    QFETCH(bool, compressed);
    // Declared before the machines that hold its address, so that it is destroyed after them. The
    // other tests keep the same order.
    MachineTestHost host;
    host.setMachineTiming(shortResetTiming());
    Machine source(&host, 70000, model);
    source.actionLoadMachinePresetBank(Machine::factoryBankPath(QStringLiteral("STANDARD")), QTime::currentTime(),
                                       nullptr);
    // Shows that the factory bank really arrived in the source; otherwise the comparison at the
    // end could pass on two machines that were both left untouched.
    QCOMPARE(source.presetList().at(0)->name()->value(), QStringLiteral("FLAT_STEREO"));
    QVERIFY(source.presetList().at(1)->data().get().outputs.contains(1));

    QVERIFY(source.actionSaveMachinePresetBank(path(file)));
    QFile saved(path(file));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QByteArray text = bytes;
    if (compressed) {
        // qUncompress returns an empty array when the data is damaged, so the check for emptiness
        // also proves that the zlib stream is whole.
        text = qUncompress(bytes);
        QVERIFY(!text.isEmpty());
        // Bytes 00 00 01 2C give 256 + 44 = 300. The cast to quint8 comes first because char may
        // be signed: a byte such as F0 would otherwise widen to FFFFFFF0 and set the higher bits
        // of the sum.
        const quint32 length = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
            | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
        QCOMPARE(int(length), text.size());
    }
    const QJsonObject bank = QJsonDocument::fromJson(text).object();
    // Twelve slots for each preset and the single model_name member. A slot added to the presets
    // changes this number and the one at the end of the test.
    QCOMPARE(bank.size(), Machine::PresetCount * 12 + 1);
    QCOMPARE(bank.value("model_name").toString(), model);
    // QJsonObject sorts its keys, so first() is the lowest channel; the leading zero keeps that
    // order numeric, with "[02]" before "[10]".
    QCOMPARE(bank.value("preset/2/data").toObject().value("outputs").toObject().keys().first(), QStringLiteral("[01]"));
    QCOMPARE(bank.value("preset/2/data").toObject().value("inputs").toObject().keys(), QStringList { "[01]" });

    Machine target(&host, 70001, model);
    target.actionLoadMachinePresetBank(path(file), QTime::currentTime(), nullptr);
    int compared = 0;
    for (const QString &name : source.parameterNames()) {
        if (!name.startsWith(QLatin1String("preset/")))
            continue;
        // Records are taken out of the QVariant so that PresetData's own operator== compares them,
        // whatever QVariant knows about the type.
        if (name.endsWith(QLatin1String("/data")))
            QVERIFY2(paramValue(target, name).value<PresetData>() == paramValue(source, name).value<PresetData>(),
                     qPrintable(name));
        else
            QVERIFY2(paramValue(target, name) == paramValue(source, name), qPrintable(name));
        ++compared;
    }
    // Guards against a loop that skipped everything, for instance after a change of the "preset/"
    // prefix, and would pass without comparing.
    QCOMPARE(compared, Machine::PresetCount * 12);
}

void TstPresetBank::missingMemberLeavesPresetUnchanged()
{
    MachineTestHost host;
    host.setMachineTiming(shortResetTiming());
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    // Each of these two values is set so that a load touching it would show: the flags have no
    // member in the file, and the name has one that is null.
    m.writeParameter(QStringLiteral("preset/7/flags"), 1);
    m.writeParameter(QStringLiteral("preset/8/preset_name"), QStringLiteral("KEEP"));
    // The list counts from 0 and the slot names from 1, so at(6) is preset 7.
    QCOMPARE(m.presetList().at(6)->flags(), 1);
    // A null member must act like an absent one: preset 8 keeps "KEEP", while preset 7 takes "NEW"
    // and keeps its flags of 1.
    const QJsonObject bank { { "preset/7/preset_name", "NEW" }, { "preset/8/preset_name", QJsonValue::Null },
        { "model_name", "Pelion" } };
    QVERIFY(JsonFile::write(path("partial.json"), QJsonDocument(bank)));
    m.actionLoadMachinePresetBank(path("partial.json"), QTime::currentTime(), nullptr);
    QCOMPARE(paramValue(m, "preset/7/preset_name").toString(), QStringLiteral("NEW"));
    QCOMPARE(m.presetList().at(6)->flags(), 1);
    QCOMPARE(paramValue(m, "preset/8/preset_name").toString(), QStringLiteral("KEEP"));
    // The load has started the bank's initialisation, but its check is still an hour away, so it
    // cannot be done yet.
    QVERIFY(!m.isDoneInitializingBank());
}

// A file that is not a bank changes nothing, and its check reports failure.
void TstPresetBank::unreadableBankWritesNothing()
{
    MachineTestHost host;
    MachineTiming timing = shortResetTiming();
    timing.bankCheckDelayMs = 30;
    host.setMachineTiming(timing);
    Machine m(&host, 3, QStringLiteral("Pelion"));
    // Connected first, so that any write the load caused would go out to the host and show up in
    // its list.
    m.handleComMessage(ComMessage(3, ComMessage::Connected));
    QFile garbage(path("garbage.crdpb"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // The length is given because the text holds zero bytes and would otherwise end at the first
    // one: 4 bytes of header and the 8 of "not zlib" make 12. The header announces 16 bytes of
    // text, but what follows is no zlib stream.
    garbage.write("\x00\x00\x00\x10not zlib", 12);
    garbage.close();
    // Drops what connecting itself sent, leaving only the traffic of the load. Messages other than
    // writes remain allowed.
    host.sent.clear();
    m.actionLoadMachinePresetBank(path("garbage.crdpb"), QTime::currentTime(), nullptr);
    for (const ComMessage &msg : qAsConst(host.sent))
        QVERIFY2(msg.type != ComMessage::Write, qPrintable(msg.name));
    QTRY_VERIFY(m.isDoneInitializingBank());
    // The initialisation counts as done and as incomplete together: done means only that the check
    // has run.
    QVERIFY(m.hasIncompletePresetBank());
    QCOMPARE(logCount("Init library failed"), 1);
}

void TstPresetBank::mergedRecordHeader_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("modelNumber");
    // This row expects the numbers the bank already carries, so it shows no replacement. The other
    // rows differ from the bank's 1391 and 2746 and prove that the header follows the machine that
    // receives the record.
    QTest::newRow("Pelion") << "Pelion" << 1391 << 2746;
    QTest::newRow("PelionF") << "PelionF" << 1462 << 3748;
    QTest::newRow("ArcoS") << "ArcoS" << 1306 << 3123;
    QTest::newRow("ArcoL") << "ArcoL" << 1306 << 3123;
    QTest::newRow("ArcoSF") << "ArcoSF" << 1518 << 3544;
    QTest::newRow("ArcoLF") << "ArcoLF" << 1518 << 3544;
}

void TstPresetBank::mergedRecordHeader()
{
    QFETCH(QString, model);
    QFETCH(int, firmware);
    QFETCH(int, modelNumber);
    MachineTestHost host;
    Machine m(&host, 70000, model);
    // The slot name selects the preset, and its number must match the 3 that oneOutputBank writes
    // into its keys.
    const PresetData d = m.actionGetMergedPresetDataWithDefault(
        QStringLiteral("preset/3/data"), oneOutputBank(QJsonObject { { "gain", -2 } }));
    QCOMPARE(int(d.firmwareVersion), firmware);
    QCOMPARE(int(d.modelNumber), modelNumber);
    // Unlike the two numbers, the name is the bank's own and is carried over.
    QCOMPARE(d.oemName, QStringLiteral("Vossa"));
}

// An amplifier takes a processor's voltage limit in volts; a processor, and
// an amplifier reading a record saved from an amplifier, take every member as
// it is. The level trim stands as it is everywhere, as a library preset writes it.
void TstPresetBank::mergedRecordConvertsForAmplifiers_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("recordModelNumber");
    QTest::addColumn<bool>("converted");
    QTest::newRow("ArcoL, processor record") << "ArcoL" << 2746 << true;
    // A model number of 0 names no amplifier, so the record is converted as a processor's would
    // be.
    QTest::newRow("ArcoSF, record without header") << "ArcoSF" << 0 << true;
    // 3123 is the ArcoL's own number in mergedRecordHeader_data, so the threshold is already in
    // the form the amplifier expects.
    QTest::newRow("ArcoL, amplifier record") << "ArcoL" << 3123 << false;
    QTest::newRow("Pelion") << "Pelion" << 2746 << false;
}

void TstPresetBank::mergedRecordConvertsForAmplifiers()
{
    QFETCH(QString, model);
    QFETCH(int, recordModelNumber);
    QFETCH(bool, converted);
    MachineTestHost host;
    Machine m(&host, 70000, model);
    const QJsonObject output { { "out_gain_oem", 8 }, { "limiter/vx_threshold", 11.27 },
        { "limiter/vx_threshold_hide", false }, { "gain", -1.5 } };
    const PresetData d = m.actionGetMergedPresetDataWithDefault(
        QStringLiteral("preset/3/data"), oneOutputBank(output, 1, recordModelNumber));
    QCOMPARE(d.outputs.keys(), QList<int> { 1 });
    const QVariantMap out = d.outputs.value(1);
    QCOMPARE(out.value("gain").toDouble(), -1.5);
    QCOMPARE(out.value("out_gain_oem").toDouble(), 8.0);
    if (converted) {
        // 0.775 V * 10^(43 / 20), on the device's grid of volts (steps of 10^(1/4000)).
        const double volts = 0.775 * std::pow(10.0, 43.0 / 20.0);
        const double held = out.value("limiter/vx_threshold_volts").toDouble();
        // The difference is taken between logarithms because the grid is logarithmic. The expected
        // value is about 109.47 V, and half a step, 0.000125, is about 0.03 V there; 1e-12 allows
        // for floating-point rounding. A missing member would read as 0, whose logarithm is minus
        // infinity, and fail.
        QVERIFY2(std::abs(std::log10(held / volts)) <= 0.5 / 4000 + 1e-12, qPrintable(QString::number(held)));
        // The hide flag moves with the threshold: the file's false replaces the default true that
        // the other branch finds.
        QCOMPARE(out.value("limiter/vx_threshold_volts_hide").toBool(), false);
        // The dB form keeps the default: nothing of the file's.
        QCOMPARE(out.value("limiter/vx_threshold").toDouble(), 20.0);
    } else {
        QCOMPARE(out.value("limiter/vx_threshold").toDouble(), 11.27);
        // Nothing was written to the volts form, so its default, hidden, remains.
        QCOMPARE(out.value("limiter/vx_threshold_volts_hide").toBool(), true);
    }
}

// Input channel 1 holds the input defaults, the outputs the output defaults
// completed by the bank, and no status or preset number ever.
void TstPresetBank::mergedRecordChannels()
{
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    // The bank describes outputs only, so whatever input 1 holds comes from the defaults.
    const PresetData d = m.actionGetMergedPresetDataWithDefault(
        QStringLiteral("preset/3/data"), oneOutputBank(QJsonObject { { "name", "LO" }, { "meter", 3 } }, 2));
    QCOMPARE(d.inputs.keys(), QList<int> { 1 });
    QCOMPARE(d.outputs.keys(), (QList<int> { 1, 2 }));
    const QJsonObject defaults = host.presetLibrary().readDefaultsFile();
    // Two members of the input defaults do not reach the record. A member added to the defaults
    // that must also stay out changes this number.
    QCOMPARE(d.inputs.value(1).size(), defaults.value("input").toObject().size() - 2);
    QCOMPARE(d.inputs.value(1).value("source").toString(), QStringLiteral("Analog"));
    QCOMPARE(d.outputs.value(2).value("name").toString(), QStringLiteral("LO"));
    // The bank sets no mute, so the true comes from the output defaults.
    QCOMPARE(d.outputs.value(2).value("mute").toBool(), true);
    for (const QVariantMap &channel : d.inputs.values() + d.outputs.values()) {
        QVERIFY(!channel.contains("preset_number"));
        QVERIFY(!channel.contains("module_preset_number"));
    }
    QVERIFY(!d.inputs.value(1).contains("meter"));
    // The bank's own member is taken as it is, even one a device would not hold.
    QCOMPARE(d.outputs.value(1).value("meter").toInt(), 3);
}

// A bank's numbers are limited like any file's, its members of another type
// than the defaults' refused (the default stays); a preset the device later
// recalls can hold nothing the window could not set.
void TstPresetBank::mergedRecordHostileFields()
{
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    const QJsonObject defaults = host.presetLibrary().readDefaultsFile().value("output").toObject();
    // 1e308 is still a finite JSON number, so it is limited and not refused: gain ends at 20 and a
    // delay of -1e308 at 0. The text "99" and the number 1 for a switch have the wrong type, and
    // there the default stays.
    const PresetData d = m.actionGetMergedPresetDataWithDefault(QStringLiteral("preset/3/data"),
        oneOutputBank(QJsonObject { { "gain", 1e308 }, { "delay", -1e308 }, { "eq/1/gain", "99" },
            { "high_pass/freq", 1e308 }, { "mute", 1 }, { "limiter/tmax_attack", 1e308 } }));
    const QVariantMap out = d.outputs.value(1);
    QCOMPARE(out.value("gain").toDouble(), 20.0);
    QCOMPARE(out.value("delay").toDouble(), 0.0);
    QCOMPARE(out.value("eq/1/gain").toDouble(), defaults.value("eq/1/gain").toDouble());
    QCOMPARE(out.value("high_pass/freq").toDouble(), 25586.0);
    QCOMPARE(out.value("mute").toBool(), defaults.value("mute").toBool());
    QCOMPARE(out.value("limiter/tmax_attack").toDouble(), 5.001);
}

void TstPresetBank::mergedRecordOutputCountClamped_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("outputs");
    QTest::newRow("4") << 4 << 4;
    // The bank describes only four outputs, so outputs 5 to 8 are made from the defaults alone.
    QTest::newRow("30000") << 30000 << 8;
    QTest::newRow("-3") << -3 << 0;
}

void TstPresetBank::mergedRecordOutputCountClamped()
{
    QFETCH(int, count);
    QFETCH(int, outputs);
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    QJsonObject bank = oneOutputBank(QJsonObject { { "gain", -2 } }, 4);
    // Replaces the count of 4 that oneOutputBank wrote and leaves the four outputs in the data, so
    // count and data disagree on purpose.
    bank.insert("preset/3/out_count", count);
    const PresetData d = m.actionGetMergedPresetDataWithDefault(QStringLiteral("preset/3/data"), bank);
    QCOMPARE(d.outputs.size(), outputs);
}

// Every preset of a factory bank, completed for every model, is a record the
// device gives back unchanged: its values lie on the device's grid and its
// texts fit the device's fields.
void TstPresetBank::factoryBanksSurviveTheDevice_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("STANDARD") << "STANDARD";
    QTest::newRow("INSTALL") << "INSTALL";
    QTest::newRow("TOURING") << "TOURING";
}

void TstPresetBank::factoryBanksSurviveTheDevice()
{
    QFETCH(QString, type);
    const QJsonObject bank = factoryBank(type);
    QVERIFY(!bank.isEmpty());
    QCOMPARE(bank.value("preset/1/preset_name").toString(), QStringLiteral("FLAT_STEREO"));
    QCOMPARE(bank.value("preset/1/flags").toInt(), 7);
    QCOMPARE(bank.value("preset/1/out_count").toInt(), 2);
    QVERIFY(bank.value("preset/2/data").toObject().value("outputs").toObject().contains("[01]"));
    QStringList names;
    for (int n = 1; n <= Machine::PresetCount; ++n) {
        const QString name = bank.value(QStringLiteral("preset/%1/preset_name").arg(n)).toString();
        const QString oem
            = bank.value(QStringLiteral("preset/%1/data").arg(n)).toObject().value("oem_name").toString();
        for (const QString &text : { name, oem }) {
            // toLatin1 puts another character in place of one it cannot represent, so a text with
            // such a character does not come back equal. Within Latin-1 one character is one byte,
            // so size() is also the length in bytes.
            QVERIFY2(!text.isEmpty() && text.size() <= 12 && QString::fromLatin1(text.toLatin1()) == text,
                     qPrintable(text));
        }
        // Names must be unique within one bank; different banks may share them, as all start with
        // FLAT_STEREO.
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.append(name);
    }

    MachineTestHost host;
    for (const QString &model : allModels()) {
        // A fresh machine for each model; the one before is destroyed at the end of its turn, so
        // the number can be used again.
        Machine m(&host, 70000, model);
        for (int n = 1; n <= Machine::PresetCount; ++n) {
            const QString slot = QStringLiteral("preset/%1/data").arg(n);
            const PresetData merged = m.actionGetMergedPresetDataWithDefault(slot, bank);
            // No factory preset may ask for more outputs than the model accepts, or the count
            // would be clamped and differ here.
            QCOMPARE(merged.outputs.size(), bank.value(QStringLiteral("preset/%1/out_count").arg(n)).toInt());
            const PresetData back = throughDevice(model, merged);
            // Reached only on a mismatch: the walk through the output members names the first one
            // that changed, with both values.
            if (back != merged) {
                for (auto ch = merged.outputs.cbegin(); ch != merged.outputs.cend(); ++ch) {
                    for (auto it = ch->cbegin(); it != ch->cend(); ++it) {
                        const QVariant b = back.outputs.value(ch.key()).value(it.key());
                        QVERIFY2(b == it.value(),
                                 qPrintable(QStringLiteral("%1 %2 output %3 %4: %5 != %6")
                                                .arg(model, slot)
                                                .arg(ch.key())
                                                .arg(it.key(), it.value().toString(), b.toString())));
                    }
                }
                // Still fails when every output member agrees and the difference lies elsewhere,
                // in the inputs or the header.
                QVERIFY2(back == merged, qPrintable(model + QLatin1Char(' ') + slot));
            }
        }
    }
}

// Without a device the reset's writes apply at once: the check finds the
// defaults, and the neutral preset's values where it sets them.
void TstPresetBank::offlineResetSucceeds_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("Pelion") << "Pelion";
    QTest::newRow("ArcoL") << "ArcoL";
}

void TstPresetBank::offlineResetSucceeds()
{
    QFETCH(QString, model);
    MachineTestHost host;
    host.setMachineTiming(shortResetTiming());
    Machine m(&host, 70000, model);
    // Three changes for the reset to undo: an input gain, output presets from channel 1 on, and a
    // stereo link. Without them the checks below might only see values that had never moved.
    m.inputList().at(0)->gain()->actionSet(-7.0);
    m.actionApplyPresetStartingAtChannel(1, QStringLiteral("V12"), QStringLiteral("FULL RANGE"));
    m.stereoLinkAb()->actionSet(QStringLiteral("true"));

    m.actionResetToDefault(QString());
    // The reset finishes on timers, so it cannot be done before the event loop runs; QTRY_VERIFY
    // runs the loop while it waits.
    QVERIFY(!m.isDoneReseting());
    QTRY_VERIFY(m.isDoneReseting());
    QVERIFY(!m.hasIncompleteReset());
    QCOMPARE(logCount("Reset succeeded"), 1);
    QCOMPARE(logCount("wrong value"), 0);
    QCOMPARE(m.resetAttempts(), 0);
    QCOMPARE(paramValue(m, "in/1/gain").toDouble(), 0.0);
    // at(1) is output 2, the same channel as the trim checked below.
    QCOMPARE(m.outputList().at(1)->presetId(), 1);
    QCOMPARE(m.stereoLinkAb()->value(), QStringLiteral("false"));
    // The neutral preset's trim, not the amplifier's channel default.
    QCOMPARE(paramValue(m, "out/2/out_gain_oem").toDouble(), 0.0);
}

// A connected machine whose connection drops during a reset: the reset ends
// failed at once (the machine can be deleted), its check does not run, and
// it resets again, without a bank, when the device is back in time.
void TstPresetBank::interruptedResetRepeatsOnReconnection()
{
    MachineTestHost host;
    host.setMachineTiming(shortResetTiming());
    host.orphans.insert(5);
    Machine m(&host, 5, QStringLiteral("Pelion"));
    m.handleComMessage(ComMessage(5, ComMessage::Connected));
    QCOMPARE(m.connectionStatus(), Machine::Connected);

    m.actionResetToDefault(QString());
    // Sent before the event loop has run again, so the reset's 20 ms and 60 ms timers are still
    // pending when the connection goes.
    m.handleComMessage(ComMessage(5, ComMessage::Disconnected));
    QVERIFY(m.isDoneReseting());
    // Done and incomplete together mark a reset that ended in failure; callers need both to tell
    // it from a success.
    QVERIFY(m.hasIncompleteReset());
    QCOMPARE(logCount("interrupted by the lost connection"), 1);
    // No check and no retry come after it.
    QTest::qWait(shortResetTiming().resetCheckDelayMs * 3);
    // The wait was 180 ms, three times the check's delay, so a check left running would have
    // logged by now.
    QCOMPARE(logCount("Checking reset"), 0);
    QCOMPARE(logCount("Reset succeeded"), 0);
    QCOMPARE(logCount("Reset failed"), 0);

    // Forgets the writes of the first reset, so a write found below can only come after the
    // reconnection.
    host.sent.clear();
    m.handleComMessage(ComMessage(5, ComMessage::Connected));
    QCOMPARE(logCount("Performing second reset after first one failed due to disconnection"), 1);
    // One for the first reset and one for the repeat; the "second reset" message does not contain
    // this word.
    QCOMPARE(logCount("Reseting"), 2);
    bool resetWrites = false;
    for (const ComMessage &msg : qAsConst(host.sent))
        resetWrites = resetWrites || (msg.type == ComMessage::Write && msg.name == QLatin1String("in/1/gain"));
    QVERIFY(resetWrites);
}

// Checks that get no answer count as failed: two further resets, then
// "Reset failed"; a reconnection after that starts nothing.
void TstPresetBank::failedResetIsNotRepeatedOnReconnection()
{
    MachineTestHost host;
    host.setMachineTiming(shortResetTiming());
    host.orphans.insert(5);
    Machine m(&host, 5, QStringLiteral("ArcoL"));
    m.handleComMessage(ComMessage(5, ComMessage::Connected));

    m.actionResetToDefault(QStringLiteral("STANDARD"));
    // Three matches are the two "Reset failed, second attempt" messages and the final "Reset
    // failed". The limit is 10 seconds because three resets, each with its check and timeouts,
    // have to run one after another.
    QTRY_COMPARE_WITH_TIMEOUT(logCount("Reset failed"), 3, 10000);
    QTRY_VERIFY(m.isDoneReseting());
    QCOMPARE(logCount("Reset failed, second attempt"), 2);
    QCOMPARE(logCount("Reseting"), 3);
    // The reset is incomplete here as in the interrupted case, yet it must not start again: this
    // flag alone does not decide on a repeat.
    QVERIFY(m.hasIncompleteReset());
    // The counter returns to 0 after the last failure as it does after a success, so the next
    // reset has its full number of attempts.
    QCOMPARE(m.resetAttempts(), 0);

    m.handleComMessage(ComMessage(5, ComMessage::Disconnected));
    m.handleComMessage(ComMessage(5, ComMessage::Connected));
    // Gives a reset that was started late time to show in the log before its absence is checked.
    QTest::qWait(200);
    QCOMPARE(logCount("Reseting"), 3);
    QCOMPARE(logCount("Performing second reset"), 0);
}

// Each reset's progress timer belongs to the machine and goes when it stops.
void TstPresetBank::resetTimersAreDeleted()
{
    MachineTestHost host;
    host.setMachineTiming(shortResetTiming());
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    // Several resets in a row, so timers that were left behind would add up.
    for (int i = 0; i < 3; ++i) {
        m.actionResetToDefault(QString());
        QTRY_VERIFY(m.isDoneReseting());
    }
    // deleteLater only posts an event. Sending the pending ones now, for all objects, makes the
    // count below independent of whether the event loop has already handled them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Direct children only: a timer that belongs to an object inside the machine is not counted.
    QCOMPARE(m.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
}

QTEST_MAIN(TstPresetBank)
#include "tst_presetbank.moc"
