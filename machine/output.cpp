#include "output.h"

#include <QDebug>
#include <QStringBuilder>

#include "channeleq.h"
#include "codectable.h"
#include "constdoublevalue.h"
#include "constselectvalue.h"
#include "doublemachineparameter.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "limiter.h"
#include "machine.h"
#include "machinehost.h"
#include "parametric.h"
#include "pelionvxthresholdvolts.h"
#include "presetinfo.h"
#include "presetlibrary.h"
#include "selectmachineparameter.h"
#include "synchronizingsublease.h"

namespace {
QString outPath(int n, const char *relative)
{
    return QLatin1String("out/") % QString::number(n) % QLatin1Char('/') % QLatin1String(relative);
}

// The slot a family setting is registered under; empty for the fixed values
// that stand in for the processor-only settings on an amplifier.
QString registeredSlot(QObject *setting)
{
    if (auto *p = qobject_cast<DoubleMachineParameter *>(setting))
        return p->slotPath();
    if (auto *p = qobject_cast<SelectMachineParameter *>(setting))
        return p->slotPath();
    if (auto *p = qobject_cast<PelionVxThresholdVolts *>(setting))
        return p->threshold()->slotPath();
    return QString();
}

int cellCount(QQmlListProperty<Parametric> *list)
{
    return static_cast<const QList<Parametric *> *>(list->data)->size();
}

Parametric *cellAt(QQmlListProperty<Parametric> *list, int index)
{
    return static_cast<const QList<Parametric *> *>(list->data)->value(index);
}

// The processing modules in the order of the inputs that feed them.
const QStringList &moduleNames()
{
    static const QStringList names{QStringLiteral("DSP A"), QStringLiteral("DSP B"), QStringLiteral("DSP C"),
                                   QStringLiteral("DSP D")};
    return names;
}
} // namespace

Output::Output(Machine *machine, int n)
    : ParamSubLease(machine),
      m_machine(machine),
      m_number(n),
      m_syncLease(new SynchronizingSubLease(this, machine, machine)),
      m_meter(this, outPath(n, "meter")),
      m_gain(m_syncLease, outPath(n, "gain")),
      m_polarity(m_syncLease, outPath(n, "polarity")),
      m_mute(this, outPath(n, "mute")),
      m_delay(m_syncLease, outPath(n, "delay")),
      m_name(this, outPath(n, "name")),
      m_routing(m_syncLease, outPath(n, "source"), CodecTable::outputSources()),
      m_bridge(this, outPath(n, "amplifier_bridge")),
      m_outOemGain(this, outPath(n, "out_gain_oem")),
      m_outOemDelay(this, outPath(n, "delay_oem")),
      m_modulePresetNumber(this, outPath(n, "module_preset_number"), &Output::onModulePresetNumberChanged,
                           QVariant())
{
    const QString prefix = QStringLiteral("out/%1").arg(n);
    setObjectName(prefix);
    m_meter.setPacedForDisplay(true);
    // Owned by this output, so that it goes with it.
    m_syncLease->setParent(this);

    m_isProcessor = machine->isProcessor();
    buildFamilySettings();

    m_highPass = new HighLowPass(this, prefix + QStringLiteral("/high_pass"), false);
    m_lowPass = new HighLowPass(this, prefix + QStringLiteral("/low_pass"), true);
    m_lowShelf = new HighLowShelf(this, prefix + QStringLiteral("/low_shelf"), this);
    m_highShelf = new HighLowShelf(this, prefix + QStringLiteral("/high_shelf"), this);
    for (int k = 1; k <= EqCellCount; ++k)
        m_eqCells.append(new Parametric(this, prefix + QStringLiteral("/eq/%1").arg(k), this));
    m_limiter = new Limiter(this, m_isProcessor, m_amplifierGain.get(), prefix + QStringLiteral("/limiter"));

    // Connected before the machine applies its new layout and defaults, so
    // that rebuilt settings get their defaults too.
    connect(machine, &Machine::modelChanged, this, &Output::onMachineModelChanged);
    connect(m_name.parameter(), &Parameter::refreshed, this, [this] { m_flatNamePending = false; });
    connect(this, &Output::presetIdChanged, this, &Output::updatePresetName);
    const int index = n - 1;
    connect(this, &Output::modulePresetNumberChanged, machine,
            [machine, index] { machine->onOutputModulePresetNumberChanged(index); });
}

Output::~Output()
{
    // The limiter's threshold reads the amplifier gain, which goes with the members.
    delete m_limiter;
    qDeleteAll(m_eqCells);
    delete m_highShelf;
    delete m_lowShelf;
    delete m_lowPass;
    delete m_highPass;
}

void Output::buildFamilySettings()
{
    if (m_isProcessor) {
        m_type = std::make_unique<SelectMachineParameter>(this, outPath(m_number, "output_type"),
                                                          CodecTable::outputTypes());
        m_amplifierGain = std::make_unique<DoubleMachineParameter>(this, outPath(m_number, "amplifier_gain"));
    } else {
        m_type = std::make_unique<ConstSelectValue>(QStringLiteral("analog"));
        m_amplifierGain = std::make_unique<ConstDoubleValue>(AmplifierGainDb);
    }
}

void Output::onMachineModelChanged()
{
    if (m_machine->isProcessor() == m_isProcessor)
        return;
    m_isProcessor = !m_isProcessor;
    // Views may still hold the old objects, so they are deleted later. Their
    // slots leave the registry now: a change back to this family before they
    // go registers new objects under the same names, which the old ones'
    // late unregistration must not take away.
    for (QObject *old : { static_cast<QObject *>(m_type.get()), static_cast<QObject *>(m_amplifierGain.get()),
                          static_cast<QObject *>(m_limiter->vxThresholdVolts()) }) {
        const QString slot = registeredSlot(old);
        if (!slot.isEmpty())
            m_machine->retireParameter(slot);
    }
    m_type.release()->deleteLater();
    DoubleParamInterface *oldGain = m_amplifierGain.release();
    buildFamilySettings();
    m_limiter->setFamily(m_isProcessor, m_amplifierGain.get());
    oldGain->deleteLater();
    emit typeChanged();
}

StringParamInterface *Output::name()
{
    // Once per empty value: a connected device answers later, and reads
    // until then must not send the name again.
    if (m_name.value().isEmpty() && !m_flatNamePending) {
        m_flatNamePending = true;
        m_name.actionSet(FlatName);
    }
    return &m_name;
}

QQmlListProperty<Parametric> Output::eqCellsProperty()
{
    return QQmlListProperty<Parametric>(this, &m_eqCells, &cellCount, &cellAt);
}

void Output::setPresetId(int presetId)
{
    m_presetId = presetId;
    emit presetIdChanged();
}

void Output::setSyncId(int syncId)
{
    m_syncId = syncId;
    emit syncIdChanged();
}

void Output::onModulePresetNumberChanged()
{
    if (m_modulePresetNumber.get() != 0)
        emit modulePresetNumberChanged();
}

void Output::updatePresetName()
{
    // A module preset number names a preset of the device's own bank, whose
    // name is the feeding input's; only library presets (module preset
    // number 0) are named here.
    if (m_modulePresetNumber.get() != 0) {
        m_presetName.setValue(QString());
        m_variantName.setValue(QString());
    } else if (const PresetInfo *preset = m_machine->system()->presetLibrary().presetByVariantId(m_presetId)) {
        m_presetName.setValue(preset->name());
        const int variant = preset->variantIds().lastIndexOf(m_presetId);
        m_variantName.setValue(preset->variantNames().value(variant));
        // The module now runs a library preset, so its input has none.
        const int module = moduleNames().indexOf(m_routing.value());
        if (module >= 0) {
            const int input = module + 1;
            m_machine->writeParameter(QStringLiteral("in/%1/preset_number").arg(input), 0);
            m_machine->writeParameter(QStringLiteral("in/%1/preset_name").arg(input), QString());
        }
    }
    emit presetNameChanged();
    emit variantNameChanged();
}

void Output::toggleBypass()
{
    m_bypass = !m_bypass;
    ChannelEq::setBypassed(m_lowShelf, m_bypass);
    ChannelEq::setBypassed(m_highShelf, m_bypass);
    for (Parametric *cell : qAsConst(m_eqCells))
        ChannelEq::setBypassed(cell, m_bypass);
}

void Output::resetEq()
{
    ChannelEq::resetGain(m_lowShelf);
    ChannelEq::resetGain(m_highShelf);
    for (Parametric *cell : qAsConst(m_eqCells))
        ChannelEq::resetGain(cell);
}
