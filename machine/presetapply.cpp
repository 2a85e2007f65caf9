// Loudspeaker presets on a machine's outputs: applying a catalogue variant,
// the outputs metadata that remembers which variant each output carries and
// which outputs were applied together, and the stereo-linked modules.

#include "machine.h"

#include <QDebug>

#include "input.h"
#include "limiter.h"
#include "machinehost.h"
#include "machineparameter.h"
#include "output.h"
#include "parametric.h"
#include "presetinfo.h"
#include "presetlibrary.h"
#include "selectmachineparameter.h"
#include "slotmap.h"

namespace {

constexpr int MaxPendingOutputsMetadataWrites = 32;
const QString kTrue = QStringLiteral("true");

// The processing modules in the order of the inputs that feed them.
const QStringList &moduleNames()
{
    static const QStringList names { QStringLiteral("DSP A"), QStringLiteral("DSP B"),
        QStringLiteral("DSP C"), QStringLiteral("DSP D") };
    return names;
}

QString outSlot(int index, const QString &relative)
{
    return QStringLiteral("out/%1/").arg(index + 1) + relative;
}

QString inSlot(int number, const QString &relative)
{
    return QStringLiteral("in/%1/").arg(number) + relative;
}

// The id shared by the outputs of one multi-output placement: the one that
// applying a variant at the placement's first output gives. Every placement
// starts on its own output, so two placements never share an id.
int placementSyncId(int firstIndex)
{
    return firstIndex / 2 + 1;
}

// What the linked input copies from its partner, in this order.
const QStringList &linkedInputSlots()
{
    static const QStringList names {
        QStringLiteral("gain"),
        QStringLiteral("polarity"),
        QStringLiteral("delay"),
        QStringLiteral("high_pass/freq"),
        QStringLiteral("high_pass/type"),
        QStringLiteral("low_shelf/1/freq"),
        QStringLiteral("low_shelf/1/slope"),
        QStringLiteral("low_shelf/1/gain"),
        QStringLiteral("low_shelf/2/freq"),
        QStringLiteral("low_shelf/2/slope"),
        QStringLiteral("low_shelf/2/gain"),
        QStringLiteral("fir_high_shelf/freq"),
        QStringLiteral("fir_high_shelf/gain"),
        QStringLiteral("fir_high_shelf/enable"),
        QStringLiteral("preset_number"),
        QStringLiteral("preset_name"),
    };
    return names;
}

// What a linked output copies from its partner before the limiter threshold.
const QStringList &linkedOutputSlots()
{
    static const QStringList names {
        QStringLiteral("gain"),
        QStringLiteral("delay"),
        QStringLiteral("polarity"),
        QStringLiteral("high_pass/freq"),
        QStringLiteral("high_pass/freq_hide"),
        QStringLiteral("high_pass/type"),
        QStringLiteral("high_pass/type_hide"),
        QStringLiteral("low_pass/freq"),
        QStringLiteral("low_pass/freq_hide"),
        QStringLiteral("low_pass/type"),
        QStringLiteral("low_pass/type_hide"),
        QStringLiteral("low_shelf/freq"),
        QStringLiteral("low_shelf/freq_hide"),
        QStringLiteral("low_shelf/slope"),
        QStringLiteral("low_shelf/gain"),
        QStringLiteral("high_shelf/freq"),
        QStringLiteral("high_shelf/freq_hide"),
        QStringLiteral("high_shelf/slope"),
        QStringLiteral("high_shelf/gain"),
    };
    return names;
}

// ... and after it.
const QStringList &linkedOutputLimiterSlots()
{
    static const QStringList names {
        QStringLiteral("limiter/vx_threshold_hide"),
        QStringLiteral("limiter/tmax_attack"),
        QStringLiteral("limiter/tmax_threshold"),
        QStringLiteral("limiter/xmax_threshold"),
        QStringLiteral("limiter/xmax_freq"),
        QStringLiteral("limiter/xmax_min_freq"),
        QStringLiteral("out_gain_oem"),
        QStringLiteral("delay_oem"),
        QStringLiteral("module_preset_number"),
    };
    return names;
}

void copyCell(const Parametric *from, Parametric *to, bool withFreqHide)
{
    to->freq()->actionSet(from->freq()->value());
    if (withFreqHide)
        to->freqHide()->actionSet(from->freqHide()->value());
    to->gain()->actionSet(from->gain()->value());
    to->width()->actionSet(from->width()->value());
    to->enabled()->actionSet(from->enabled()->value());
}

} // namespace

// --- Outputs metadata -----------------------------------------------------------

OutputsMetadata Machine::outputsMetadataBase() const
{
    return m_outputsMetadataWrites.isEmpty() ? m_outputsMetadata->get() : m_outputsMetadataWrites.last();
}

void Machine::writeOutputsMetadata(const OutputsMetadata &md)
{
    // Recorded first: offline, the write comes back before it returns. Writes
    // that never come back (an unchanged value) must not pile up.
    m_outputsMetadataWrites.append(md);
    while (m_outputsMetadataWrites.size() > MaxPendingOutputsMetadataWrites)
        m_outputsMetadataWrites.removeFirst();
    m_outputsMetadata->write(md);
}

void Machine::onOutputsMetadataReceived()
{
    const int confirmed = m_outputsMetadataWrites.indexOf(m_outputsMetadata->get());
    if (confirmed >= 0)
        m_outputsMetadataWrites.erase(
            m_outputsMetadataWrites.begin(), m_outputsMetadataWrites.begin() + confirmed + 1);
    else
        // A value of the device's own (a refresh, another controller): build on it.
        m_outputsMetadataWrites.clear();
}

void Machine::runPendingStereoLinkAdjustments()
{
    // Each flag goes down before its adjustment: offline the adjustment's own
    // write comes straight back here.
    if (m_pendingStereoLinkAdjustAb) {
        m_pendingStereoLinkAdjustAb = false;
        if (m_stereoLinkAb->value() == kTrue)
            actionAdjustPresetIdOnStereoLink(kTrue, QStringLiteral("A"), QStringLiteral("B"));
    }
    if (m_pendingStereoLinkAdjustCd) {
        m_pendingStereoLinkAdjustCd = false;
        if (m_stereoLinkCd->value() == kTrue)
            actionAdjustPresetIdOnStereoLink(kTrue, QStringLiteral("C"), QStringLiteral("D"));
    }
}

// --- Applying a preset ------------------------------------------------------------

bool Machine::canApplyPresetStartingAtChannel(int channelIndex, const QString &presetName, int variantId)
{
    const PresetInfo *preset = m_system ? m_system->presetLibrary().presetByName(presetName) : nullptr;
    if (!preset || variantId < 0 || variantId >= preset->variantOutCounts().size())
        return false;
    const int n = preset->variantOutCounts().at(variantId);
    if (n < 1 || channelIndex < 0 || m_outputs.size() < channelIndex + n)
        return false;
    // A multi-output variant starts on output 1, 3, 5 or 7.
    if (n > 1 && channelIndex % 2 != 0)
        return false;
    const QString routing = m_outputs.at(channelIndex)->routing()->value();
    for (int l = channelIndex + 1; l < channelIndex + n; ++l) {
        if (m_outputs.at(l)->routing()->value() != routing)
            return false;
    }
    return true;
}

void Machine::actionApplyPresetStartingAtChannel(
    int channelIndex, const QString &presetName, const QString &variantName)
{
    qInfo() << "Applying Preset" << presetName << variantName << "starting at channel" << channelIndex + 1;
    const EditScope step(m_system ? m_system->editRecorder() : nullptr,
                         QStringLiteral("Preset %1 on output %2").arg(presetName).arg(channelIndex + 1));
    const PresetInfo *preset = m_system ? m_system->presetLibrary().presetByName(presetName) : nullptr;
    const int v = preset ? preset->variantNames().lastIndexOf(variantName) : -1;
    // The views pass what the user chose: a name or a channel that is not
    // there must change nothing on the device.
    if (!preset || v < 0 || channelIndex < 0 || channelIndex >= m_outputs.size()) {
        qCritical() << "can't load preset on this channel";
        return;
    }
    if (!canApplyPresetStartingAtChannel(channelIndex, presetName, v))
        return;

    const QString routing = m_outputs.at(channelIndex)->routing()->value();
    if (routing == QLatin1String("DSP A"))
        m_pendingStereoLinkAdjustAb = true;
    else if (routing == QLatin1String("DSP C"))
        m_pendingStereoLinkAdjustCd = true;

    const QList<QVariantMap> outputsList = preset->outputsData(variantName);
    OutputsMetadata md = outputsMetadataBase();
    const int syncId = outputsList.size() == 1 ? 0 : placementSyncId(channelIndex);
    const int presetId = preset->variantIds().at(v);
    const bool amplifier = !isProcessor();
    const SlotMap &map = SlotMap::slotMapForModel(modelName());

    for (int i = 0; i < outputsList.size(); ++i) {
        const int l = channelIndex + i;
        writeParameter(outSlot(l, QStringLiteral("module_preset_number")), 0);
        writeParameter(outSlot(l, QStringLiteral("composite_component_number")), (i + 1) * 0.1);
        const QVariantMap &settings = outputsList.at(i);
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            const QString slot = outSlot(l, it.key());
            // The catalogue describes both families: settings the model has
            // no slot for (the other family's limiter form) stay home.
            if (!map.slotByName(slot).isValid())
                continue;
            if (amplifier && it.key() == QLatin1String("out_gain_oem"))
                writeParameter(slot, it.value().toDouble());
            else
                writeParameter(slot, it.value());
        }
        md.presetIds[l] = presetId;
        md.syncIds[l] = syncId;
    }
    // An output left over from an earlier, wider placement under the same id
    // would otherwise keep following the outputs just applied.
    for (int l = 0; l < md.syncIds.size(); ++l) {
        if ((l < channelIndex || l >= channelIndex + outputsList.size()) && syncId != 0
            && md.syncIds[l] == syncId)
            md.syncIds[l] = 0;
    }
    writeOutputsMetadata(md);

    const int module = moduleNames().indexOf(routing);
    if (module >= 0) {
        writeParameter(inSlot(module + 1, QStringLiteral("preset_number")), 0);
        writeParameter(inSlot(module + 1, QStringLiteral("preset_name")), QString());
    }

    if (m_connectionStatus == Virtual
        && (m_stereoLinkAb->value() == kTrue || m_stereoLinkCd->value() == kTrue))
        actionLinkParametersforVirtualMachine();
}

void Machine::actionApplyPresetToStereoLinkChannels(
    int channelIndex, const QString &presetName, const QString &variantName)
{
    const EditScope step(m_system ? m_system->editRecorder() : nullptr,
                         QStringLiteral("Preset %1 on output %2").arg(presetName).arg(channelIndex + 1));
    if (channelIndex < 0 || channelIndex >= m_outputs.size()) {
        qCritical() << "can't load preset on this channel";
        return;
    }
    const QString routing = m_outputs.at(channelIndex)->routing()->value();
    QString partner;
    if (routing == QLatin1String("DSP A") && m_stereoLinkAb->value() == kTrue)
        partner = QStringLiteral("DSP B");
    else if (routing == QLatin1String("DSP C") && m_stereoLinkCd->value() == kTrue)
        partner = QStringLiteral("DSP D");
    else
        return;
    // Checked against the modules as they are now, not a compatibility flag
    // computed before the last routing change.
    const int k = moduleIndexList(routing).indexOf(channelIndex);
    const QList<int> targets = moduleIndexList(partner);
    if (k < 0 || k >= targets.size())
        return;
    actionApplyPresetStartingAtChannel(targets.at(k), presetName, variantName);
}

void Machine::actionAdjustPresetIdOnStereoLink(const QString &stereoLink, const QString &x, const QString &y)
{
    const QList<int> from = moduleIndexList(QStringLiteral("DSP ") + x);
    const QList<int> to = moduleIndexList(QStringLiteral("DSP ") + y);
    if (stereoLink != kTrue)
        return;

    bool compatible = false;
    int fromInput = 0;
    if (x == QLatin1String("A")) {
        compatible = isABCompatible();
        fromInput = 1;
    } else if (x == QLatin1String("C")) {
        compatible = isCDCompatible();
        fromInput = 3;
    }
    if (fromInput > 0) {
        for (const QString &field : { QStringLiteral("preset_number"), QStringLiteral("preset_name") }) {
            if (const Parameter *p = parameter(inSlot(fromInput, field)))
                writeParameter(inSlot(fromInput + 1, field), p->value());
        }
    }
    if (!compatible || from.size() != to.size())
        return;

    // The module's presets as last written: a preset applied a moment ago
    // counts even before the device has echoed it.
    OutputsMetadata md = outputsMetadataBase();
    const OutputsMetadata source = md;
    for (int i = 0; i < from.size(); ++i) {
        const int xi = from.at(i);
        const int yi = to.at(i);
        const int sx = source.syncIds.value(xi);
        md.presetIds[yi] = source.presetIds.value(xi);
        if (sx != 0) {
            // The copy of a placement takes the id of its own first output.
            int first = 0;
            while (source.syncIds.value(from.at(first)) != sx)
                ++first;
            md.syncIds[yi] = placementSyncId(to.at(first));
        } else {
            md.syncIds[yi] = 0;
        }
        if (const Parameter *name = parameter(outSlot(xi, QStringLiteral("name"))))
            writeParameter(outSlot(yi, QStringLiteral("name")), name->value());
        if (const Parameter *number = parameter(outSlot(xi, QStringLiteral("module_preset_number"))))
            writeParameter(outSlot(yi, QStringLiteral("module_preset_number")), number->value());
    }
    writeOutputsMetadata(md);
}

// --- Linked modules on a machine without a device -----------------------------------

void Machine::actionLinkParametersforVirtualMachine()
{
    if (m_stereoLinkAb->value() == kTrue && m_isABCompatible)
        copyLinkedModule(
            1, 2, moduleIndexList(QStringLiteral("DSP A")), moduleIndexList(QStringLiteral("DSP B")));
    if (m_stereoLinkCd->value() == kTrue && m_isCDCompatible)
        copyLinkedModule(
            3, 4, moduleIndexList(QStringLiteral("DSP C")), moduleIndexList(QStringLiteral("DSP D")));
}

void Machine::copyLinkedModule(int fromInput, int toInput, const QList<int> &from, const QList<int> &to)
{
    const auto copySlot = [this](const QString &source, const QString &target) {
        if (const Parameter *p = parameter(source))
            writeParameter(target, p->value());
    };

    if (fromInput <= m_inputs.size() && toInput <= m_inputs.size()) {
        for (const QString &field : linkedInputSlots())
            copySlot(inSlot(fromInput, field), inSlot(toInput, field));
        const QList<Parametric *> &source = m_inputs.at(fromInput - 1)->eqCells();
        const QList<Parametric *> &target = m_inputs.at(toInput - 1)->eqCells();
        for (int k = 0; k < qMin(source.size(), target.size()); ++k)
            copyCell(source.at(k), target.at(k), false);
    }

    for (int i = 0; i < qMin(from.size(), to.size()); ++i) {
        const int a = from.at(i);
        const int b = to.at(i);
        if (a >= m_outputs.size() || b >= m_outputs.size())
            continue;
        for (const QString &field : linkedOutputSlots())
            copySlot(outSlot(a, field), outSlot(b, field));
        // Through the interface: a processor converts with each output's own amplifier gain.
        m_outputs.at(b)->limiter()->vxThresholdVolts()->actionSet(
            m_outputs.at(a)->limiter()->vxThresholdVolts()->value());
        for (const QString &field : linkedOutputLimiterSlots())
            copySlot(outSlot(a, field), outSlot(b, field));
        const QList<Parametric *> &source = m_outputs.at(a)->eqCells();
        const QList<Parametric *> &target = m_outputs.at(b)->eqCells();
        for (int k = 0; k < qMin(source.size(), target.size()); ++k)
            copyCell(source.at(k), target.at(k), true);
    }
}
