// Conflicts between a session machine and its device: the comparison made
// when a device of the session connects, and the two ways to resolve it
// (the session's values win, or the device's do).

#include "machine.h"

#include <QDebug>
#include <QTimer>

#include "conflictmerge.h"
#include "editrecorder.h"
#include "machinehost.h"
#include "machineparameter.h"
#include "parameter.h"
#include "slotmap.h"

namespace {

const QString kMuteAll = QStringLiteral("mute_all");
const QString kOverlays = QStringLiteral("overlays");
const QString kMetadata = QStringLiteral("metadata");
const QString kDeviceHandle = QStringLiteral("device_handle");
constexpr double kTolerance = 0.01;
// Rounds of reads of what the device left unanswered before the comparison.
constexpr int kRereadRounds = 2;

// The group record carried by a value, or the default record.
GroupsMetadata overlaysOf(const QVariant &value)
{
    if (value.canConvert<GroupsMetadata>())
        return value.value<GroupsMetadata>();
    return GroupsMetadata();
}

// A number as the comparison reads it: a text that is not a number reads as 0.
double asNumber(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : 0.0;
}

} // namespace

bool Machine::isConflictParameter(const QString &name, const QString &modelName)
{
    if (isNonConfigurationName(name) || name.startsWith(QLatin1String("preset/"))
        || name.contains(QLatin1String("group")) || name.contains(QLatin1String("overlays"))
        || name == QLatin1String("metadata") || name == QLatin1String("power_on") || isStatusValue(name)
        || name == QLatin1String("locate"))
        return false;
    if (isProcessorModel(modelName))
        return !name.contains(QLatin1String("amplifier_bridge"));
    static const QStringList excluded = {
        QStringLiteral("output_type"),
        QStringLiteral("amplifier_gain"),
        QStringLiteral("vx_threshold"),
        QStringLiteral("2/amplifier_bridge"),
        QStringLiteral("4/amplifier_bridge"),
        QStringLiteral("out/5"),
        QStringLiteral("out/6"),
        QStringLiteral("out/7"),
        QStringLiteral("out/8"),
    };
    for (const QString &part : excluded) {
        if (name.contains(part))
            return false;
    }
    return true;
}

bool Machine::valuesConflict(const QVariant &local, const QVariant &device)
{
    if (local == device)
        return false;
    const double l = asNumber(local);
    // A local zero (or false, or a text) has no tolerance; NaN is not zero.
    if (l == 0.0)
        return true;
    const double difference = l - asNumber(device);
    return difference > kTolerance || difference < -kTolerance;
}

void Machine::onNetworkCloneRefreshed()
{
    stopAwaitingClosingAnswer();
    if (m_applyWhenCompared) {
        // A session load asked for its values while the device was being read:
        // they win without a comparison.
        m_applyWhenCompared = false;
        m_refreshBuffer.clear();
        resolveWithSessionValues();
        return;
    }
    // A device that did not answer has not said it differs.
    if (rereadUnanswered())
        return;
    bool conflict = false;
    const QString model = modelName();
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        if (it.key() == kMuteAll || !isConflictParameter(it.key(), model))
            continue;
        const QVariant local = it.value()->value();
        const QVariant device = m_refreshBuffer.value(it.key());
        if (!valuesConflict(local, device))
            continue;
        qInfo() << "offline != online for machine" << name() << it.key() << local << device;
        conflict = true;
        break;
    }
    if (!conflict) {
        const GroupsMetadata local = m_overlays->get();
        const GroupsMetadata device = overlaysOf(m_refreshBuffer.value(kOverlays));
        conflict = local.isInModulesGroup != device.isInModulesGroup;
    }

    // The device's side stays for a merge, slot by slot.
    m_conflictDeviceValues = conflict ? m_refreshBuffer : QMap<QString, QVariant>();
    m_refreshBuffer.clear();
    setIsRefreshed(true);
    setConnectionStatus(conflict ? ConnectedDirty : Connected);
    if (!conflict) {
        // The device stores the session's group record and workspace place.
        const quint16 handle = quint16(m_handle);
        sendToDevice(ComMessage(handle, ComMessage::Write, kOverlays, m_overlays->value()));
        sendToDevice(ComMessage(handle, ComMessage::Write, kMetadata, m_metadata->value()));
    }
}

QStringList Machine::unansweredSlots() const
{
    const SlotMap &map = SlotMap::slotMapForModel(modelName());
    QStringList unanswered;
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        if (isRefreshableParameter(it.key()) && !m_refreshBuffer.contains(it.key())
            && map.slotByName(it.key()).isValid())
            unanswered << it.key();
    }
    return unanswered;
}

bool Machine::rereadUnanswered()
{
    const QStringList unanswered = unansweredSlots();
    if (unanswered.isEmpty() || m_rereadRounds >= kRereadRounds) {
        if (!unanswered.isEmpty())
            qWarning() << "Machine" << name() << "compared without an answer from its device for"
                       << unanswered.size() << "slots, the first" << unanswered.first();
        m_rereadRounds = 0;
        return false;
    }
    // The device answers in order: the last answer closes the round again.
    ++m_rereadRounds;
    qInfo() << "Machine" << name() << "reads" << unanswered.size()
            << "slots again that its device left unanswered, the first" << unanswered.first();
    const quint16 handle = quint16(m_handle);
    for (const QString &slot : qAsConst(unanswered))
        sendToDevice(ComMessage(handle, ComMessage::Read, slot));
    sendToDevice(ComMessage(handle, ComMessage::Read, kDeviceHandle));
    awaitClosingAnswer();
    return true;
}

void Machine::awaitClosingAnswer()
{
    if (!m_closingAnswerTimer) {
        m_closingAnswerTimer = new QTimer(this);
        m_closingAnswerTimer->setSingleShot(true);
        connect(m_closingAnswerTimer, &QTimer::timeout, this, &Machine::onClosingAnswerOverdue);
    }
    const int timeout = m_system ? m_system->machineTiming().refreshAnswerTimeoutMs
                                 : MachineTiming().refreshAnswerTimeoutMs;
    m_closingAnswerTimer->start(timeout);
}

void Machine::stopAwaitingClosingAnswer()
{
    // An answer came: the device is there, and a later silence starts its count afresh.
    m_closingAnswerRetries = 0;
    if (m_closingAnswerTimer)
        m_closingAnswerTimer->stop();
}

void Machine::onClosingAnswerOverdue()
{
    if (m_connectionStatus != Connected && m_connectionStatus != Refreshing
        && m_connectionStatus != ResolvingConflicts) {
        m_closingAnswerRetries = 0;
        return;
    }
    const MachineTiming timing = m_system ? m_system->machineTiming() : MachineTiming();
    if (m_closingAnswerRetries < timing.refreshAnswerRetries) {
        ++m_closingAnswerRetries;
        // What the comparison still lacks is read again with the closing read;
        // elsewhere the values went straight to the machine and only the end is missing.
        const QStringList unanswered = m_connectionStatus == Refreshing ? unansweredSlots() : QStringList();
        qWarning() << "Machine" << name() << "got no answer from its device" << m_handle << "within"
                   << timing.refreshAnswerTimeoutMs << "ms, reading again (" << m_closingAnswerRetries << "of"
                   << timing.refreshAnswerRetries << ")," << unanswered.size() << "slots unanswered";
        const quint16 handle = quint16(m_handle);
        for (const QString &slot : unanswered)
            sendToDevice(ComMessage(handle, ComMessage::Read, slot));
        sendToDevice(ComMessage(handle, ComMessage::Read, kDeviceHandle));
        awaitClosingAnswer();
        return;
    }
    qCritical() << "Machine" << name() << "gives up its connection to device" << m_handle << ": no answer to"
                << timing.refreshAnswerRetries + 1 << "closing reads of its refresh";
    m_closingAnswerRetries = 0;
    m_refreshBuffer.clear();
    m_rereadRounds = 0;
    dropConflictResolution();
    if (m_system)
        m_system->dropDeviceConnection(this);
    // A host without connections: the machine is shown lost all the same.
    if (m_connectionStatus != Disconnected && m_connectionStatus != Virtual)
        setConnectionStatus(Disconnected);
}

void Machine::pushConfiguration()
{
    if (m_connectionStatus != Connected && m_connectionStatus != ResolvingConflicts) {
        emit refreshed();
        return;
    }
    const QString model = modelName();
    const quint16 handle = quint16(m_handle);
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        if (isConfigurationParameter(it.key(), model))
            sendToDevice(ComMessage(handle, ComMessage::Write, it.key(), it.value()->value()));
    }
    setIsRefreshed(false);
    // The device answers in order: this answer closes the push.
    sendToDevice(ComMessage(handle, ComMessage::Read, kDeviceHandle));
    awaitClosingAnswer();
}

void Machine::beginResolvingConflict()
{
    // No change signal and no subscription renewal: that waits for the end.
    m_connectionStatus = ResolvingConflicts;
    connect(this, &Machine::refreshed, this, &Machine::postResolveConflict, Qt::UniqueConnection);
}

void Machine::actionResolveConflictApply()
{
    if (applySessionValues())
        emit conflictResolvedByUser();
}

void Machine::reapplySessionValues()
{
    applySessionValues();
}

bool Machine::applySessionValues()
{
    forgetInterruptedReset("resolved");
    if (m_connectionStatus == Refreshing) {
        // The device is still being read for the comparison: the session's
        // values are written as soon as it is, instead of asking the user.
        qInfo() << "Session values will be applied to machine" << name() << "once its device is read";
        m_applyWhenCompared = true;
        return true;
    }
    if (m_connectionStatus != ConnectedDirty && m_connectionStatus != Connected) {
        qInfo() << "No device to resolve a conflict with on machine" << name();
        return false;
    }
    resolveWithSessionValues();
    return true;
}

void Machine::resolveWithSessionValues()
{
    qInfo() << "Resolving conflict on machine" << name() << "with the session's values";
    // One undoable step: its undo writes the device's values back.
    const EditScope step(
        m_system ? m_system->editRecorder() : nullptr, QStringLiteral("Apply on %1").arg(name()));
    ConflictMerge::recordStep(*this, ConflictMerge());
    beginResolvingConflict();
    pushConfiguration();
}

void Machine::actionResolveConflictLoad()
{
    forgetInterruptedReset("resolved");
    if (m_connectionStatus != ConnectedDirty && m_connectionStatus != Connected) {
        qInfo() << "No device to resolve a conflict with on machine" << name();
        return;
    }
    emit conflictResolvedByUser();
    qInfo() << "Resolving conflict on machine" << name() << "with the device's values";
    // One undoable step: its undo gives the session its values back (and the device).
    const EditScope step(
        m_system ? m_system->editRecorder() : nullptr, QStringLiteral("Load on %1").arg(name()));
    ConflictMerge loadAll;
    loadAll.otherwise = ConflictMerge::Device;
    ConflictMerge::recordStep(*this, loadAll);
    beginResolvingConflict();
    refresh();
}

void Machine::postResolveConflict()
{
    disconnect(this, &Machine::refreshed, this, &Machine::postResolveConflict);
    m_conflictDeviceValues.clear();
    setConnectionStatus(Connected);
}

void Machine::dropConflictResolution()
{
    m_applyWhenCompared = false;
    stopAwaitingClosingAnswer();
    disconnect(this, &Machine::refreshed, this, &Machine::postResolveConflict);
}
