/*
 * Saves configurations from Machine objects, reads the files back and loads them onto other
 * machines that share a MachineTestHost. A load works in steps: neutral presets are applied inside
 * the call, then the settings and last the outputs metadata follow after the delays of
 * MachineTiming. Tests therefore start a load and wait with QTRY_COMPARE, which keeps the event
 * loop running, for a value that the awaited step changes. The _data slots hand file names, raw
 * bytes and expected results to the slot they are named after. Files of all slots lie in one
 * temporary directory.
 */
#include <QtTest>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include "input.h"
#include "jsonfile.h"
#include "machine.h"
#include "machinetesthost.h"
#include "output.h"
#include "parameter.h"
#include "slotmap.h"

// Machine configuration files written and read back, and loaded onto
// machines without a device, with the load's delays shortened.
class TstConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip_data();
    void roundTrip();
    void amplifierFileHoldsAmplifierSettingsOnly();
    void compatibility_data();
    void compatibility();
    void badFileSendsNothing_data();
    void badFileSendsNothing();
    void nullMemberLeavesParameter();
    void hostileMembersAreChecked_data();
    void hostileMembersAreChecked();
    void checkedFileIsNotReadAgain();
    void outputsMetadataFollowsLater();
    void machineDeletedBeforeDelayedSteps();
    void saveReportsFailure();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void writeFile(const QString &name, const QByteArray &bytes);

    // Lives as long as the test object, so a file outlasts the slot that wrote it. The rows for
    // absent files need names that no other slot writes: none.crdmc and missing.crdmc.
    QTemporaryDir m_dir;
};

namespace {

QVariant paramValue(const Machine &m, const QString &name)
{
    const Parameter *p = m.parameter(name);
    return p ? p->value() : QVariant();
}

// A variant that holds no OutputsMetadata yields a default-constructed one, so "not set" and "set
// to the default" compare equal here.
OutputsMetadata outputsMetadata(const Machine &m)
{
    return paramValue(m, QStringLiteral("outputs_metadata")).value<OutputsMetadata>();
}

// The host must have the timing before a load starts. A longer metadata delay widens the gap in
// which the settings are already there and the metadata is not.
MachineTiming shortTiming(int metadataDelayMs = 20)
{
    MachineTiming timing;
    timing.configLoadDelayMs = 20;
    timing.configMetadataDelayMs = metadataDelayMs;
    return timing;
}

// A machine with settings of its own and a preset on its first outputs.
void customise(Machine &m)
{
    m.actionSetName(QStringLiteral("Source"));
    // List indexes count from 0 and slot names from 1: this gain is read back as "in/1/gain".
    m.inputList().at(0)->gain()->actionSet(-3.5);
    m.inputList().at(2)->eqCells().at(1)->freq()->actionSet(440.0);
    m.outputList().at(1)->delay()->actionSet(2.0);
    m.outputList().at(3)->mute()->actionSet(false);
    m.stereoLinkCd()->actionSet(QStringLiteral("true"));
    // The start channel depends on the kind of machine, and roundTrip() looks for the preset's
    // name at a matching output index. Change both together.
    if (m.isProcessor())
        m.actionApplyPresetStartingAtChannel(0, QStringLiteral("V12"), QStringLiteral("BI-AMP"));
    else
        m.actionApplyPresetStartingAtChannel(2, QStringLiteral("V12"), QStringLiteral("FULL RANGE"));
}

void connectMachine(Machine &m, MachineTestHost &host)
{
    host.orphans.insert(m.handle());
    // A message carries a 16-bit handle, so callers need a machine whose handle fits, such as 100.
    // 70000 would be cut to 70000 - 65536 = 4464.
    m.handleComMessage(ComMessage(quint16(m.handle()), ComMessage::Connected, QString()));
    // Must come last: it drops whatever connecting made the machine send, so that callers find
    // only messages of the load in host.sent.
    host.sent.clear();
}

} // namespace

void TstConfigFile::initTestCase()
{
    ComMessage::registerMetaType();
    // A failure in initTestCase() makes QtTest skip the other slots, so none of them runs without
    // a directory.
    QVERIFY(m_dir.isValid());
}

void TstConfigFile::writeFile(const QString &name, const QByteArray &bytes)
{
    // WriteOnly truncates a file left by an earlier row, and the destructor closes the file, so
    // the bytes are on disk when the caller goes on to read them.
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void TstConfigFile::roundTrip_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("file");
    // Follows from the file name alone: ".crdmc" in lower case is compressed, any other ending in
    // this table is plain.
    QTest::addColumn<bool>("compressed");
    QTest::newRow("Pelion, compressed") << "Pelion"
                                        << "proc.crdmc" << true;
    QTest::newRow("Pelion, plain") << "Pelion"
                                   << "proc.json" << false;
    QTest::newRow("upper-case extension is plain") << "PelionF"
                                                   << "procf.CRDMC" << false;
    QTest::newRow("ArcoL, compressed") << "ArcoL"
                                       << "amp.crdmc" << true;
}

// Everything of the configuration follows the file; the target keeps its
// name and handle and moves to a free place.
void TstConfigFile::roundTrip()
{
    QFETCH(QString, model);
    QFETCH(QString, file);
    QFETCH(bool, compressed);
    MachineTestHost host;
    host.setMachineTiming(shortTiming());
    Machine source(&host, 70000, model);
    customise(source);
    QVERIFY(source.actionSaveMachineConfigToFile(path(file)));

    QFile saved(path(file));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(bytes.startsWith('{'), !compressed);
    // The expected form is passed in explicitly, so the content is decoded independently of how
    // the file is named.
    const QJsonObject json = JsonFile::decode(bytes, compressed).document.object();
    QCOMPARE(json.value("model_name").toString(), model);
    // More than 16 bits hold, so a handle shortened on its way into the file would show up as
    // 4464.
    QCOMPARE(json.value("handle").toInt(), 70000);
    QCOMPARE(json.value("name").toString(), QStringLiteral("Source"));

    Machine target(&host, 70001, model);
    target.actionSetName(QStringLiteral("Target"));
    // The check gets a file URL here and a plain path in the other tests; it has to accept both.
    QVERIFY(target.isFileCompatibleWithMachineModel(QUrl::fromLocalFile(path(file)).toString()));
    target.actionLoadMachineConfigFromFile(path(file));
    // The metadata is the last step, so once it matches, the settings are in place too. This needs
    // the preset from customise(): if the source had default metadata, the wait could end before
    // anything was loaded.
    QTRY_COMPARE(outputsMetadata(target), outputsMetadata(source));

    for (const QString &name : source.parameterNames()) {
        // The outputs metadata was compared above.
        if (!Machine::isConfigFileParameter(name, model) || name == QLatin1String("outputs_metadata"))
            continue;
        // As the device stores it: a select the source never set reads as its first choice.
        const SlotDef &def = SlotMap::slotMapForModel(model).slotByName(name);
        // The source's value is passed through the slot's own encoding and back, so rounding or a
        // default choice made by the slot format doesn't count as a difference. A name without a
        // slot is compared as it is.
        const QVariant wanted
            = def.isValid() ? def.decode(def.encode(paramValue(source, name))) : paramValue(source, name);
        QVERIFY2(paramValue(target, name) == wanted,
            qPrintable(name + ": " + paramValue(target, name).toString() + " != " + wanted.toString()));
    }
    QCOMPARE(target.name(), QStringLiteral("Target"));
    QCOMPARE(target.handle(), 70001);
    QCOMPARE(target.position(), host.findCandidatePosition());
    // BI-AMP applied from index 0 also covers index 1, which is read for a processor. FULL RANGE
    // was put on index 2 and is read there.
    QCOMPARE(
        target.outputList().at(target.isProcessor() ? 1 : 2)->presetName()->value(), QStringLiteral("V12"));
}

void TstConfigFile::amplifierFileHoldsAmplifierSettingsOnly()
{
    MachineTestHost host;
    Machine amp(&host, 70000, QStringLiteral("ArcoL"));
    Machine proc(&host, 70001, QStringLiteral("Pelion"));
    QVERIFY(amp.actionSaveMachineConfigToFile(path("amp-members.crdmc")));
    QVERIFY(proc.actionSaveMachineConfigToFile(path("proc-members.crdmc")));
    const QStringList ampKeys = JsonFile::read(path("amp-members.crdmc"), ".crdmc").document.object().keys();
    const QStringList procKeys
        = JsonFile::read(path("proc-members.crdmc"), ".crdmc").document.object().keys();

    // Each fragment is looked for anywhere in a key: "vx_threshold" would also catch
    // "out/1/limiter/vx_threshold". The trailing slash in "out/5/" ties the match to a whole path
    // level.
    for (const char *part : { "amplifier_gain", "output_type", "vx_threshold", "out/5/", "out/8/", "overlays",
             "group", "meter", "power_on", "locate", "preset/" }) {
        QVERIFY2(ampKeys.filter(part).isEmpty(), part);
    }
    QVERIFY(ampKeys.contains("out/4/gain"));
    QVERIFY(ampKeys.contains("outputs_metadata"));
    // The counterpart of the loop above: these keys do occur in a processor's file, so their
    // absence from the amplifier's isn't owed to a misspelt fragment.
    QVERIFY(procKeys.contains("out/8/gain"));
    QVERIFY(procKeys.contains("out/1/amplifier_gain"));
    QVERIFY(procKeys.contains("out/1/limiter/vx_threshold"));
}

void TstConfigFile::compatibility_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes"); // empty: a file saved from a Pelion
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("compatible");
    QTest::newRow("Pelion on Pelion") << "a.crdmc" << QByteArray() << "Pelion" << true;
    QTest::newRow("Pelion on PelionF") << "a.crdmc" << QByteArray() << "PelionF" << false;
    QTest::newRow("Pelion on ArcoS") << "a.crdmc" << QByteArray() << "ArcoS" << false;
    // The length 11 (4 bytes and 7 letters) is needed because the data starts with a zero byte.
    // Without it the array would end there and be empty, which compatibility() takes as a request
    // to save a real file.
    QTest::newRow("garbage") << "b.crdmc" << QByteArray("\x00\x00\x10\x00garbage", 11) << "Pelion" << false;
    QTest::newRow("plain text under the compressed name")
        << "c.crdmc" << QByteArray(R"({"model_name": "Pelion"})") << "Pelion" << false;
    // Same bytes as the row before; only the file name differs, and with it the way the content is
    // read.
    QTest::newRow("plain") << "d.json" << QByteArray(R"({"model_name": "Pelion"})") << "Pelion" << true;
    QTest::newRow("not an object") << "e.json" << QByteArray(R"(["Pelion"])") << "Pelion" << false;
    QTest::newRow("truncated JSON") << "f.json" << QByteArray(R"({"model_name": "Pel)") << "Pelion" << false;
    // "-" is a marker that compatibility() never writes out, so the file stays absent.
    QTest::newRow("missing file") << "none.crdmc" << QByteArray("-") << "Pelion" << false;
}

void TstConfigFile::compatibility()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, model);
    QFETCH(bool, compatible);
    MachineTestHost host;
    if (bytes.isEmpty()) {
        Machine source(&host, 70000, QStringLiteral("Pelion"));
        QVERIFY(source.actionSaveMachineConfigToFile(path(file)));
    } else if (bytes != "-") {
        writeFile(file, bytes);
    }
    Machine target(&host, 70001, model);
    QCOMPARE(target.isFileCompatibleWithMachineModel(path(file)), compatible);
    // The property has to agree with the returned value, for refusals as well as for matches.
    QCOMPARE(target.configFileCompatible(), compatible);
}

void TstConfigFile::badFileSendsNothing_data()
{
    QTest::addColumn<QString>("file");
    // Empty means that no file is written, unlike in compatibility_data(), where it asks for a
    // saved one.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("garbage") << "bad.crdmc" << QByteArray("garbage");
    QTest::newRow("not JSON") << "bad.json" << QByteArray("{ not json");
    // Readable, and with a gain that would be valid: only the model name can cause the refusal.
    QTest::newRow("other model") << "other.json" << QByteArray(R"({"model_name": "ArcoS", "in/1/gain": 3})");
    QTest::newRow("missing") << "missing.crdmc" << QByteArray();
}

// Nothing changes on the device: not even the neutral presets go out.
void TstConfigFile::badFileSendsNothing()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    if (!bytes.isEmpty())
        writeFile(file, bytes);
    MachineTestHost host;
    host.setMachineTiming(shortTiming());
    Machine m(&host, 100, QStringLiteral("Pelion"));
    connectMachine(m, host);
    m.actionLoadMachineConfigFromFile(path(file));
    // Covers what a load does inside the call, before any delay.
    QVERIFY(host.sent.isEmpty());

    // Had anything been scheduled, it would run before a load that follows.
    Machine other(&host, 70000, QStringLiteral("Pelion"));
    QVERIFY(other.actionSaveMachineConfigToFile(path("good.crdmc")));
    // Started later with the same delays, so when the witness has moved, a step wrongly scheduled
    // for m would have run as well. Neither helper machine is connected, which keeps host.sent for
    // m alone.
    Machine witness(&host, 70001, QStringLiteral("Pelion"));
    witness.actionLoadMachineConfigFromFile(path("good.crdmc"));
    QTRY_COMPARE(witness.position(), host.findCandidatePosition());
    QVERIFY(host.sent.isEmpty());
}

void TstConfigFile::nullMemberLeavesParameter()
{
    MachineTestHost host;
    host.setMachineTiming(shortTiming());
    Machine source(&host, 70000, QStringLiteral("Pelion"));
    source.inputList().at(0)->gain()->actionSet(-6.0);
    source.inputList().at(1)->gain()->actionSet(-6.0);
    QJsonObject json = source.toSessionJson().toObject();
    // Both inputs have -6 in the source, but only the second keeps it in the file. A null read as
    // a number would set 0.
    json.insert("in/1/gain", QJsonValue::Null);
    QVERIFY(JsonFile::write(path("null.json"), QJsonDocument(json)));

    Machine target(&host, 70001, QStringLiteral("Pelion"));
    target.inputList().at(0)->gain()->actionSet(2.0);
    target.actionLoadMachineConfigFromFile(path("null.json"));
    // The second input shows that the settings step has run; only then does the unchanged 2.0 of
    // the first mean anything.
    QTRY_COMPARE(paramValue(target, "in/2/gain").toDouble(), -6.0);
    QCOMPARE(paramValue(target, "in/1/gain").toDouble(), 2.0);
}

void TstConfigFile::hostileMembersAreChecked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<double>("sent"); // NaN: nothing goes to the device
    // NaN is unequal even to itself, which is why the test asks qIsNaN() instead of comparing.
    const double nothing = qQNaN();
    // 1e308 is still a finite double, so it gets through JSON parsing as a number and has to be
    // limited by the parameter's range, here to 20.
    QTest::newRow("huge gain") << "in/1/gain" << QByteArray("1e308") << 20.0;
    QTest::newRow("huge negative gain") << "in/1/gain" << QByteArray("-1e308") << -40.0;
    QTest::newRow("gain as text") << "in/1/gain" << QByteArray(R"("99")") << nothing;
    QTest::newRow("gain as boolean") << "in/1/gain" << QByteArray("true") << nothing;
    QTest::newRow("gain as object") << "in/1/gain" << QByteArray(R"({"gain": 99})") << nothing;
    QTest::newRow("huge delay") << "out/2/delay" << QByteArray("1e308") << 997.2;
    QTest::newRow("huge high pass") << "out/1/high_pass/freq" << QByteArray("1e308") << 25586.0;
    QTest::newRow("attack below the presets'") << "out/1/limiter/tmax_attack" << QByteArray("-1e308") << 0.05;
    QTest::newRow("mute as number") << "in/1/mute" << QByteArray("1") << nothing;
    QTest::newRow("name as number") << "name" << QByteArray("7") << nothing;
}

// What a configuration file says reaches the device only as far as the window could set it.
void TstConfigFile::hostileMembersAreChecked()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, member);
    QFETCH(double, sent);
    const QString file = QStringLiteral("hostile-%1.json").arg(QTest::currentDataTag()).replace(' ', '-');
    // For the row "huge gain" this gives {"model_name": "Pelion", "in/1/gain": 1e308}. The member
    // is inserted raw, so text values bring their own quotes.
    writeFile(file, R"({"model_name": "Pelion", ")" + name.toUtf8() + R"(": )" + member + "}");
    MachineTestHost host;
    host.setMachineTiming(shortTiming());
    Machine m(&host, 100, QStringLiteral("Pelion"));
    connectMachine(m, host);
    // The check accepts the file in every row: a bad member doesn't make it incompatible but is
    // dealt with during the load.
    QVERIFY(m.isFileCompatibleWithMachineModel(path(file)));
    m.actionLoadMachineConfigFromFile(path(file));
    // The position is taken after the settings went out.
    QTRY_COMPARE(m.position(), host.findCandidatePosition());
    QList<QVariant> values;
    for (const ComMessage &message : host.sent) {
        if (message.name == name)
            values.append(message.value);
    }
    if (qIsNaN(sent)) {
        // Rows that expect nothing must name a parameter the neutral presets don't send, such as
        // an input's. value(0) is used because the list is empty when all is well, and first()
        // needs an element.
        QVERIFY2(values.isEmpty(), qPrintable(values.value(0).toString()));
    } else {
        // An output first takes the neutral preset's value, then the file's.
        QVERIFY(!values.isEmpty());
        // QCOMPARE compares doubles with a small tolerance, so 997.2 needn't match to the last
        // bit.
        QCOMPARE(values.last().toDouble(), sent);
    }
}

// The load takes what the compatibility check read: the file is read once.
void TstConfigFile::checkedFileIsNotReadAgain()
{
    MachineTestHost host;
    host.setMachineTiming(shortTiming());
    Machine source(&host, 70000, QStringLiteral("Pelion"));
    source.inputList().at(0)->gain()->actionSet(-6.0);
    const QString file = path("once.json");
    QVERIFY(source.actionSaveMachineConfigToFile(file));

    Machine target(&host, 70001, QStringLiteral("Pelion"));
    QVERIFY(target.isFileCompatibleWithMachineModel(file));
    // Changed behind the check's back, with its size and time as they were:
    // only a second read would see it.
    const QDateTime modified = QFileInfo(file).lastModified();
    // ReadWrite keeps the content, where WriteOnly would empty the file before it is read.
    QFile changed(file);
    QVERIFY(changed.open(QIODevice::ReadWrite));
    QByteArray text = changed.readAll();
    // Makes sure the replacement finds its text; otherwise the file would stay as it was. "-6,"
    // and "-5," are equally long, so writing from offset 0 covers the old bytes exactly.
    QVERIFY(text.contains("\"in/1/gain\": -6,"));
    text.replace("\"in/1/gain\": -6,", "\"in/1/gain\": -5,");
    changed.seek(0);
    changed.write(text);
    // Needs the file open, so it has to come before close().
    QVERIFY(changed.setFileTime(modified, QFileDevice::FileModificationTime));
    changed.close();
    // Looked at after close(), since bytes flushed on closing could have moved the time again.
    QCOMPARE(QFileInfo(file).lastModified(), modified);

    target.actionLoadMachineConfigFromFile(file);
    QTRY_COMPARE(target.position(), host.findCandidatePosition());
    QCOMPARE(paramValue(target, "in/1/gain").toDouble(), -6.0);
    // A load without a check before it reads the file itself.
    Machine third(&host, 70002, QStringLiteral("Pelion"));
    // The -5 also proves that the change reached the disk, without which the -6 above would show
    // nothing. What one machine's check has read isn't used for another machine.
    third.actionLoadMachineConfigFromFile(file);
    QTRY_COMPARE(paramValue(third, "in/1/gain").toDouble(), -5.0);
}

// The neutral presets at once, the settings after the first delay, the
// outputs metadata after the second.
void TstConfigFile::outputsMetadataFollowsLater()
{
    MachineTestHost host;
    host.setMachineTiming(shortTiming(2000));
    Machine source(&host, 70000, QStringLiteral("Pelion"));
    customise(source);
    QVERIFY(source.actionSaveMachineConfigToFile(path("later.crdmc")));

    Machine target(&host, 70001, QStringLiteral("Pelion"));
    target.inputList().at(0)->gain()->actionSet(5.0);
    target.actionLoadMachineConfigFromFile(path("later.crdmc"));
    // These three checks run before the event loop turns, so they see just the immediate step:
    // FLAT on the output, the input still at its own 5.
    QCOMPARE(outputsMetadata(target), OutputsMetadata());
    QCOMPARE(paramValue(target, "out/1/name").toString(), QStringLiteral("FLAT"));
    QCOMPARE(paramValue(target, "in/1/gain").toDouble(), 5.0);

    QTRY_COMPARE(paramValue(target, "in/1/gain"), paramValue(source, "in/1/gain"));
    // Holds only while the 2000 ms delay is running; with the usual 20 ms the metadata could
    // arrive before this line.
    QCOMPARE(outputsMetadata(target), OutputsMetadata());
    // The default limit of 5 seconds would leave little room above the 2000 ms delay on a slow
    // computer.
    QTRY_COMPARE_WITH_TIMEOUT(outputsMetadata(target), outputsMetadata(source), 10000);
}

void TstConfigFile::machineDeletedBeforeDelayedSteps()
{
    MachineTestHost host;
    host.setMachineTiming(shortTiming());
    Machine source(&host, 70000, QStringLiteral("Pelion"));
    customise(source);
    QVERIFY(source.actionSaveMachineConfigToFile(path("gone.crdmc")));

    QPointer<Machine> gone = new Machine(&host, 70001, QStringLiteral("Pelion"));
    Machine kept(&host, 70002, QStringLiteral("Pelion"));
    // The order matters: this load starts before that of `kept`, so its steps are due no later.
    // Once `kept` has its metadata, a step still bound to the deleted machine would have run.
    gone->actionLoadMachineConfigFromFile(path("gone.crdmc"));
    kept.actionLoadMachineConfigFromFile(path("gone.crdmc"));
    delete gone;
    QTRY_COMPARE(outputsMetadata(kept), outputsMetadata(source));
}

void TstConfigFile::saveReportsFailure()
{
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    // Both messages must be announced before the call, and QtTest fails the test if either doesn't
    // appear.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Can't open file"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^cannot write file"));
    QVERIFY(!m.actionSaveMachineConfigToFile(path("no/such/dir/x.crdmc")));
}

QTEST_MAIN(TstConfigFile)
#include "tst_configfile.moc"
