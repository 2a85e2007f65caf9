#include <QtTest>

#include "input.h"
#include "machine.h"
#include "machinetesthost.h"
#include "output.h"
#include "parameter.h"
#include "presetinfo.h"
#include "slotmap.h"

// Loudspeaker presets applied to outputs, the outputs metadata and the
// stereo-linked modules, on machines without a device (the values land
// locally) and on a connected machine whose traffic the host keeps.
class TstPresetApply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ComMessage::registerMetaType(); }

    void canApply_data();
    void canApply();
    void twoOutputVariantAtOutput3();
    void connectedApplySendsVariantInOrder_data();
    void connectedApplySendsVariantInOrder();
    void refusedInputsSendNothing_data();
    void refusedInputsSendNothing();
    void stereoLinkFollowsModuleA();
    void stereoLinkAdjustOffWritesNothing();
    void stereoLinkCopyChecksPartnerModule();
    void syncIdsNeverCollideBetweenModules();
    void narrowerPlacementReleasesLeftovers();
    void twoApplicationsBeforeEchoKeepBoth();
    void linkParametersOnVirtualMachine();
    void subscriptionsRenewedWithLinkOn();
};

namespace {

const QString kOnePreset = QStringLiteral("V12");
const QString kOneVariant = QStringLiteral("FULL RANGE");
const QString kTwoVariant = QStringLiteral("BI-AMP");
constexpr int kTwoIndex = 3;
const QString kFourPreset = QStringLiteral("VLA12");
const QString kFourVariant = QStringLiteral("3-WAY");

QVariant paramValue(const Machine &m, const QString &name)
{
    const Parameter *p = m.parameter(name);
    return p ? p->value() : QVariant();
}

OutputsMetadata outputsMetadata(const Machine &m)
{
    return paramValue(m, QStringLiteral("outputs_metadata")).value<OutputsMetadata>();
}

QVariant roundTrip(const QString &model, const QString &name, const QVariant &value)
{
    const SlotDef &def = SlotMap::slotMapForModel(model).slotByName(name);
    return def.decode(def.encode(value));
}

int variantId(const MachineTestHost &host, const QString &preset, const QString &variant)
{
    const PresetInfo *info = host.presetLibrary().presetByName(preset);
    return info ? info->variantIds().value(info->variantNames().indexOf(variant)) : -1;
}

QStringList repeated(int n, const QString &text)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(text);
    return list;
}

void route(Machine &m, const QStringList &routings)
{
    for (int i = 0; i < routings.size(); ++i)
        m.outputList().at(i)->routing()->actionSet(routings.at(i));
}

// A network machine that took its device's connection: writes go to host.sent.
void connectMachine(Machine &m, MachineTestHost &host)
{
    host.orphans.insert(m.handle());
    m.handleComMessage(ComMessage(quint16(m.handle()), ComMessage::Connected, QString()));
    m.handleComMessage(ComMessage(
        quint16(m.handle()), ComMessage::Write, QStringLiteral("device_handle"), QByteArray("\x00\x64", 2)));
    host.sent.clear();
}

QList<ComMessage> writes(const MachineTestHost &host)
{
    QList<ComMessage> list;
    for (const ComMessage &msg : host.sent) {
        if (msg.type == ComMessage::Write)
            list.append(msg);
    }
    return list;
}

// The device's echo of everything sent so far, in order.
void echo(Machine &m, MachineTestHost &host)
{
    const QList<ComMessage> sent = writes(host);
    host.sent.clear();
    for (const ComMessage &msg : sent)
        m.handleComMessage(msg);
}

} // namespace

void TstPresetApply::canApply_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("routings"); // empty: the model's default routing
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("expected");

    const QStringList allA = repeated(8, QStringLiteral("DSP A"));
    const QStringList splitPair = { "DSP A", "DSP A", "DSP B", "DSP C", "DSP C", "DSP C", "DSP D", "DSP D" };
    const QStringList unrouted = repeated(8, QStringLiteral("None"));
    const QStringList ampPair = { "DSP A", "DSP A", "DSP C", "DSP D" };

    // One output: anywhere there is an output.
    QTest::newRow("1 out at 4") << "Pelion" << QStringList() << 3 << kOnePreset << 0 << true;
    QTest::newRow("1 out at 8") << "Pelion" << QStringList() << 7 << kOnePreset << 0 << true;
    QTest::newRow("1 out past the end") << "Pelion" << QStringList() << 8 << kOnePreset << 0 << false;
    QTest::newRow("1 out amplifier at 4") << "ArcoS" << QStringList() << 3 << kOnePreset << 0 << true;
    QTest::newRow("1 out amplifier past 4") << "ArcoS" << QStringList() << 4 << kOnePreset << 0 << false;
    // Two outputs: an odd output number, both outputs in one module.
    QTest::newRow("2 out at 3") << "Pelion" << QStringList() << 2 << kOnePreset << kTwoIndex << true;
    QTest::newRow("2 out at 4 (even number)") << "Pelion" << allA << 3 << kOnePreset << kTwoIndex << false;
    QTest::newRow("2 out at 3, 3 and 4 apart")
        << "Pelion" << splitPair << 2 << kOnePreset << kTwoIndex << false;
    QTest::newRow("2 out at 7") << "Pelion" << QStringList() << 6 << kOnePreset << kTwoIndex << true;
    QTest::newRow("2 out unrouted pair") << "Pelion" << unrouted << 0 << kOnePreset << kTwoIndex << true;
    QTest::newRow("2 out amplifier, own modules")
        << "ArcoS" << QStringList() << 0 << kOnePreset << kTwoIndex << false;
    QTest::newRow("2 out amplifier, shared module")
        << "ArcoS" << ampPair << 0 << kOnePreset << kTwoIndex << true;
    QTest::newRow("2 out amplifier at 3, 3 and 4 apart")
        << "ArcoS" << ampPair << 2 << kOnePreset << kTwoIndex << false;
    // Four outputs: one module for all four.
    QTest::newRow("4 out at 1, default modules")
        << "Pelion" << QStringList() << 0 << kFourPreset << 0 << false;
    QTest::newRow("4 out at 1, one module") << "Pelion" << allA << 0 << kFourPreset << 0 << true;
    QTest::newRow("4 out at 5, one module") << "Pelion" << allA << 4 << kFourPreset << 0 << true;
    QTest::newRow("4 out at 7, too few outputs") << "Pelion" << allA << 6 << kFourPreset << 0 << false;
    QTest::newRow("4 out at 5, 5 to 7 only") << "Pelion" << splitPair << 3 << kFourPreset << 0 << false;
    QTest::newRow("4 out amplifier, one module")
        << "ArcoL" << repeated(4, QStringLiteral("DSP B")) << 0 << kFourPreset << 0 << true;
    // What the views may pass that does not exist.
    QTest::newRow("unknown preset") << "Pelion" << QStringList() << 0 << "NO SUCH" << 0 << false;
    QTest::newRow("variant index below") << "Pelion" << QStringList() << 0 << kOnePreset << -1 << false;
    QTest::newRow("variant index past") << "Pelion" << QStringList() << 0 << kOnePreset << 99 << false;
    QTest::newRow("channel below") << "Pelion" << QStringList() << -1 << kOnePreset << 0 << false;
}

void TstPresetApply::canApply()
{
    QFETCH(QString, model);
    QFETCH(QStringList, routings);
    QFETCH(int, channel);
    QFETCH(QString, preset);
    QFETCH(int, variant);
    QFETCH(bool, expected);
    MachineTestHost host;
    Machine m(&host, 70000, model);
    route(m, routings);
    if (preset == kOnePreset && variant == kTwoIndex)
        QCOMPARE(host.presetLibrary().presetByName(preset)->variantNames().value(variant), kTwoVariant);
    QCOMPARE(m.canApplyPresetStartingAtChannel(channel, preset, variant), expected);
}

// Offline the values land at once: outputs 3 and 4 carry the variant, the
// outputs metadata names it with sync id 2, input 2 loses its preset.
void TstPresetApply::twoOutputVariantAtOutput3()
{
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    m.applyDeviceValue(QStringLiteral("in/2/preset_number"), 7);
    m.applyDeviceValue(QStringLiteral("in/2/preset_name"), QStringLiteral("HOUSE"));

    m.actionApplyPresetStartingAtChannel(2, kOnePreset, kTwoVariant);

    const QList<QVariantMap> data = host.presetLibrary().presetByName(kOnePreset)->outputsData(kTwoVariant);
    QCOMPARE(data.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString prefix = QStringLiteral("out/%1/").arg(3 + i);
        for (auto it = data.at(i).cbegin(); it != data.at(i).cend(); ++it) {
            const QString slot = prefix + it.key();
            if (!m.parameter(slot) || it.key().endsWith(QLatin1String("meter")))
                continue;
            QVERIFY2(paramValue(m, slot) == roundTrip("Pelion", slot, it.value()), qPrintable(slot));
        }
        QCOMPARE(m.outputList().at(2 + i)->modulePresetNumber(), 0);
    }
    QCOMPARE(paramValue(m, "out/3/name").toString(), QStringLiteral("LO"));
    QCOMPARE(paramValue(m, "out/4/name").toString(), QStringLiteral("HI"));

    const int id = variantId(host, kOnePreset, kTwoVariant);
    QCOMPARE(outputsMetadata(m).presetIds, (QList<int> { 1, 1, id, id, 1, 1, 1, 1 }));
    QCOMPARE(outputsMetadata(m).syncIds, (QList<int> { 0, 0, 2, 2, 0, 0, 0, 0 }));
    QCOMPARE(m.outputList().at(3)->syncId(), 2);
    QCOMPARE(m.outputList().at(3)->variantName()->value(), kTwoVariant);
    QCOMPARE(paramValue(m, "in/2/preset_number").toInt(), 0);
    QCOMPARE(paramValue(m, "in/2/preset_name").toString(), QString());

    // A one-output variant is applied alone: its edits stay on it.
    m.actionApplyPresetStartingAtChannel(0, kOnePreset, kOneVariant);
    QCOMPARE(outputsMetadata(m).syncIds.at(0), 0);
    m.outputList().at(0)->gain()->actionSet(-6.0);
    QCOMPARE(paramValue(m, "out/1/gain").toDouble(), -6.0);
    QVERIFY(paramValue(m, "out/2/gain").toDouble() != -6.0);
}

void TstPresetApply::connectedApplySendsVariantInOrder_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("variant");
    QTest::newRow("processor, two outputs at 3") << "Pelion" << 2 << kTwoVariant;
    QTest::newRow("amplifier, one output at 2") << "ArcoS" << 1 << kOneVariant;
}

// What a connected machine sends: per output the module preset number and
// component number, then every setting the model has a slot for; then the
// outputs metadata and the input preset of the module.
void TstPresetApply::connectedApplySendsVariantInOrder()
{
    QFETCH(QString, model);
    QFETCH(int, channel);
    QFETCH(QString, variant);
    MachineTestHost host;
    Machine m(&host, 100, model);
    connectMachine(m, host);

    m.actionApplyPresetStartingAtChannel(channel, kOnePreset, variant);
    const QList<ComMessage> sent = writes(host);
    QCOMPARE(sent.size(), host.sent.size());
    const QList<QVariantMap> data = host.presetLibrary().presetByName(kOnePreset)->outputsData(variant);
    const SlotMap &map = SlotMap::slotMapForModel(model);

    int at = 0;
    for (int i = 0; i < data.size(); ++i) {
        const QString prefix = QStringLiteral("out/%1/").arg(channel + 1 + i);
        QCOMPARE(sent.at(at).name, prefix + "module_preset_number");
        QCOMPARE(sent.at(at++).value.toInt(), 0);
        QCOMPARE(sent.at(at).name, prefix + "composite_component_number");
        QCOMPARE(sent.at(at++).value.toDouble(), (i + 1) * 0.1);
        for (auto it = data.at(i).cbegin(); it != data.at(i).cend(); ++it) {
            if (!map.slotByName(prefix + it.key()).isValid())
                continue;
            QCOMPARE(sent.at(at).name, prefix + it.key());
            if (it.key() == QLatin1String("out_gain_oem") && model == QLatin1String("ArcoS"))
                QCOMPARE(int(sent.at(at).value.type()), int(QVariant::Double));
            QCOMPARE(sent.at(at++).value, it.value());
        }
    }
    QCOMPARE(sent.at(at).name, QStringLiteral("outputs_metadata"));
    const OutputsMetadata md = sent.at(at++).value.value<OutputsMetadata>();
    QCOMPARE(md.presetIds.at(channel), variantId(host, kOnePreset, variant));
    QCOMPARE(md.syncIds.at(channel), data.size() == 1 ? 0 : channel / 2 + 1);
    const int input = m.isProcessor() ? channel / 2 + 1 : channel + 1;
    QCOMPARE(sent.at(at).name, QStringLiteral("in/%1/preset_number").arg(input));
    QCOMPARE(sent.at(at++).value.toInt(), 0);
    QCOMPARE(sent.at(at).name, QStringLiteral("in/%1/preset_name").arg(input));
    QCOMPARE(sent.at(at++).value.toString(), QString());
    QCOMPARE(at, sent.size());
}

void TstPresetApply::refusedInputsSendNothing_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("critical");
    QTest::newRow("unknown preset") << 0 << "NO SUCH"
                                    << "MONO" << true;
    QTest::newRow("unknown variant") << 0 << kOnePreset << "NO SUCH" << true;
    QTest::newRow("channel below") << -1 << kOnePreset << kOneVariant << true;
    QTest::newRow("channel past the end") << 8 << kOnePreset << kOneVariant << true;
    // Refused by the layout: the views tell the user themselves.
    QTest::newRow("two outputs at 4") << 3 << kOnePreset << kTwoVariant << false;
}

void TstPresetApply::refusedInputsSendNothing()
{
    QFETCH(int, channel);
    QFETCH(QString, preset);
    QFETCH(QString, variant);
    QFETCH(bool, critical);
    MachineTestHost host;
    Machine m(&host, 100, QStringLiteral("Pelion"));
    connectMachine(m, host);
    if (critical)
        QTest::ignoreMessage(QtCriticalMsg, "can't load preset on this channel");
    m.actionApplyPresetStartingAtChannel(channel, preset, variant);
    QVERIFY(host.sent.isEmpty());
    m.actionApplyPresetToStereoLinkChannels(channel < 0 || channel > 7 ? 0 : channel, preset, variant);
    QVERIFY(host.sent.isEmpty());
}

// With the A/B link on, applying to module A makes module B describe the
// same presets as soon as the new outputs metadata is in (offline: at once,
// the adjustment's own write coming straight back).
void TstPresetApply::stereoLinkFollowsModuleA()
{
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    m.stereoLinkAb()->actionSet(QStringLiteral("true"));
    m.applyDeviceValue(QStringLiteral("in/1/preset_name"), QStringLiteral("MAIN"));
    m.applyDeviceValue(QStringLiteral("in/1/preset_number"), 4);

    m.actionApplyPresetStartingAtChannel(0, kOnePreset, kTwoVariant);

    const int id = variantId(host, kOnePreset, kTwoVariant);
    QCOMPARE(outputsMetadata(m).presetIds, (QList<int> { id, id, id, id, 1, 1, 1, 1 }));
    // 0 / 2 + 1 + 1 and 1 / 2 + 1 + 1: the id applying at output 3 gives.
    QCOMPARE(outputsMetadata(m).syncIds, (QList<int> { 1, 1, 2, 2, 0, 0, 0, 0 }));
    QCOMPARE(paramValue(m, "out/3/name").toString(), QStringLiteral("LO"));
    QCOMPARE(paramValue(m, "out/4/name").toString(), QStringLiteral("HI"));
    // Input 1's preset was cleared by the application; input 2 copies it.
    QCOMPARE(paramValue(m, "in/2/preset_number").toInt(), 0);
    QCOMPARE(paramValue(m, "in/2/preset_name").toString(), QString());
    // The virtual machine copies module A's settings onto module B.
    QCOMPARE(paramValue(m, "out/4/low_pass/freq"), paramValue(m, "out/2/low_pass/freq"));

    // The C/D pair is independent and its link is off.
    m.actionApplyPresetStartingAtChannel(4, kOnePreset, kTwoVariant);
    QCOMPARE(outputsMetadata(m).presetIds.mid(4), (QList<int> { id, id, 1, 1 }));
    QCOMPARE(outputsMetadata(m).syncIds.mid(4), (QList<int> { 3, 3, 0, 0 }));
}

void TstPresetApply::stereoLinkAdjustOffWritesNothing()
{
    MachineTestHost host;
    Machine m(&host, 100, QStringLiteral("Pelion"));
    connectMachine(m, host);
    m.actionAdjustPresetIdOnStereoLink(QStringLiteral("false"), QStringLiteral("A"), QStringLiteral("B"));
    m.actionAdjustPresetIdOnStereoLink(QStringLiteral("true"), QStringLiteral("E"), QStringLiteral("F"));
    QVERIFY(host.sent.isEmpty());
}

// The copy to the partner module checks the modules as they are routed now.
void TstPresetApply::stereoLinkCopyChecksPartnerModule()
{
    MachineTestHost host;
    Machine m(&host, 100, QStringLiteral("Pelion"));
    connectMachine(m, host);
    // Link on, then module B shrinks to one output.
    m.handleComMessage(
        ComMessage(100, ComMessage::Write, QStringLiteral("stereo_link_ab"), QStringLiteral("true")));
    m.handleComMessage(
        ComMessage(100, ComMessage::Write, QStringLiteral("out/4/source"), QStringLiteral("DSP C")));
    host.sent.clear();
    m.actionApplyPresetToStereoLinkChannels(1, kOnePreset, kOneVariant);
    QVERIFY(host.sent.isEmpty());

    m.actionApplyPresetToStereoLinkChannels(0, kOnePreset, kOneVariant);
    QVERIFY(!host.sent.isEmpty());
    QCOMPARE(writes(host).first().name, QStringLiteral("out/3/module_preset_number"));
}

// Module A = outputs 1-4 with two two-output variants, module B = 5-8,
// linked: B's placements get ids of their own, so an edit of output 3
// reaches output 4 and never output 5.
void TstPresetApply::syncIdsNeverCollideBetweenModules()
{
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    route(m, { "DSP A", "DSP A", "DSP A", "DSP A", "DSP B", "DSP B", "DSP B", "DSP B" });
    m.stereoLinkAb()->actionSet(QStringLiteral("true"));

    m.actionApplyPresetStartingAtChannel(0, kOnePreset, kTwoVariant);
    m.actionApplyPresetStartingAtChannel(2, kOnePreset, kTwoVariant);

    const QList<int> sync = outputsMetadata(m).syncIds;
    QCOMPARE(sync, (QList<int> { 1, 1, 2, 2, 3, 3, 4, 4 }));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(m.outputList().at(i)->syncId(), sync.at(i));

    const double before = paramValue(m, "out/5/gain").toDouble();
    m.outputList().at(2)->gain()->actionSet(-9.0);
    QCOMPARE(paramValue(m, "out/3/gain").toDouble(), -9.0);
    QCOMPARE(paramValue(m, "out/4/gain").toDouble(), -9.0);
    QCOMPARE(paramValue(m, "out/5/gain").toDouble(), before);
    QCOMPARE(paramValue(m, "out/2/gain").toDouble(), before);
}

// A two-output variant put over the first half of a four-output one: the
// other half no longer follows the outputs just applied.
void TstPresetApply::narrowerPlacementReleasesLeftovers()
{
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    route(m, repeated(8, QStringLiteral("DSP A")));
    m.actionApplyPresetStartingAtChannel(0, kFourPreset, kFourVariant);
    QCOMPARE(outputsMetadata(m).syncIds, (QList<int> { 1, 1, 1, 1, 0, 0, 0, 0 }));
    m.actionApplyPresetStartingAtChannel(0, kOnePreset, kTwoVariant);
    QCOMPARE(outputsMetadata(m).syncIds, (QList<int> { 1, 1, 0, 0, 0, 0, 0, 0 }));
}

// Connected: the second application goes out before the device echoed the
// first, and its outputs metadata still holds the first one's ids.
void TstPresetApply::twoApplicationsBeforeEchoKeepBoth()
{
    MachineTestHost host;
    Machine m(&host, 100, QStringLiteral("Pelion"));
    connectMachine(m, host);
    const int id = variantId(host, kOnePreset, kTwoVariant);

    m.actionApplyPresetStartingAtChannel(0, kOnePreset, kTwoVariant);
    m.actionApplyPresetStartingAtChannel(4, kOnePreset, kTwoVariant);
    OutputsMetadata last;
    for (const ComMessage &msg : writes(host)) {
        if (msg.name == QLatin1String("outputs_metadata"))
            last = msg.value.value<OutputsMetadata>();
    }
    QCOMPARE(last.presetIds, (QList<int> { id, id, 1, 1, id, id, 1, 1 }));
    QCOMPARE(last.syncIds, (QList<int> { 1, 1, 0, 0, 3, 3, 0, 0 }));

    echo(m, host);
    QCOMPARE(outputsMetadata(m), last);

    // A value of the device's own (another controller) is what the next edit builds on.
    OutputsMetadata other;
    other.presetIds[7] = 0;
    m.handleComMessage(
        ComMessage(100, ComMessage::Write, QStringLiteral("outputs_metadata"), QVariant::fromValue(other)));
    m.actionApplyPresetStartingAtChannel(2, kOnePreset, kOneVariant);
    const QList<ComMessage> sent = writes(host);
    OutputsMetadata next;
    for (const ComMessage &msg : sent) {
        if (msg.name == QLatin1String("outputs_metadata"))
            next = msg.value.value<OutputsMetadata>();
    }
    const int single = variantId(host, kOnePreset, kOneVariant);
    QCOMPARE(next.presetIds, (QList<int> { 1, 1, single, 1, 1, 1, 1, 0 }));
}

// On a virtual machine the application makes module B follow module A.
void TstPresetApply::linkParametersOnVirtualMachine()
{
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    m.stereoLinkAb()->actionSet(QStringLiteral("true"));
    QVERIFY(m.isABCompatible());
    Input *in1 = m.inputList().at(0);
    Output *out2 = m.outputList().at(1);
    in1->gain()->actionSet(-4.0);
    in1->eqCells().at(2)->gain()->actionSet(3.0);
    out2->delay()->actionSet(1.5);
    out2->limiter()->vxThresholdVolts()->actionSet(40.0);
    out2->eqCells().at(7)->freqHide()->actionSet(true);
    m.outputList().at(3)->amplifierGain()->actionSet(26.0);

    m.actionLinkParametersforVirtualMachine();

    QCOMPARE(paramValue(m, "in/2/gain"), paramValue(m, "in/1/gain"));
    QCOMPARE(paramValue(m, "in/2/eq/3/gain"), paramValue(m, "in/1/eq/3/gain"));
    QCOMPARE(paramValue(m, "out/4/delay"), paramValue(m, "out/2/delay"));
    QCOMPARE(paramValue(m, "out/4/eq/8/freq_hide").toBool(), true);
    // The threshold in volts follows; in dB it differs by the amplifier gains.
    QVERIFY(qAbs(m.outputList().at(3)->limiter()->vxThresholdVolts()->value()
                - out2->limiter()->vxThresholdVolts()->value())
        < 0.5);
    QVERIFY(paramValue(m, "out/4/limiter/vx_threshold") != paramValue(m, "out/2/limiter/vx_threshold"));
    // C/D is not linked: output 6 keeps its own values.
    QVERIFY(paramValue(m, "in/4/gain").toDouble() != -4.0);
}

// Renewing the subscriptions of the current virtual machine with a link on
// brings the linked module in line.
void TstPresetApply::subscriptionsRenewedWithLinkOn()
{
    MachineTestHost host;
    Machine m(&host, 70000, QStringLiteral("Pelion"));
    host.current = &m;
    m.stereoLinkCd()->actionSet(QStringLiteral("true"));
    QVERIFY(m.isCDCompatible());
    m.inputList().at(2)->gain()->actionSet(-2.5);
    m.outputList().at(4)->gain()->actionSet(-1.5);
    m.updateSubscriptions(true, QStringList());
    QCOMPARE(paramValue(m, "in/4/gain"), paramValue(m, "in/3/gain"));
    QCOMPARE(paramValue(m, "out/7/gain"), paramValue(m, "out/5/gain"));
    QVERIFY(paramValue(m, "in/2/gain").toDouble() != -2.5);
}

QTEST_MAIN(TstPresetApply)
#include "tst_presetapply.moc"
