/*
 * Runs Machine objects against a host that records the messages they send, and checks what their
 * inputs and outputs write and show. A test makes a machine with makeMachine(), then acts from the
 * user's side with actionSet() or from the device's side with applyDeviceValue(). On a connected
 * machine the recorded writes are the evidence; on a virtual one it is the values and signals, as
 * a change there takes effect without an answer from a device. The host is new for every test row,
 * while the preset catalogue behind it is written to a temporary file once.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include "highlowpass.h"
#include "input.h"
#include "limiter.h"
#include "machine.h"
#include "machinetesthost.h"
#include "machinehost.h"
#include "outputsmetadata.h"
#include "output.h"
#include "presetlibrary.h"
#include "tst_channelsprobe.h"

namespace {

// A small catalogue: FLAT (id 1), "Duo" whose id 21 appears at two
// variant positions, and "Other", later in the library, also holding 21.
QJsonArray testCatalogue()
{
    // Variants differ only in name and id here; the other fields are the same filler for each.
    auto variant = [](const char *name, int id) {
        return QJsonObject{{"preset_name", name}, {"preset_id", id}, {"out_count", 1},
                           {"name_indexes", QJsonArray{0, 0, 0, 0, 0, 0, 0, 0}},
                           {"preset_data", QJsonObject{{"[01]", QJsonObject{}}}}};
    };
    return QJsonArray{
        QJsonObject{{"preset_model", "FLAT"}, {"preset_variants", QJsonArray{variant("MONO", 1)}}},
        QJsonObject{{"preset_model", "Duo"},
                    {"preset_variants", QJsonArray{variant("A", 21), variant("B", 22), variant("C", 21)}}},
        QJsonObject{{"preset_model", "Other"}, {"preset_variants", QJsonArray{variant("D", 21)}}},
    };
}

// The system as a machine sees it: records every message sent, and holds
// the catalogue above.
class RecordingHost : public MachineTestHost
{
public:
    explicit RecordingHost(const QString &bankPath) : MachineTestHost(bankPath) { }

    // The slot paths written to the device since the last clear, in order.
    QStringList writes() const
    {
        QStringList paths;
        // Messages of any other type are passed over, so the tests can compare the complete list
        // of writes.
        for (const ComMessage &m : sent) {
            if (m.type == ComMessage::Write)
                paths << m.name;
        }
        return paths;
    }
    // Searches from the end, so the latest of several writes to a path wins. Gives an invalid
    // QVariant if the path was never written.
    QVariant lastWrite(const QString &path) const
    {
        for (int i = sent.size() - 1; i >= 0; --i) {
            if (sent.at(i).type == ComMessage::Write && sent.at(i).name == path)
                return sent.at(i).value;
        }
        return QVariant();
    }
};

} // namespace

// Inputs and outputs of real machines: the slot behind every property per
// model, the output's name, link, module preset number and preset names.
class TestChannels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void channelSlots_data();
    void channelSlots();
    void outputTypePerModel_data();
    void outputTypePerModel();
    void objectNamesAndShape();
    void emptyNameBecomesFlat();
    void emptyNameOnConnectedMachineWrittenOnce();
    void linkedOutputsShareWrites_data();
    void linkedOutputsShareWrites();
    void syncIdFollowsOutputsMetadata();
    void presetIdAndSyncIdSignalEveryTime();
    void modulePresetNumber();
    void presetNameFromLibrary();
    void presetNameUnknownIdKeepsTexts();
    void presetNameClearedForModulePreset();
    void outputBypassAndReset();
    void modelChangeRebuildsFamilySettings();

private:
    // A machine of the host: virtual (handle 65536) or connected (handle 7).
    Machine *makeMachine(const QString &model, bool connected);

    // Removes the directory and the bank file in it when destroyed. It is declared before m_host
    // and therefore outlives it.
    QTemporaryDir m_dir;
    QString m_bankPath;
    // Replaced before and dropped after each test row. Machines are built on this host, so a
    // Machine pointer must not be kept from one row to the next.
    std::unique_ptr<RecordingHost> m_host;
};

void TestChannels::initTestCase()
{
    // Reading a property by name needs its type to be known to the meta-type system;
    // resolveProperty() is given paths such as "eqCells.7".
    qRegisterMetaType<QQmlListProperty<Parametric>>();
    QVERIFY(m_dir.isValid());
    m_bankPath = m_dir.filePath(QStringLiteral("bank.json"));
    QFile file(m_bankPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The QFile is closed, and its buffer flushed, when the function returns, so the bank is
    // complete before init() makes the first host.
    file.write(QJsonDocument(testCatalogue()).toJson());
}

// QtTest calls this before every row of a data-driven test, not just once per function, so no
// recorded message carries over.
void TestChannels::init()
{
    m_host = std::make_unique<RecordingHost>(m_bankPath);
}

void TestChannels::cleanup()
{
    m_host.reset();
}

Machine *TestChannels::makeMachine(const QString &model, bool connected)
{
    auto *machine = new Machine(m_host.get(), connected ? 7 : 65536, model);
    if (connected)
        machine->setConnectionStatus(Machine::Connected);
    // Drops whatever building and connecting the machine has sent, so a test sees only the
    // messages its own steps cause. The status has to be set before this.
    m_host->sent.clear();
    return machine;
}

void TestChannels::channelSlots_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("property");
    // Relative to the channel; empty when nothing may be written.
    QTest::addColumn<QString>("slot");

    // Property path on the left, slot on the right. Indexes in a path count from 0 and slots from
    // 1, so "eqCells.7" is "eq/8". The "enabled" switches of filters, shelves and cells have no
    // slot of their own here: a pass filter is switched through its freq, a shelf or cell through
    // its gain.
    const QList<QStringList> outputRows = {
        {"meter", "meter"},
        {"gain", "gain"},
        {"polarity", "polarity"},
        {"mute", "mute"},
        {"delay", "delay"},
        {"routing", "source"},
        {"bridge", "amplifier_bridge"},
        {"outOemGain", "out_gain_oem"},
        {"outOemDelay", "delay_oem"},
        {"presetName", ""},
        {"variantName", ""},
        {"highPass.freq", "high_pass/freq"},
        {"highPass.typeHide", "high_pass/type_hide"},
        {"lowPass.freq", "low_pass/freq"},
        {"lowPass.type", "low_pass/type"},
        {"lowPass.enabled", "low_pass/freq"},
        {"lowShelf.gain", "low_shelf/gain"},
        {"lowShelf.slope", "low_shelf/slope"},
        {"highShelf.freq", "high_shelf/freq"},
        {"highShelf.enabled", "high_shelf/gain"},
        {"highShelf.freqHide", "high_shelf/freq_hide"},
        {"eqCells.0.freq", "eq/1/freq"},
        {"eqCells.7.width", "eq/8/width"},
        {"eqCells.7.enabled", "eq/8/gain"},
        {"limiter.vxThresholdHide", "limiter/vx_threshold_hide"},
        {"limiter.tmaxRelease", "limiter/tmax_release"},
        {"limiter.tmaxHaveGainReduction", "limiter/tmax_gain_reduction"},
        {"limiter.xmaxFrequency", "limiter/xmax_freq"},
        {"limiter.xmaxMinFrequency", "limiter/xmax_min_freq"},
        {"limiter.ampProtecGainReduction", "limiter/amp_protec_gain_reduction"},
        {"limiter.driverProtecGainReduction", "limiter/amp_driver_protection"},
    };
    // Unlike on an output, the preset name of an input has a slot, and its high shelf has a real
    // enable slot instead of going through the gain.
    const QList<QStringList> inputRows = {
        {"gain", "gain"},
        {"delay", "delay"},
        {"aesTrim", "aes_trim"},
        {"sourceType", "source"},
        {"presetName", "preset_name"},
        {"highPass.type", "high_pass/type"},
        {"lowShelf1.freq", "low_shelf/1/freq"},
        {"lowShelf2.enabled", "low_shelf/2/gain"},
        {"highShelf.enabled", "fir_high_shelf/enable"},
        {"eqCells.5.width", "eq/6/width"},
    };
    // Both families must give the same slots for these rows. The model and direction in the row
    // name keep equal properties apart, as in "Pelion out gain" and "Pelion in gain".
    for (const QString model : {"Pelion", "ArcoS"}) {
        for (const QStringList &r : outputRows)
            QTest::newRow(qPrintable(model + QLatin1String(" out ") + r[0])) << model << "out/3" << r[0] << r[1];
        for (const QStringList &r : inputRows)
            QTest::newRow(qPrintable(model + QLatin1String(" in ") + r[0])) << model << "in/4" << r[0] << r[1];
    }
    // The model-dependent ones.
    QTest::newRow("Pelion type") << "Pelion" << "out/3" << "type" << "output_type";
    // On Pelion models the type and amplifier gain are device settings. The ArcoS rows below
    // expect no write for either, and the voltage threshold moves to another slot.
    QTest::newRow("Pelion amplifierGain") << "Pelion" << "out/3" << "amplifierGain" << "amplifier_gain";
    QTest::newRow("Pelion vxThresholdVolts") << "Pelion" << "out/3" << "limiter.vxThresholdVolts"
                                             << "limiter/vx_threshold";
    QTest::newRow("PelionF vxThresholdVolts") << "PelionF" << "out/3" << "limiter.vxThresholdVolts"
                                              << "limiter/vx_threshold";
    QTest::newRow("ArcoS type") << "ArcoS" << "out/3" << "type" << "";
    QTest::newRow("ArcoS amplifierGain") << "ArcoS" << "out/3" << "amplifierGain" << "";
    QTest::newRow("ArcoS vxThresholdVolts") << "ArcoS" << "out/3" << "limiter.vxThresholdVolts"
                                            << "limiter/vx_threshold_volts";
    QTest::newRow("ArcoLF vxThresholdVolts") << "ArcoLF" << "out/3" << "limiter.vxThresholdVolts"
                                             << "limiter/vx_threshold_volts";
}

// Each property asks for a change on a connected machine; the device gets
// exactly one write, on the property's slot.
void TestChannels::channelSlots()
{
    QFETCH(QString, model);
    QFETCH(QString, channel);
    QFETCH(QString, property);
    QFETCH(QString, slot);

    Machine *machine = makeMachine(model, true);
    // Takes what follows the slash: "out/3" gives 3, which is index 2 in the list.
    const int n = channel.section(QLatin1Char('/'), 1).toInt();
    // Output and Input pointers have no common type for the conditional operator, so one side is
    // cast to QObject and the other converts to it.
    QObject *object = channel.startsWith(QLatin1String("out")) ? static_cast<QObject *>(machine->outputList().at(n - 1))
                                                               : machine->inputList().at(n - 1);
    // Makes sure the list position and the channel number agree before the slot is judged.
    QCOMPARE(object->objectName(), channel);
    QObject *iface = resolveProperty(object, property);
    QVERIFY2(iface, qPrintable(property));
    if (!pokeInterface(iface))
        QFAIL("not a parameter interface");
    // An empty slot means an empty list, so the property must stay silent. Comparing whole lists
    // also catches a second write or one to another channel.
    const QStringList expected = slot.isEmpty() ? QStringList() : QStringList{channel + QLatin1Char('/') + slot};
    QCOMPARE(m_host->writes(), expected);
}

void TestChannels::outputTypePerModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("amplifierGain");

    // For a processor only the list of types is compared; the type and gain in this row are not
    // used.
    QTest::newRow("Pelion") << "Pelion" << QStringList{"Analog", "AES"} << "Analog" << 0.0;
    QTest::newRow("ArcoS") << "ArcoS" << QStringList{"analog"} << "analog" << 32.0;
    QTest::newRow("ArcoSF") << "ArcoSF" << QStringList{"analog"} << "analog" << 32.0;
}

void TestChannels::outputTypePerModel()
{
    QFETCH(QString, model);
    QFETCH(QStringList, types);
    QFETCH(QString, type);
    QFETCH(double, amplifierGain);

    Machine *machine = makeMachine(model, false);
    Output *out = machine->outputList().at(1);
    const bool processor = model.startsWith(QLatin1String("Pelion"));
    // Whatever the channel defaults set, the choices are the model's.
    QCOMPARE(out->type()->enumeration(), types);
    if (!processor) {
        QCOMPARE(out->type()->value(), type);
        QCOMPARE(out->amplifierGain()->value(), amplifierGain);
    }
    // On an amplifier both requests must have no effect: "AES" is not among its types and the gain
    // stays at 32. A processor takes both.
    out->type()->actionSet(QStringLiteral("AES"));
    out->amplifierGain()->actionSet(12.0);
    QCOMPARE(out->type()->value(), processor ? QStringLiteral("AES") : type);
    // Compared with a margin, which allows for a gain that is rounded when it is stored.
    QVERIFY(std::abs(out->amplifierGain()->value() - (processor ? 12.0 : amplifierGain)) < 0.01);
}

void TestChannels::objectNamesAndShape()
{
    Machine *machine = makeMachine(QStringLiteral("Pelion"), false);
    QCOMPARE(machine->outputList().size(), 8);
    Output *out = machine->outputList().at(4);
    QCOMPARE(out->objectName(), QStringLiteral("out/5"));
    QCOMPARE(out->syncObjectName(), QStringLiteral("out/5"));
    QCOMPARE(out->highPass()->objectName(), QStringLiteral("out/5/high_pass"));
    QVERIFY(!out->highPass()->isLow());
    QCOMPARE(out->lowPass()->objectName(), QStringLiteral("out/5/low_pass"));
    QVERIFY(out->lowPass()->isLow());
    QCOMPARE(out->limiter()->objectName(), QStringLiteral("out/5/limiter"));
    // Eight cells at index 0 to 7, so the last one is named eq/8.
    QCOMPARE(out->eqCells().size(), 8);
    QCOMPARE(out->eqCells().at(7)->objectName(), QStringLiteral("out/5/eq/8"));
    // The extra parentheses keep the commas in the braces from being read as separate macro
    // arguments.
    QCOMPARE(out->routing()->enumeration(), (QStringList{"None", "DSP A", "DSP B", "DSP C", "DSP D"}));
    QCOMPARE(machine->inputList().at(3)->objectName(), QStringLiteral("in/4"));
    // As the views reach them.
    QCOMPARE(resolveProperty(out, QStringLiteral("eqCells.7")), out->eqCells().at(7));
    // An index past the end gives a null pointer, which is what channelSlots() relies on to report
    // a wrong path.
    QCOMPARE(resolveProperty(out, QStringLiteral("eqCells.8")), nullptr);
}

void TestChannels::emptyNameBecomesFlat()
{
    Machine *machine = makeMachine(QStringLiteral("Pelion"), false);
    Output *out = machine->outputList().at(0);
    // A device (or session) without a name for the output.
    machine->applyDeviceValue(QStringLiteral("out/1/name"), QString());
    // Shows that applying the empty name does not itself fill it in. The spy starts after this, so
    // it counts only the renaming.
    QCOMPARE(machine->parameter(QStringLiteral("out/1/name"))->value().toString(), QString());
    QSignalSpy changed(machine->parameter(QStringLiteral("out/1/name")), &Parameter::valueChanged);

    // The read itself does the work: name() finds the text empty and sets "FLAT" before returning
    // the interface.
    QCOMPARE(out->name()->value(), QStringLiteral("FLAT"));
    QCOMPARE(out->property("name").value<QObject *>(), out->name());
    // Both reads above, the getter and the property, together change the value once; the second
    // finds a name already there.
    QCOMPARE(changed.count(), 1);

    // A name stays as it is.
    out->name()->actionSet(QStringLiteral("SUB"));
    QCOMPARE(out->name()->value(), QStringLiteral("SUB"));
}

void TestChannels::emptyNameOnConnectedMachineWrittenOnce()
{
    Machine *machine = makeMachine(QStringLiteral("ArcoS"), true);
    Output *out = machine->outputList().at(2);
    machine->applyDeviceValue(QStringLiteral("out/3/name"), QString());

    // The new name has been sent but the device has not answered yet. The second read must not
    // send it again.
    out->name();
    out->name();
    QCOMPARE(m_host->writes(), QStringList{"out/3/name"});
    QCOMPARE(m_host->lastWrite(QStringLiteral("out/3/name")).toString(), QStringLiteral("FLAT"));

    // The device's answer; afterwards the name reads "FLAT" and nothing more is sent.
    machine->applyDeviceValue(QStringLiteral("out/3/name"), QStringLiteral("FLAT"));
    QCOMPARE(out->name()->value(), QStringLiteral("FLAT"));
    QCOMPARE(m_host->writes().size(), 1);

    // Emptied again on the device: the next read names it again.
    machine->applyDeviceValue(QStringLiteral("out/3/name"), QString());
    out->name();
    // One write for each time the device reported an empty name. The answer in between ended the
    // first request, so a new one is allowed.
    QCOMPARE(m_host->writes().size(), 2);
}

void TestChannels::linkedOutputsShareWrites_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("gain") << 1 << "gain" << QStringList{"out/1/gain", "out/2/gain"};
    // The writes go out in output order, whichever of the linked outputs was changed, so output 1
    // comes first here too.
    QTest::newRow("gain from the second") << 2 << "gain" << QStringList{"out/1/gain", "out/2/gain"};
    QTest::newRow("delay") << 1 << "delay" << QStringList{"out/1/delay", "out/2/delay"};
    QTest::newRow("routing") << 2 << "routing" << QStringList{"out/1/source", "out/2/source"};
    // A linked output writes its polarity twice to its own slot and nothing to its partner; the
    // output standing alone below writes it once.
    QTest::newRow("polarity stays") << 1 << "polarity" << QStringList{"out/1/polarity", "out/1/polarity"};
    QTest::newRow("mute stays") << 1 << "mute" << QStringList{"out/1/mute"};
    QTest::newRow("eq stays") << 1 << "eqCells.0.gain" << QStringList{"out/1/eq/1/gain"};
    QTest::newRow("limiter stays") << 2 << "limiter.tmaxAttack" << QStringList{"out/2/limiter/tmax_attack"};
    QTest::newRow("alone") << 3 << "gain" << QStringList{"out/3/gain"};
    QTest::newRow("alone, polarity") << 3 << "polarity" << QStringList{"out/3/polarity"};
}

// Outputs 1 and 2 carry one two-way preset (sync id 3); output 3 is alone.
void TestChannels::linkedOutputsShareWrites()
{
    QFETCH(int, output);
    QFETCH(QString, property);
    QFETCH(QStringList, sent);

    Machine *machine = makeMachine(QStringLiteral("Pelion"), true);
    OutputsMetadata md;
    // The arrays count from 0, so these are outputs 1 and 2. Sharing a non-zero sync id is what
    // links them.
    md.syncIds[0] = 3;
    md.syncIds[1] = 3;
    machine->applyDeviceValue(QStringLiteral("outputs_metadata"), QVariant::fromValue(md));
    QCOMPARE(machine->outputList().at(1)->syncId(), 3);
    // Anything sent in answer to the metadata is dropped, leaving just the writes of the change
    // under test.
    m_host->sent.clear();

    QObject *iface = resolveProperty(machine->outputList().at(output - 1), property);
    QVERIFY(iface);
    // The gain gets a known value so that it can be checked on the other output. The name is
    // tested as well because other properties can have the same interface type; "eqCells.0.gain",
    // for one, is meant to be poked.
    if (auto *gain = qobject_cast<DoubleParamInterface *>(iface); gain && property == QLatin1String("gain"))
        gain->actionSet(-6.0);
    else
        QVERIFY(pokeInterface(iface));
    QCOMPARE(m_host->writes(), sent);
    // With output 3 changed, nothing is written to output 2, so there is no value to look at.
    if (property == QLatin1String("gain") && output != 3)
        QCOMPARE(m_host->lastWrite(QStringLiteral("out/2/gain")).toDouble(), -6.0);
}

void TestChannels::syncIdFollowsOutputsMetadata()
{
    Machine *machine = makeMachine(QStringLiteral("Pelion"), false);
    Output *out = machine->outputList().at(6);
    // What an output holds before any metadata arrives: no link, and preset id 1, which is FLAT in
    // the test catalogue.
    QCOMPARE(out->syncId(), 0);
    QCOMPARE(out->presetId(), 1);
    OutputsMetadata md;
    md.presetIds[6] = 21;
    md.syncIds[6] = 4;
    machine->applyDeviceValue(QStringLiteral("outputs_metadata"), QVariant::fromValue(md));
    QCOMPARE(out->syncId(), 4);
    QCOMPARE(out->presetId(), 21);
    QCOMPARE(out->property("presetId").toInt(), 21);
}

void TestChannels::presetIdAndSyncIdSignalEveryTime()
{
    Machine *machine = makeMachine(QStringLiteral("ArcoL"), false);
    Output *out = machine->outputList().at(0);
    QSignalSpy presetId(out, &Output::presetIdChanged);
    QSignalSpy syncId(out, &Output::syncIdChanged);
    // Sets the id the output already has. The signal must come each time, so two calls count as
    // two although the value never changes.
    out->setPresetId(out->presetId());
    out->setPresetId(out->presetId());
    out->setSyncId(0);
    QCOMPARE(presetId.count(), 2);
    QCOMPARE(syncId.count(), 1);
}

void TestChannels::modulePresetNumber()
{
    Machine *machine = makeMachine(QStringLiteral("Pelion"), true);
    OutputsMetadata md;
    // Outputs 5 and 6 share preset 21 and sync id 2, so the test can tell the cleared entries from
    // those that must stay.
    md.presetIds[4] = 21;
    md.syncIds[4] = 2;
    md.presetIds[5] = 21;
    md.syncIds[5] = 2;
    machine->applyDeviceValue(QStringLiteral("outputs_metadata"), QVariant::fromValue(md));
    m_host->sent.clear();
    Output *out = machine->outputList().at(4);
    // Created after the metadata is applied, so that only the module preset number can be counted.
    QSignalSpy changed(out, &Output::modulePresetNumberChanged);

    machine->applyDeviceValue(QStringLiteral("out/5/module_preset_number"), 3);
    QCOMPARE(out->modulePresetNumber(), 3);
    QCOMPARE(changed.count(), 1);
    // The machine clears this output's entries in the outputs metadata.
    QCOMPARE(m_host->writes(), QStringList{"outputs_metadata"});
    const auto written = m_host->lastWrite(QStringLiteral("outputs_metadata")).value<OutputsMetadata>();
    QCOMPARE(written.presetIds.at(4), 0);
    QCOMPARE(written.syncIds.at(4), 0);
    // The metadata is written as one value for all outputs, so the entries of output 6 have to be
    // carried along unchanged.
    QCOMPARE(written.presetIds.at(5), 21);
    QCOMPARE(written.syncIds.at(5), 2);

    m_host->sent.clear();
    machine->applyDeviceValue(QStringLiteral("out/5/module_preset_number"), 0);
    QCOMPARE(out->modulePresetNumber(), 0);
    // Going back to 0 gives no further signal and leaves the metadata alone; just a non-zero
    // number clears entries.
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_host->writes().isEmpty());
}

void TestChannels::presetNameFromLibrary()
{
    Machine *machine = makeMachine(QStringLiteral("Pelion"), false);
    Output *out = machine->outputList().at(2);
    Input *in2 = machine->inputList().at(1);
    // Ties output 3 to module B, which input 2 feeds. This routing is how the output's preset
    // change finds the input to clear.
    out->routing()->actionSet(QStringLiteral("DSP B"));
    in2->presetName()->actionSet(QStringLiteral("Bank 5"));
    // Gives the input a preset number and name first, as otherwise the clearing checked below
    // would prove nothing.
    machine->applyDeviceValue(QStringLiteral("in/2/preset_number"), 5);
    QCOMPARE(in2->presetNumber(), 5);
    QSignalSpy presetName(out, &Output::presetNameChanged);
    QSignalSpy variantName(out, &Output::variantNameChanged);

    // Id 21 is held by variants A and C of "Duo" and by D of "Other". The search stops at the
    // first preset with a match but keeps the last matching variant inside it, hence "Duo" and
    // "C".
    out->setPresetId(21);
    // The first preset holding the id, and its last variant of that id.
    QCOMPARE(out->presetName()->value(), QStringLiteral("Duo"));
    QCOMPARE(out->variantName()->value(), QStringLiteral("C"));
    QCOMPARE(presetName.count(), 1);
    QCOMPARE(variantName.count(), 1);
    // Module B now runs a library preset: its input's preset is cleared.
    QCOMPARE(in2->presetNumber(), 0);
    QCOMPARE(in2->presetName()->value(), QString());

    out->setPresetId(1);
    QCOMPARE(out->presetName()->value(), QStringLiteral("FLAT"));
    QCOMPARE(out->variantName()->value(), QStringLiteral("MONO"));
    QCOMPARE(presetName.count(), 2);
}

void TestChannels::presetNameUnknownIdKeepsTexts()
{
    Machine *machine = makeMachine(QStringLiteral("Pelion"), true);
    Output *out = machine->outputList().at(0);
    out->setPresetId(22);
    QCOMPARE(out->presetName()->value(), QStringLiteral("Duo"));
    QCOMPARE(out->variantName()->value(), QStringLiteral("B"));
    // The known id 22 may have caused writes of its own; they must not count against the unknown
    // id.
    m_host->sent.clear();
    QSignalSpy presetName(out, &Output::presetNameChanged);

    out->setPresetId(9999);
    QCOMPARE(out->presetName()->value(), QStringLiteral("Duo"));
    QCOMPARE(out->variantName()->value(), QStringLiteral("B"));
    // The signal is sent even though the id is not in the catalogue and both texts stay the same.
    QCOMPARE(presetName.count(), 1);
    // No input is touched for a preset that is not there.
    QVERIFY(m_host->writes().isEmpty());
}

// A module preset number names a preset of the device's own bank; the
// output then shows no library preset.
void TestChannels::presetNameClearedForModulePreset()
{
    Machine *machine = makeMachine(QStringLiteral("Pelion"), false);
    Output *out = machine->outputList().at(3);
    out->setPresetId(22);
    QCOMPARE(out->presetName()->value(), QStringLiteral("Duo"));

    // The machine answers a non-zero module preset number by clearing the
    // output's preset id, which renames the output.
    machine->applyDeviceValue(QStringLiteral("out/4/module_preset_number"), 2);
    // An id of 0 empties both texts, unlike an unknown id such as 9999, which leaves the old ones
    // standing.
    QCOMPARE(out->presetId(), 0);
    QCOMPARE(out->presetName()->value(), QString());
    QCOMPARE(out->variantName()->value(), QString());
}

void TestChannels::outputBypassAndReset()
{
    Machine *machine = makeMachine(QStringLiteral("ArcoS"), false);
    Output *out = machine->outputList().at(1);
    // Four gains are set, and the next lines hide cell 8 through its freq_hide flag. Bypass and
    // reset must work on the first three and leave the hidden cell at -5.
    out->lowShelf()->gain()->actionSet(4.0);
    out->highShelf()->gain()->actionSet(-3.0);
    out->eqCells().at(0)->gain()->actionSet(2.0);
    out->eqCells().at(7)->gain()->actionSet(-5.0);
    machine->applyDeviceValue(QStringLiteral("out/2/eq/8/freq_hide"), true);
    out->lowPass()->freq()->actionSet(8000.0);
    // Read back instead of assuming 8000, as the stored frequency may be rounded. Bypass must not
    // move the low pass at all, so the comparison further down has no added margin.
    const double lowPass = out->lowPass()->freq()->value();

    out->toggleBypass();
    QVERIFY(out->isBypassed());
    QCOMPARE(out->lowShelf()->gain()->value(), 0.0);
    QCOMPARE(out->highShelf()->gain()->value(), 0.0);
    QCOMPARE(out->eqCells().at(0)->gain()->value(), 0.0);
    // The hidden cell still has its -5, so the sum is close to 0.
    QVERIFY(std::abs(out->eqCells().at(7)->gain()->value() + 5.0) < 0.01);
    QCOMPARE(out->lowPass()->freq()->value(), lowPass);

    // The second call puts back the gains remembered by the first, so 4, -3 and 2 return.
    out->toggleBypass();
    QVERIFY(std::abs(out->lowShelf()->gain()->value() - 4.0) < 0.01);
    QVERIFY(std::abs(out->highShelf()->gain()->value() + 3.0) < 0.01);
    QVERIFY(std::abs(out->eqCells().at(0)->gain()->value() - 2.0) < 0.01);

    // Sets the gains to 0 for good, with no bypass involved, and again passes over the hidden
    // cell.
    out->resetEq();
    QCOMPARE(out->lowShelf()->gain()->value(), 0.0);
    QCOMPARE(out->eqCells().at(0)->gain()->value(), 0.0);
    QVERIFY(std::abs(out->eqCells().at(7)->gain()->value() + 5.0) < 0.01);
}

// Outputs kept across a model change take the new family's settings.
void TestChannels::modelChangeRebuildsFamilySettings()
{
    Machine *machine = makeMachine(QStringLiteral("Pelion"), false);
    Output *out = machine->outputList().at(0);
    QSignalSpy typeChanged(out, &Output::typeChanged);
    // Watches the limiter object that exists now. The signal reaches this spy only if the same
    // limiter is kept and just its threshold is replaced.
    QSignalSpy thresholdChanged(out->limiter(), &Limiter::vxThresholdVoltsChanged);
    // Becomes null by itself when the object is deleted, which makes the moment of deletion
    // visible below.
    QPointer<QObject> oldType = out->type();

    machine->actionSetModel(QStringLiteral("ArcoS"));
    QCOMPARE(typeChanged.count(), 1);
    QCOMPARE(thresholdChanged.count(), 1);
    QCOMPARE(out->type()->value(), QStringLiteral("analog"));
    QCOMPARE(out->amplifierGain()->value(), 32.0);
    out->limiter()->vxThresholdVolts()->actionSet(10.0);
    // The same threshold object on the output now works on the new family's slot, so 10 volts must
    // arrive there.
    QVERIFY(std::abs(machine->parameter(QStringLiteral("out/1/limiter/vx_threshold_volts"))->value().toDouble() - 10.0)
            < 0.1);
    // The old objects go once the views had a chance to let them go.
    QVERIFY(oldType);
    // Objects given to deleteLater() wait for an event loop, which does not run inside a test
    // function. Sending the deferred deletes by hand, for all receivers, carries out the deletion
    // now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!oldType);
    // The parameter of the old family goes together with the object that used it, so looking it up
    // gives null.
    QVERIFY(!machine->parameter(QStringLiteral("out/1/output_type")));
    QVERIFY(machine->parameter(QStringLiteral("out/1/limiter/vx_threshold_volts")));

    machine->actionSetModel(QStringLiteral("PelionF"));
    // Needed again before the lookups below, so that they see the parameters of the new family and
    // not leftovers waiting for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(typeChanged.count(), 2);
    QCOMPARE(out->type()->enumeration(), (QStringList{"Analog", "AES"}));
    // The slots that vanished with ArcoS are back after the second change of family.
    QVERIFY(machine->parameter(QStringLiteral("out/1/output_type")));
    QVERIFY(machine->parameter(QStringLiteral("out/1/amplifier_gain")));
    out->limiter()->vxThresholdVolts()->actionSet(0.775);
    QVERIFY(machine->parameter(QStringLiteral("out/1/limiter/vx_threshold")));
    // Read through the limiter, in volts, with a margin for what is lost on the way through the
    // vx_threshold slot.
    QVERIFY(std::abs(out->limiter()->vxThresholdVolts()->value() - 0.775) < 0.05);

    // Within one family nothing is rebuilt.
    machine->actionSetModel(QStringLiteral("Pelion"));
    // PelionF and Pelion belong together, so the count stays at the two changes of family made
    // above.
    QCOMPARE(typeChanged.count(), 2);
}

QTEST_GUILESS_MAIN(TestChannels)
#include "tst_channels.moc"
