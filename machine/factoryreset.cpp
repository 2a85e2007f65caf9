// Factory reset: every channel setting back to its default, the neutral
// preset on every output, optionally a factory preset bank, then a check of
// what the device holds, with up to two further resets when it is not right.

#include "machine.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

#include "machinehost.h"
#include "machineparameter.h"
#include "output.h"
#include "parameter.h"
#include "presetinfo.h"
#include "presetlibrary.h"
#include "selectmachineparameter.h"
#include "slotmap.h"

namespace {

const QString kFlat = QStringLiteral("FLAT");
const QString kMono = QStringLiteral("MONO");
const QString kOutputsMetadata = QStringLiteral("outputs_metadata");
// Further resets after the first incomplete check.
constexpr int kMaxResetRetries = 2;

// The slots a reset returns to their defaults (the check also leaves out the
// voltage limit in volts, which a processor derives from its dB form).
bool isResetSlot(const QString &name)
{
    return !Machine::isStatusValue(name) && name != QLatin1String("locate") && !Machine::isNonConfigurationName(name)
        && name != kOutputsMetadata && !name.contains(QLatin1String("group"));
}

bool isCheckedResetSlot(const QString &name)
{
    return isResetSlot(name) && !name.contains(QLatin1String("limiter/vx_threshold_volts"));
}

} // namespace

void Machine::actionResetToDefault(const QString &presetBankType)
{
    if (skipsMismatchedDevice("Reset")) {
        setResetState(true, true);
        return;
    }
    const int generation = ++m_resetGeneration;
    m_resetInterrupted = false;
    const QTime progressTime = QTime::currentTime();
    QTimer *timer = startProgressTimer(progressTime);

    qInfo() << "Reseting" << name() << "to default" << presetBankType;
    // The device's own defaults, not an edit to take back.
    const NotAnEdit notAnEdit(m_system ? m_system->editRecorder() : nullptr);
    setResetState(false, false);

    m_stereoLinkAb->actionSet(QStringLiteral("false"));
    m_stereoLinkCd->actionSet(QStringLiteral("false"));

    const MachineTiming timing = m_system ? m_system->machineTiming() : MachineTiming();
    // The neutral preset once the defaults are in; a later reset takes over.
    QTimer::singleShot(timing.resetFlatPresetsDelayMs, this, [this, generation] {
        if (generation != m_resetGeneration)
            return;
        const NotAnEdit notAnEdit(m_system ? m_system->editRecorder() : nullptr);
        for (int i = 0; i < m_outputs.size(); ++i)
            actionApplyPresetStartingAtChannel(i, kFlat, kMono);
    });

    const QString model = modelName();
    const SlotMap &map = SlotMap::slotMapForModel(model);
    const QJsonObject defaults = m_system ? m_system->presetLibrary().readDefaultsFile() : QJsonObject();
    const QStringList names = m_registry.keys();
    for (const QString &slot : names) {
        // Settings the model has no slot for have nothing to reset on the device.
        if (!isResetSlot(slot) || !map.slotByName(slot).isValid())
            continue;
        const QVariant value = PresetLibrary::channelDefault(defaults, slot, model);
        if (value.isValid())
            writeParameter(slot, value);
    }

    OutputsMetadata md = outputsMetadataBase();
    for (int i = 0; i < md.presetIds.size(); ++i)
        md.presetIds[i] = 1;
    for (int i = 0; i < md.syncIds.size(); ++i)
        md.syncIds[i] = 0;
    writeOutputsMetadata(md);

    actionLoadMachinePresetBank(factoryBankPath(presetBankType), progressTime, timer);

    QTimer::singleShot(timing.resetCheckDelayMs, this, [this, generation] {
        if (generation == m_resetGeneration)
            actionCheckReset();
    });
}

void Machine::actionCheckReset()
{
    qInfo() << "Checking reset to default for" << name();
    const int generation = m_resetGeneration;
    if (m_connectionStatus == Virtual) {
        // No device: the machine's own values are the result.
        finishResetCheck(generation, true);
        return;
    }
    if (m_connectionStatus != Connected) {
        // Nothing to compare with (a lost connection has ended the reset
        // already): a reset whose result cannot be seen has failed.
        qInfo() << "Reset check of" << name() << "failed: the device is not connected";
        setResetState(true, true);
        m_resetAttempts = 0;
        qInfo() << "Reset failed";
        return;
    }
    const SlotMap &map = SlotMap::slotMapForModel(modelName());
    QStringList names;
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        if (isCheckedResetSlot(it.key()) && map.slotByName(it.key()).isValid())
            names.append(it.key());
    }
    names.append(kOutputsMetadata);
    readBackFromDevice(names, [this, generation](bool answered) { finishResetCheck(generation, answered); });
}

void Machine::finishResetCheck(int generation, bool answered)
{
    if (generation != m_resetGeneration)
        return;
    bool incomplete = !answered;
    if (incomplete)
        qInfo() << "no answer from the device to the reset check";

    // Outputs: the neutral preset everywhere.
    const OutputsMetadata md = m_outputsMetadata->get();
    for (int i = 0; i < m_outputs.size() && !incomplete; ++i) {
        const Parameter *number = m_registry.value(QStringLiteral("out/%1/module_preset_number").arg(i + 1));
        const int modulePresetNumber = number ? number->value().toInt() : 0;
        const int presetId = md.presetIds.value(i);
        if (presetId != 1 || modulePresetNumber != 0 || md.syncIds.value(i) != 0) {
            incomplete = true;
            qInfo() << "wrong value for output" << i + 1 << "presetId" << presetId << "modulePresetNumber"
                    << modulePresetNumber;
        }
    }

    // Parameters: each slot holds what the reset wrote last to it, the
    // neutral preset's value where the preset sets the slot, the channel
    // default otherwise.
    if (!incomplete) {
        const QString model = modelName();
        const SlotMap &map = SlotMap::slotMapForModel(model);
        const QJsonObject defaults = m_system ? m_system->presetLibrary().readDefaultsFile() : QJsonObject();
        const PresetInfo *flat = m_system ? m_system->presetLibrary().presetByName(kFlat) : nullptr;
        const QVariantMap flatOutput = flat ? flat->outputsData(kMono).value(0) : QVariantMap();
        static const QRegularExpression outputChannel(QStringLiteral("^out/[0-9]/"));
        for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
            const QString &slot = it.key();
            const SlotDef &def = map.slotByName(slot);
            if (!isCheckedResetSlot(slot) || !def.isValid())
                continue;
            QVariant expected = PresetLibrary::channelDefault(defaults, slot, model);
            if (slot.startsWith(QLatin1String("out/"))) {
                const QString field = QString(slot).remove(outputChannel);
                if (flatOutput.contains(field))
                    expected = flatOutput.value(field);
            }
            if (!expected.isValid())
                continue;
            const QVariant current = it.value()->value();
            if (def.deviceForm(current) != def.deviceForm(expected)) {
                incomplete = true;
                qInfo() << "wrong value for param" << slot << expected << current;
                break;
            }
        }
    }

    setResetState(true, incomplete);
    if (!incomplete) {
        qInfo() << "Reset succeeded";
        return;
    }
    if (++m_resetAttempts > kMaxResetRetries) {
        qInfo() << "Reset failed";
        m_resetAttempts = 0;
        return;
    }
    qInfo() << "Reset failed, second attempt";
    actionResetToDefault(QString());
}

void Machine::setResetState(bool done, bool incomplete)
{
    m_isDoneReseting = done;
    m_hasIncompleteReset = incomplete;
    emit isDoneResetingChanged();
    emit hasIncompleteResetChanged();
}

void Machine::interruptReset()
{
    // Its delayed steps and its check are of no use now: the reset ends as
    // failed, so the machine can be deleted and the user sees it did not finish.
    ++m_resetGeneration;
    m_resetInterrupted = true;
    m_resetInterruptedSince.start();
    qInfo() << "Reset of" << name() << "interrupted by the lost connection";
    setResetState(true, true);
}

void Machine::forgetInterruptedReset(const char *why)
{
    if (!m_resetInterrupted)
        return;
    m_resetInterrupted = false;
    qInfo() << "Interrupted reset of" << name() << "will not resume: the machine was" << why;
}

void Machine::onConnectionStatusChangedForReset()
{
    if (m_connectionStatus == Disconnected) {
        if (!m_isDoneReseting)
            interruptReset();
        return;
    }
    // Only a reset the disconnection interrupted runs again, only when the
    // device is back soon and the machine was left alone meanwhile: a device
    // away longer may be playing again, and a resolution or a load has
    // chosen the values it keeps. A reset that ended as failed stays so.
    if (m_connectionStatus != Connected || !m_resetInterrupted)
        return;
    m_resetInterrupted = false;
    const qint64 away = m_resetInterruptedSince.elapsed();
    const int window
        = m_system ? m_system->machineTiming().resetResumeWindowMs : MachineTiming().resetResumeWindowMs;
    if (away > window) {
        qInfo() << "Interrupted reset of" << name() << "will not resume: the device was away" << away
                << "ms, more than" << window;
        return;
    }
    qInfo() << "Performing second reset after first one failed due to disconnection";
    actionResetToDefault(QString());
}
