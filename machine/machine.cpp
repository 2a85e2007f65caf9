/*
 * Holds the local image of one device as a registry of named parameters, filled from device
 * messages, a session entry or the defaults of the model. Edits that reach writeParameter() are
 * sent to a connected device and otherwise stored locally. The device's values come in through
 * handleComMessage() or, in runs, through applyDeviceValues(), and the connection status decides
 * whether they are applied, buffered or dropped. The model decides which channels exist; surplus
 * ones leave the registry at once and are deleted later. The registry, the lookup by name and the
 * table by slot must be kept in step.
 */
#include "machine.h"

#include <QDebug>
#include <QJsonObject>

#include <cmath>

#include "filevalues.h"
#include "health.h"
#include "input.h"
#include "machinehost.h"
#include "machinemodel.h"
#include "machineparameter.h"
#include "output.h"
#include "preset.h"
#include "presetlibrary.h"
#include "selectmachineparameter.h"
#include "slotmap.h"
#include "subscriptionlists.h"

namespace {

// Never configuration and never read in a refresh.
const QStringList &nonConfigurationNames()
{
    static const QStringList names = {
        QStringLiteral("device_handle"),     QStringLiteral("heartbeat"),         QStringLiteral("model_number"),
        QStringLiteral("oem_name"),          QStringLiteral("preset_flags"),      QStringLiteral("out/2/output_type"),
        QStringLiteral("out/4/output_type"), QStringLiteral("out/6/output_type"), QStringLiteral("out/8/output_type"),
    };
    return names;
}

// Parts of slot names that an amplifier's configuration leaves out: the
// processor-only output settings and the outputs it does not have.
const QStringList &amplifierExcludedParts()
{
    // Each entry matches anywhere in a name, so "out/5" takes out every slot of the fifth output.
    // isConfigurationParameter() consults the list only for models that are not processors.
    static const QStringList parts = {
        QStringLiteral("output_type"),        QStringLiteral("amplifier_gain"),     QStringLiteral("vx_threshold"),
        QStringLiteral("2/amplifier_bridge"), QStringLiteral("4/amplifier_bridge"), QStringLiteral("out/5"),
        QStringLiteral("out/6"),              QStringLiteral("out/7"),              QStringLiteral("out/8"),
    };
    return parts;
}

const QString DeviceHandleName = QStringLiteral("device_handle");
const QStringList FalseTrue = {QStringLiteral("false"), QStringLiteral("true")};

} // namespace

Machine::Machine(MachineHost *system, int handle, const QString &model)
    : m_system(system)
    , m_handle(handle)
{
    setParent(system);
    // Room for all of a machine's parameters from the start.
    m_lookup.reserve(2048);

    m_model = new MachineModel(model, this);
    m_deviceHandle = new MachineParameter<QByteArray>(this, DeviceHandleName);
    m_muteAll = new MachineParameter<bool>(this, QStringLiteral("mute_all"), &Machine::muteChanged, QVariant());
    m_locate = new MachineParameter<bool>(this, QStringLiteral("locate"));
    m_name = new MachineParameter<QString>(this, QStringLiteral("name"), &Machine::nameChanged, QVariant());
    m_firmwareVersion = new MachineParameter<int>(this, QStringLiteral("firmware_version"));
    m_oemName = new MachineParameter<QString>(this, QStringLiteral("oem_name"));
    m_heartbeat = new MachineParameter<QTime>(this, QStringLiteral("heartbeat"));
    m_overlays = new MachineParameter<GroupsMetadata>(
        this, QStringLiteral("overlays"), &Machine::updateGroupMembershipFromGroupsMetadata, QVariant());
    m_outputsMetadata = new MachineParameter<OutputsMetadata>(
        this, QStringLiteral("outputs_metadata"), &Machine::onOutputsMetadataChanged, QVariant());
    m_metadata = new MachineParameter<MachineMetadata>(
        this, QStringLiteral("metadata"), &Machine::onMachineMetadataChanged, QVariant());
    m_stereoLinkAb = new SelectMachineParameter(this, QStringLiteral("stereo_link_ab"), FalseTrue);
    m_stereoLinkCd = new SelectMachineParameter(this, QStringLiteral("stereo_link_cd"), FalseTrue);
    m_lindexCardType = new MachineParameter<int>(this, QStringLiteral("lindex_card_type"));
    m_powerOn = new MachineParameter<bool>(this, QStringLiteral("power_on"), &Machine::powerOnChanged, QVariant());
    QList<QObject *> owned;
    owned << m_deviceHandle << m_muteAll << m_locate << m_name << m_firmwareVersion << m_oemName << m_heartbeat
          << m_overlays << m_outputsMetadata << m_metadata << m_stereoLinkAb << m_stereoLinkCd << m_lindexCardType
          << m_powerOn;
    for (QObject *o : owned)
        o->setParent(this);
    m_lastGroupsMetadata = m_overlays->get();

    // The handle alone tells the starting state: above MaxNetworkHandle the machine has no device,
    // up to it one is expected but not yet connected.
    m_connectionStatus = handle > MaxNetworkHandle ? Virtual : Disconnected;
    m_isRefreshed = false;

    m_presets.reserve(PresetCount);
    for (int p = 1; p <= PresetCount; ++p)
        m_presets.append(new Preset(this, p));

    // The channels must exist before the next call hands each output its preset and sync id. The
    // layout is called directly because modelChanged is not connected yet.
    applyModelLayout();
    onOutputsMetadataChanged();

    connect(m_model, &SelectParamInterface::valueChanged, this, &Machine::modelChanged);
    connect(this, &Machine::modelChanged, this, &Machine::onModelChanged);
    connect(m_deviceHandle, &Parameter::refreshed, this, &Machine::onDeviceHandleRefreshed);
    connect(m_overlays, &Parameter::refreshed, this, &Machine::onOverlaysDelivered);
    // Writes in flight die with the connection: what the device holds comes
    // with the next refresh and is the base of later edits.
    connect(this, &Machine::connectionStatusChanged, this, [this] {
        if (m_connectionStatus == Connected)
            return;
        m_pendingOverlays.reset();
        m_outputsMetadataWrites.clear();
        // Only a real loss counts; passing through Refreshing or becoming Virtual drops the
        // pending writes too but leaves the counter alone.
        if (m_connectionStatus == Disconnected)
            ++m_connectionLosses;
    });

    // Both starting states end as refreshed, since refresh() takes its offline branch for
    // Disconnected. The host is connected only below, so it does not hear this first refreshed
    // signal.
    if (m_connectionStatus == Virtual)
        m_isRefreshed = true;
    else
        refresh();

    if (m_system) {
        connect(this, &Machine::refreshed, m_system, &MachineHost::onMachinesRefreshed);
        connect(this, &Machine::connectionStatusChanged, m_system, &MachineHost::checkMachinesConnectionStatus);
        connect(this, &Machine::overlaysClearedFailed, m_system, &MachineHost::onMachineOverlaysClearedFailed);
        connect(this, &Machine::overlaysCleared, m_system, &MachineHost::onMachineOverlaysCleared);
    }
    connect(this, &Machine::connectionStatusChanged, this, &Machine::onConnectionStatusChangedForReset);
    // writeParameter() stamps writes with this clock, so it must run before the first edit.
    m_writeClock.start();
    m_health = new MachineHealth(this);
}

Machine::~Machine()
{
    // The member is null before the object's destructor starts, so a value arriving during
    // teardown finds the null that applyDeviceValue() tests for.
    delete std::exchange(m_health, nullptr);
    // Children go first, while the registry they unregister from is still whole.
    const QList<QObject *> kids = children();
    // The list is a copy because each deleted child removes itself from children().
    for (QObject *child : kids)
        delete child;
}

// --- Identity and QML properties -------------------------------------------

QString Machine::modelName() const
{
    return m_model->value();
}

bool Machine::isProcessorModel(const QString &modelName)
{
    return modelName == QLatin1String("Pelion") || modelName == QLatin1String("PelionF");
}

bool Machine::isProcessor() const
{
    return isProcessorModel(modelName());
}

QString Machine::mute() const
{
    return QString(QChar(m_muteAll->get() ? 1 : 0));
}

QString Machine::name() const
{
    return m_name->get();
}

int Machine::firmwareVersion() const
{
    return m_firmwareVersion->get();
}

QPoint Machine::position() const
{
    const MachineMetadata md = m_metadata->get();
    return QPoint(md.x, md.y);
}

QQmlListProperty<Input> Machine::inputs()
{
    return QQmlListProperty<Input>(this, &m_inputs);
}

QQmlListProperty<Output> Machine::outputs()
{
    return QQmlListProperty<Output>(this, &m_outputs);
}

QQmlListProperty<Output> Machine::oddOutputs()
{
    return QQmlListProperty<Output>(this, &m_oddOutputs);
}

QQmlListProperty<Preset> Machine::presets()
{
    return QQmlListProperty<Preset>(this, &m_presets);
}

SelectParamInterface *Machine::stereoLinkAb() const
{
    return m_stereoLinkAb;
}

SelectParamInterface *Machine::stereoLinkCd() const
{
    return m_stereoLinkCd;
}

int Machine::lindexCardType() const
{
    return m_lindexCardType->get();
}

bool Machine::powerOn() const
{
    return m_powerOn->get();
}

QList<const SyncOutput *> Machine::syncOutputs() const
{
    QList<const SyncOutput *> list;
    list.reserve(m_outputs.size());
    for (const Output *output : m_outputs)
        list.append(output);
    return list;
}

// --- Registry ---------------------------------------------------------------

void Machine::registerParameter(const QString &name, Parameter *parameter)
{
    // Two indexes of the same entries: the ordered map serves the prefix walk in retireChannel(),
    // the lookup serves single names. A second registration under a name replaces the first in
    // both.
    m_registry.insert(name, parameter);
    m_lookup.insert(name, parameter);
    // The slot table is rebuilt on its next use and not here, so that registering a whole channel
    // costs one rebuild.
    m_bySlotStale = true;
}

void Machine::unregisterParameter(const QString &name)
{
    // A channel removed by a model change left the registry at once; its
    // parameters unregister later, when the deferred deletion runs, and must
    // not take away the entries of a channel created since under the same names.
    auto retired = m_retiredNames.find(name);
    if (retired != m_retiredNames.end()) {
        // The count is of deletions still due under this name. After two model changes that each
        // removed the channel it is 2, and the next two calls leave the live entry alone.
        if (--retired.value() <= 0)
            m_retiredNames.erase(retired);
        return;
    }
    m_lookup.remove(name);
    m_bySlotStale = true;
    if (m_registry.remove(name) == 0)
        qCritical() << "can not unregister: parameter not found" << name;
}

// For a single parameter whose name is given up before its object is deleted. Only a name that was
// registered is counted, else a later genuine unregistering would be swallowed.
void Machine::retireParameter(const QString &name)
{
    m_lookup.remove(name);
    m_bySlotStale = true;
    if (m_registry.remove(name) > 0)
        ++m_retiredNames[name];
}

// The prefix must end in a slash, so that "out/1/" cannot take "out/10/" with it. Names with one
// prefix stand together in the ordered map, so the walk starts at the first and stops at the first
// that differs.
void Machine::retireChannel(QObject *channel, const QString &prefix)
{
    for (auto it = m_registry.lowerBound(prefix); it != m_registry.end() && it.key().startsWith(prefix);) {
        ++m_retiredNames[it.key()];
        m_lookup.remove(it.key());
        it = m_registry.erase(it);
    }
    m_bySlotStale = true;
    // Until it goes it must not follow a further model change: it would
    // register new settings under the names of the channel that replaces it.
    disconnect(this, nullptr, channel, nullptr);
    channel->deleteLater();
}

// Takes one value from the device or from an offline write. A negative slotIndex means that none
// is known and the name is looked up; otherwise the table by slot answers, with the name as a
// check.
void Machine::applyDeviceValue(const QString &name, const QVariant &value, int slotIndex)
{
    bool configuration = false;
    Parameter *parameter
        = slotIndex >= 0 ? parameterForSlot(slotIndex, name, &configuration) : m_lookup.value(name);
    if (!parameter) {
        if (m_health)
            m_health->takeValue(name, value);
        return;
    }
    // Meters and other readings pass straight; only settings are compared.
    if (slotIndex < 0 && m_connectionStatus == Connected)
        configuration = isConfigurationParameter(name, modelName());
    // Before the refresh is complete, differences are only the device's state arriving, so they
    // are set without being reported as edits.
    if (!configuration || m_connectionStatus != Connected || !m_isRefreshed) {
        parameter->setValue(value);
        return;
    }
    applyDeviceSetting(parameter, name, value);
}

void Machine::applyDeviceSetting(Parameter *parameter, const QString &name, const QVariant &value)
{
    // The old value is read first because setValue() overwrites it. The comparison afterwards uses
    // what the parameter then holds and not the raw value, so an update that leaves it unchanged
    // is not reported.
    const QVariant before = parameter->value();
    parameter->setValue(value);
    // Records (groups, metadata) are not compared: they are not edits of one value.
    if (before.userType() >= QMetaType::User || parameter->value() == before)
        return;
    const auto written = m_lastWriteMs.constFind(name);
    const int window
        = m_system ? m_system->machineTiming().ownWriteWindowMs : MachineTiming().ownWriteWindowMs;
    // The device echoes our own writes. With a window of 500 ms, a change to a name written at
    // 1000 ms is not reported if it arrives at 1499 ms; from 1500 ms on it counts as an edit made
    // at the device.
    if (written != m_lastWriteMs.cend() && m_writeClock.elapsed() - *written < window)
        return;
    if (m_system && m_system->isOrphan(this))
        return;
    emit deviceEdited(name, before, parameter->value());
}

// Applies the records from index "from" up to, but not including, "to". Parameters are found by
// slot index instead of by name, which spares a lookup per value.
void Machine::applyDeviceValues(const ComReports &reports, int from, int to)
{
    const SlotMap *map = reports.map();
    // Applied directly only where handleComMessage() would apply each value
    // (see there): connected or an orphan, and the device's model this
    // machine's. The table by slot is of one map: records of another go by
    // name.
    bool direct = !m_modelMismatch && m_connectionStatus != Refreshing && m_connectionStatus != ConnectedDirty;
    if (direct && m_bySlotStale)
        rebuildBySlot();
    // Maps are compared by address: slot indexes mean the same only within one map object.
    if (!direct || map != m_bySlotMap) {
        for (int i = from; i < to; ++i)
            handleComMessage(reports.message(quint16(m_handle), i));
        return;
    }
    const int n = m_bySlot.size();
    const SlotEntry *entries = m_bySlot.constData();
    const ComValueRecord *records = reports.records();
    // The parameters the run sets, asked for all at once: their memory is
    // fetched in parallel rather than one miss after the other.
    for (int i = from; i < to; ++i) {
        const int slot = records[i].slotIndex;
        if (slot < n) {
            if (const Parameter *p = entries[slot].parameter) {
                // A prefetch is only a hint and does not change the result; the second one asks
                // for memory 64 bytes further on.
                __builtin_prefetch(p);
                __builtin_prefetch(reinterpret_cast<const char *>(p) + 64);
            }
        }
    }
    const QVector<SlotDef> &defs = map->allSlots();
    for (int i = from; i < to; ++i) {
        const ComValueRecord &r = records[i];
        if (r.slotIndex >= n) {
            handleComMessage(reports.message(quint16(m_handle), i));
            continue;
        }
        const SlotEntry &entry = entries[r.slotIndex];
        const QVariant value = defs.at(r.slotIndex).decode(reports.rawValue(r));
        // A setting of a refreshed, connected machine may be the device's own
        // edit (its front panel): compared and told as one value is.
        if (entry.configuration && entry.parameter && m_connectionStatus == Connected && m_isRefreshed)
            applyDeviceSetting(entry.parameter, entry.path, value);
        else if (entry.parameter)
            entry.parameter->setValue(value);
        else if (m_health)
            m_health->takeValue(entry.path, value);
    }
}

void Machine::rebuildBySlot()
{
    // Entry i belongs to slot index i. A path without a registered parameter gets a null pointer,
    // and its values then go to m_health. The configuration flag is worked out here once, which
    // spares the name tests for each value.
    m_bySlotMap = &SlotMap::slotMapForModel(modelName());
    const QVector<SlotDef> &defs = m_bySlotMap->allSlots();
    m_bySlot.resize(defs.size());
    for (int i = 0; i < defs.size(); ++i) {
        const QString path = defs.at(i).path();
        m_bySlot[i] = SlotEntry { m_lookup.value(path), path, isConfigurationParameter(path, modelName()) };
    }
    m_bySlotStale = false;
}

// Finds the parameter by slot index and sets *configuration on every path. The table's answer
// counts only if its path equals the name given; otherwise both the parameter and the flag come
// from the name.
Parameter *Machine::parameterForSlot(int slotIndex, const QString &name, bool *configuration)
{
    if (m_bySlotStale)
        rebuildBySlot();
    // The index is of the connection's map: when that is not this machine's
    // (its model changed meanwhile), the paths tell, and the name decides.
    // The same string data is the common case and costs no comparison.
    if (slotIndex >= m_bySlot.size()) {
        *configuration = isConfigurationParameter(name, modelName());
        return m_lookup.value(name);
    }
    const SlotEntry &entry = m_bySlot.at(slotIndex);
    // Equal address and length prove equal text; a different address proves nothing, so the full
    // comparison follows.
    const bool sameData = entry.path.constData() == name.constData() && entry.path.size() == name.size();
    if (!sameData && entry.path != name) {
        *configuration = isConfigurationParameter(name, modelName());
        return m_lookup.value(name);
    }
    *configuration = entry.configuration;
    return entry.parameter;
}

// Notes the write, then either sends it or stores it locally. On a connected machine the parameter
// is not changed here; its value follows from what the device reports.
void Machine::writeParameter(const QString &name, const QVariant &value)
{
    // Stamped before sending, so that the echo cannot arrive ahead of the stamp.
    m_lastWriteMs.insert(name, m_writeClock.elapsed());
    emit parameterWritten(name);
    if (EditRecorder *recorder = m_system ? m_system->editRecorder() : nullptr) {
        // Only the session's machines: an orphan's writes are its addition's.
        if (isConfigurationParameter(name, modelName()) && !m_system->isOrphan(this)) {
            // Recorded as the device will keep it, so that it compares with what comes back.
            const SlotDef &def = SlotMap::slotMapForModel(modelName()).slotByName(name);
            // The value before the edit must be read here, ahead of the offline branch, which
            // overwrites it.
            const Parameter *p = m_lookup.value(name);
            recorder->recordWrite(this, name, def.deviceForm(p ? p->value() : QVariant()), def.deviceForm(value));
        }
    }
    if (m_journalWrites)
        m_writeJournal.insert(name);
    forgetInterruptedReset("edited");
    // Any other status, Refreshing included, takes the offline way below and sends nothing.
    if (m_connectionStatus == Connected) {
        sendToDevice(ComMessage(quint16(m_handle), ComMessage::Write, name, value));
        return;
    }
    // Offline: keep the value exactly as the device would store it.
    const SlotDef &def = SlotMap::slotMapForModel(modelName()).slotByName(name);
    if (!def.isValid())
        return;
    applyDeviceValue(name, def.decode(def.encode(value)));
}

void Machine::readSlots(const QStringList &names)
{
    if (m_connectionStatus != Connected)
        return;
    for (const QString &name : names)
        sendToDevice(ComMessage(quint16(m_handle), ComMessage::Read, name));
}

// These come on top of m_currentSubscriptions without being noted there, so the next
// sendSubscriptions() to the device cancels them. Names that must last go through
// setRemoteSubscriptions().
void Machine::subscribeSlots(const QStringList &names)
{
    if (m_connectionStatus != Connected)
        return;
    for (const QString &name : names) {
        sendToDevice(ComMessage(quint16(m_handle), ComMessage::Subscribe, name));
        sendToDevice(ComMessage(quint16(m_handle), ComMessage::Read, name));
    }
}

// A value that does not convert to the record type goes the plain way, even under these two names.
void Machine::rewriteParameter(const QString &name, const QVariant &value)
{
    // The two records keep track of their writes until the device echoes them.
    if (name == QLatin1String("outputs_metadata") && value.canConvert<OutputsMetadata>())
        writeOutputsMetadata(value.value<OutputsMetadata>());
    else if (name == QLatin1String("overlays") && value.canConvert<GroupsMetadata>())
        writeOverlays(value.value<GroupsMetadata>());
    else
        writeParameter(name, value);
}

// The gate to the device: on a model mismatch or without a host the message is dropped silently,
// so callers must not count on an answer.
void Machine::sendToDevice(const ComMessage &msg)
{
    // A device of another model would take this model's slots for its own.
    if (m_system && !m_modelMismatch)
        m_system->sendMessage(msg);
}

void Machine::onDeviceModelAnnounced(const QString &model)
{
    if (m_connectionStatus == Virtual)
        return;
    const bool mismatch = model != modelName();
    // A swap of one wrong model for another is a change too: the mismatch stays true, but the log
    // and the signal must follow the new model. A repeated announcement stays quiet.
    const bool changed = mismatch != m_modelMismatch || model != m_deviceModel;
    if (mismatch && changed)
        qCritical() << "The device on handle" << m_handle << "is a" << model << "but machine" << name()
                    << "is a" << modelName()
                    << "- nothing is sent to it until the machine is unpaired or deleted";
    else if (!mismatch && m_modelMismatch)
        qInfo() << "The device on handle" << m_handle << "is a" << model << "again, as machine" << name();
    m_deviceModel = model;
    m_modelMismatch = mismatch;
    if (changed)
        emit modelMismatchChanged();
}

bool Machine::skipsMismatchedDevice(const char *procedure) const
{
    if (!m_modelMismatch)
        return false;
    qWarning() << procedure << "skipped on machine" << name() << ": the device on its handle is a"
               << m_deviceModel << "not a" << modelName();
    return true;
}

// --- Model layout -------------------------------------------------------------

void Machine::applyModelLayout()
{
    // Makes the channels fit the model, growing or shrinking at the end only, so that channels
    // both models have keep their objects. Then the registered parameters get the model's
    // defaults.
    const QString model = modelName();

    const int wantedInputs = SlotMap::inputCount(model);
    bool inputsChanged = false;
    while (m_inputs.size() < wantedInputs) {
        m_inputs.append(new Input(this, m_inputs.size() + 1));
        inputsChanged = true;
    }
    while (m_inputs.size() > wantedInputs && !m_inputs.isEmpty()) {
        Input *input = m_inputs.takeLast();
        // takeLast() has already shortened the list, so size() + 1 is the number of the removed
        // input: of four, three remain and "in/4/" is retired.
        retireChannel(input, QStringLiteral("in/%1/").arg(m_inputs.size() + 1));
        inputsChanged = true;
    }
    if (inputsChanged)
        emit this->inputsChanged();

    const int wantedOutputs = SlotMap::outputCount(model);
    bool outputsChanged = false;
    while (m_outputs.size() < wantedOutputs) {
        const int n = m_outputs.size() + 1;
        Output *output = new Output(this, n);
        m_outputs.append(output);
        if (n % 2 == 1)
            m_oddOutputs.append(output);
        outputsChanged = true;
    }
    while (m_outputs.size() > wantedOutputs && !m_outputs.isEmpty()) {
        Output *output = m_outputs.takeLast();
        if (m_outputs.size() < 2 * m_oddOutputs.size())
            m_oddOutputs.removeLast();
        retireChannel(output, QStringLiteral("out/%1/").arg(m_outputs.size() + 1));
        outputsChanged = true;
    }
    if (outputsChanged) {
        emit this->outputsChanged();
        emit oddOutputsChanged();
    }

    const PresetLibrary *library = m_system ? &m_system->presetLibrary() : nullptr;
    // The loop runs over a copy, since setting a value may run handlers that change m_registry.
    const QMap<QString, Parameter *> registry = m_registry;
    for (auto it = registry.cbegin(); it != registry.cend(); ++it) {
        // Name and position belong to the machine and not to its model, so they survive the
        // change.
        if (it.key() == QLatin1String("name") || it.key() == QLatin1String("metadata"))
            continue;
        const QVariant value = library ? library->channelDefaultOf(it.key(), model)
                                       : PresetLibrary::channelDefault(QJsonObject(), it.key(), model);
        // A parameter without a default keeps its value. Defaults are set directly and not through
        // writeParameter(), so they are not recorded as edits.
        if (value.isValid())
            it.value()->setValue(value);
    }
}

void Machine::onModelChanged()
{
    // The layout goes first: for a machine that is not connected, sending the subscriptions looks
    // up the parameters in the registry.
    applyModelLayout();
    updateSubscriptions(true, QStringList());
}

// --- Refresh and connection status -------------------------------------------

void Machine::refresh()
{
    // In the other states nothing is asked of a device, so the refresh is reported as done at
    // once; code waiting for the signal would otherwise wait in vain.
    if (m_connectionStatus != Connected && m_connectionStatus != Refreshing
        && m_connectionStatus != ResolvingConflicts) {
        setIsRefreshed(true);
        emit refreshed();
        return;
    }
    // device_handle is among the nonConfigurationNames(), so the loop passes over it and its read
    // goes out last, after all the others.
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        if (isRefreshableParameter(it.key()))
            sendToDevice(ComMessage(quint16(m_handle), ComMessage::Read, it.key()));
    }
    // While this is false, applyDeviceValue() takes differences for the refresh and not for edits.
    setIsRefreshed(false);
    // The device answers in order: this answer closes the refresh.
    sendToDevice(ComMessage(quint16(m_handle), ComMessage::Read, DeviceHandleName));
    awaitClosingAnswer();
}

// Reached when the closing answer gets as far as the parameter. In the Refreshing state
// handleComMessage() holds that answer back and calls onNetworkCloneRefreshed() instead.
void Machine::onDeviceHandleRefreshed()
{
    qInfo() << name() << m_handle << "DeviceHandleRefreshed";
    stopAwaitingClosingAnswer();
    setIsRefreshed(true);
    emit refreshed();
}

void Machine::setIsRefreshed(bool value)
{
    if (m_isRefreshed == value)
        return;
    m_isRefreshed = value;
    emit isRefreshedChanged();
}

void Machine::setConnectionStatus(ConnectionStatus status)
{
    if (status == m_connectionStatus)
        return;
    m_connectionStatus = status;
    // The status must already be Connected here, else sendSubscriptions() would take its offline
    // branch. The call is forced, since an equal list may have been noted while nothing was sent.
    if (status == Connected)
        updateSubscriptions(true, QStringList());
    emit connectionStatusChanged();
}

// Unlike setConnectionStatus(), this signals even if the status stays the same, as the handle may
// differ, and it sends no subscriptions.
void Machine::setHandleAndStatus(int handle, ConnectionStatus status)
{
    // Another device, or none: what was known of the former one goes.
    forgetInterruptedReset(status == Virtual ? "unpaired" : "paired");
    if (m_modelMismatch || !m_deviceModel.isEmpty()) {
        m_modelMismatch = false;
        m_deviceModel.clear();
        emit modelMismatchChanged();
    }
    m_handle = handle;
    m_connectionStatus = status;
    if (status == Virtual || status == Disconnected) {
        // Nothing of the former device's connection carries over.
        m_refreshBuffer.clear();
        dropConflictResolution();
    }
    emit connectionStatusChanged();
}

void Machine::setClashAddress(const QString &address)
{
    if (address == m_clashAddress)
        return;
    m_clashAddress = address;
    emit clashAddressChanged();
}

// Address and model name are taken in each state. Other values are ignored on a model mismatch,
// buffered while Refreshing, dropped while ConnectedDirty and applied otherwise.
void Machine::handleComMessage(const ComMessage &msg)
{
    switch (msg.type) {
    case ComMessage::Write:
        if (msg.name == QLatin1String("ip_address")) {
            m_ipAddress = msg.value.toString();
            emit ipAddressChanged();
            return;
        }
        // Handled ahead of the mismatch test, since this message is what can lift a mismatch.
        if (msg.name == QLatin1String("model_name")) {
            onDeviceModelAnnounced(msg.value.toString());
            return;
        }
        // Nothing of another model's device is taken, not even its identity.
        if (m_modelMismatch)
            return;
        if (m_connectionStatus == Refreshing) {
            // Held back until device_handle, the closing answer, has come, so that the local
            // values are not overwritten one by one meanwhile.
            m_refreshBuffer.insert(msg.name, msg.value);
            if (msg.name == DeviceHandleName)
                onNetworkCloneRefreshed();
            return;
        }
        if (m_connectionStatus == ConnectedDirty)
            return;
        applyDeviceValue(msg.name, msg.value, msg.slotIndex);
        return;
    case ComMessage::Connected:
        if (m_modelMismatch) {
            qWarning() << "Connection of machine" << name() << "left unused: the device is a" << m_deviceModel
                       << "not a" << modelName();
            return;
        }
        if (m_connectionStatus == Connected)
            qCritical() << "received a Connect message while already connected";
        m_refreshBuffer.clear();
        m_rereadRounds = 0;
        // An orphan goes straight to Connected, so the device's answers are applied as they come
        // and not buffered.
        if (m_system && m_system->isOrphan(this)) {
            setConnectionStatus(Connected);
            refresh();
            return;
        }
        // The status goes first: from Disconnected, refresh() would take its offline branch and
        // read nothing.
        setConnectionStatus(Refreshing);
        refresh();
        if (!m_isDoneInitializingBank) {
            // A bank initialisation interrupted by the reconnection ends as
            // incomplete; its pending check no longer reports.
            ++m_bankGeneration;
            m_isDoneInitializingBank = true;
            m_hasIncompletePresetBank = true;
            emit isDoneInitializingBankChanged();
            emit hasIncompletePresetBankChanged();
        }
        if (m_system && !m_system->isDonePairing()) {
            m_system->actionSetIsDonePairing(true);
            m_system->actionSetHasIncompletePairing(true);
        }
        return;
    case ComMessage::Disconnected:
        m_refreshBuffer.clear();
        dropConflictResolution();
        setConnectionStatus(Disconnected);
        return;
    default:
        qInfo() << "Unhandled message type " << msg.type;
        return;
    }
}

// Merges the names the views need with those from setRemoteSubscriptions(), adding a remote name
// only if it is missing. Without a host the default view state applies, and the machine counts as
// neither orphan nor current.
void Machine::updateSubscriptions(bool force, const QStringList &extraReads)
{
    SubscriptionViewState view;
    bool orphan = false;
    bool current = false;
    if (m_system) {
        view.workspaceViewId = m_system->workspaceViewId();
        view.settingsViewId = m_system->settingsViewId();
        view.settingsEqId = m_system->settingsEqId();
        view.subSettingsEqId = m_system->subSettingsEqId();
        orphan = m_system->isOrphan(this);
        current = m_system->currentMachine() == this;
    }
    QStringList list = SubscriptionLists::subscriptionList(modelName(), orphan, current, view);
    for (const QString &name : qAsConst(m_remoteSubscriptions)) {
        if (!list.contains(name))
            list.append(name);
    }

    if (!orphan && current) {
        if (m_connectionStatus == Virtual
            && (m_stereoLinkAb->value() == QLatin1String("true") || m_stereoLinkCd->value() == QLatin1String("true"))) {
            // Offline, the application itself makes the linked modules follow.
            actionLinkParametersforVirtualMachine();
        }
        // The machine set-up page shows the firmware version: let it re-read.
        if (view.settingsViewId == SettingsView::MachineSetup)
            emit firmwareVersionChanged();
    }

    // An unchanged list costs no traffic, and the extra reads go with it.
    if (force || list != m_currentSubscriptions)
        sendSubscriptions(list, extraReads);
}

// Not forced: a remote name that a view already subscribes to leaves the merged list as it was and
// sends nothing.
void Machine::setRemoteSubscriptions(const QStringList &names)
{
    if (names == m_remoteSubscriptions)
        return;
    m_remoteSubscriptions = names;
    updateSubscriptions(false, QStringList());
}

void Machine::sendSubscriptions(const QStringList &list, const QStringList &extraReads)
{
    // Noted even when nothing can be sent, so an equal list in updateSubscriptions() does not
    // prove that the device has it.
    m_currentSubscriptions = list;
    const quint16 handle = quint16(m_handle);
    if (m_connectionStatus == Connected) {
        // The device keeps what it was subscribed to: clear it first.
        sendToDevice(ComMessage(handle, ComMessage::CancelSubscriptions, QString()));
        for (const QString &name : list) {
            sendToDevice(ComMessage(handle, ComMessage::Subscribe, name));
            sendToDevice(ComMessage(handle, ComMessage::Read, name));
        }
        for (const QString &name : extraReads)
            sendToDevice(ComMessage(handle, ComMessage::Read, name));
        emit subscriptionsSent();
        return;
    }
    // No device to report: show each value as the device would store it.
    const SlotMap &map = SlotMap::slotMapForModel(modelName());
    for (const QStringList *names : {&list, &extraReads}) {
        for (const QString &name : *names) {
            Parameter *parameter = m_registry.value(name);
            const SlotDef &def = map.slotByName(name);
            if (!parameter || !def.isValid())
                continue;
            parameter->setValue(def.decode(def.encode(parameter->value())));
        }
    }
}

// --- Records of the device ---------------------------------------------------

void Machine::onOutputsMetadataChanged()
{
    onOutputsMetadataReceived();
    const OutputsMetadata md = m_outputsMetadata->get();
    for (int i = 0; i < m_outputs.size(); ++i) {
        // value() gives 0 for an output beyond the end of a short list, the same value that
        // onOutputModulePresetNumberChanged() uses to clear an id.
        m_outputs.at(i)->setPresetId(md.presetIds.value(i));
        m_outputs.at(i)->setSyncId(md.syncIds.value(i));
    }
    runPendingStereoLinkAdjustments();
}

void Machine::onOutputModulePresetNumberChanged(int outIndex)
{
    // outIndex counts from 0. The record is written as a whole, so the ids of the other outputs
    // have to be carried over from this base.
    OutputsMetadata md = outputsMetadataBase();
    if (outIndex < 0 || outIndex >= md.presetIds.size() || outIndex >= md.syncIds.size()) {
        qWarning() << "onOutputModulePresetNumberChanged: no output at index" << outIndex;
        return;
    }
    md.presetIds[outIndex] = 0;
    md.syncIds[outIndex] = 0;
    writeOutputsMetadata(md);
}

void Machine::onMachineMetadataChanged()
{
    emit positionChanged();
}

// Sets the groups of each input to neutral and then writes a default membership record. Only
// Disconnected is refused: a Virtual machine takes the writes locally.
void Machine::flushOverlays()
{
    qInfo() << "flushing Overlays for machine" << m_handle << name();
    if (m_connectionStatus == Disconnected) {
        qInfo() << "Can't clear overlays because of a disconnection";
        return;
    }
    for (int n = 1; n <= m_inputs.size(); ++n) {
        for (int g = 1; g <= GroupsMetadata::GroupCount; ++g) {
            const QString prefix = QStringLiteral("in/%1/group/%2/").arg(n).arg(g);
            for (const auto &field : neutralGroupFields())
                writeParameter(prefix + field.first, field.second);
        }
    }
    writeParameter(QStringLiteral("overlays"), QVariant::fromValue(GroupsMetadata()));
}

// Judges by the local record. On a connected machine flushOverlays() only sends, so the result
// reflects the clearing only once the device's echo has come in.
void Machine::checkClearOverlays()
{
    qInfo() << "checkClearOverlays for machine" << name();
    const GroupsMetadata md = m_overlays->get();
    bool member = false;
    for (const QList<bool> &modules : md.isInModulesGroup)
        member = member || modules.contains(true);
    m_lastOverlaysClearResult = !member;
    if (member) {
        qInfo() << "Overlays clear failed on machine" << name();
        emit overlaysClearedFailed();
    } else {
        qInfo() << "Overlays clear succeeded on machine" << name();
        emit overlaysCleared();
    }
}

// --- Actions ------------------------------------------------------------------

void Machine::actionLocate()
{
    m_locate->write(true);
}

void Machine::actionSetMute(bool mute)
{
    m_muteAll->write(mute);
}

void Machine::actionSetPower(bool power)
{
    m_powerOn->write(power);
}

void Machine::actionSetName(const QString &name)
{
    m_name->write(name);
}

void Machine::actionSetPosition(QPoint point)
{
    const MachineMetadata before = m_metadata->get();
    MachineMetadata md = before;
    md.x = point.x();
    md.y = point.y();
    m_metadata->write(md);
    // Move at once, before any echo, and tell the views even when unchanged
    // (once: an offline write has already applied the change).
    m_metadata->setValue(QVariant::fromValue(md));
    if (before == md)
        emit m_metadata->valueChanged();
}

// Only a Virtual machine may change its model, as a paired one stands for a device with a model of
// its own. The new value leads through modelChanged to onModelChanged(), which rebuilds the
// channels.
void Machine::actionSetModel(const QString &model)
{
    if (m_connectionStatus != Virtual) {
        qCritical() << "Attempt to change model on a paired machine!";
        return;
    }
    m_model->actionSet(model);
}

// Returns indexes from 0, while slot names count from 1: if out/1/source and out/3/source hold the
// name, the result is 0 and 2, and moduleLength() gives 2.
QList<int> Machine::moduleIndexList(const QString &moduleName) const
{
    QList<int> indexes;
    for (int i = 0; i < m_outputs.size(); ++i) {
        const Parameter *routing = m_registry.value(QStringLiteral("out/%1/source").arg(i + 1));
        if (routing && routing->value().toString() == moduleName)
            indexes.append(i);
    }
    return indexes;
}

int Machine::moduleLength(const QString &moduleName) const
{
    return moduleIndexList(moduleName).size();
}

// More than a query: with two outputs on DSP A and one on DSP B it returns false and also switches
// the A/B link off. The signal goes out on each call, changed or not.
bool Machine::isABCompatible()
{
    m_isABCompatible = moduleLength(QStringLiteral("DSP A")) == moduleLength(QStringLiteral("DSP B"));
    if (!m_isABCompatible)
        m_stereoLinkAb->actionSet(QStringLiteral("false"));
    emit isABCompatibleChanged();
    return m_isABCompatible;
}

bool Machine::isCDCompatible()
{
    m_isCDCompatible = moduleLength(QStringLiteral("DSP C")) == moduleLength(QStringLiteral("DSP D"));
    return m_isCDCompatible;
}

// --- Slot-name classes -----------------------------------------------------------

bool Machine::isStatusValue(const QString &name)
{
    // Matched at the end of the name, so "/meter" covers the meters of all channels. Both the
    // refresh and the configuration leave these readings out.
    static const QStringList endings = {
        QStringLiteral("/meter"),
        QStringLiteral("lindex_card_type"),
        QStringLiteral("firmware_version"),
        QStringLiteral("/xmax_gain_reduction"),
        QStringLiteral("/tmax_gain_reduction"),
        QStringLiteral("/amp_protec_gain_reduction"),
        QStringLiteral("/amp_driver_protection"),
        QStringLiteral("/current_gain_reduction"),
        QStringLiteral("source_wat3"),
    };
    for (const QString &ending : endings) {
        if (name.endsWith(ending))
            return true;
    }
    return false;
}

bool Machine::isNonConfigurationName(const QString &name)
{
    return nonConfigurationNames().contains(name);
}

// Wider than the configuration in places: power_on and "out/1/amplifier_bridge" are read in a
// refresh although isConfigurationParameter() rejects them.
bool Machine::isRefreshableParameter(const QString &name)
{
    return !isNonConfigurationName(name) && !name.startsWith(QLatin1String("preset/"))
           && name != QLatin1String("locate") && !isStatusValue(name);
}

// The narrower classes below build on this one. The answer depends on the model: "out/5/gain" is a
// setting on "Pelion" but not on an amplifier, where the excluded part "out/5" matches.
bool Machine::isConfigurationParameter(const QString &name, const QString &modelName)
{
    if (isNonConfigurationName(name) || name == QLatin1String("model_name") || name.startsWith(QLatin1String("preset/"))
        || name == QLatin1String("power_on") || name.contains(QLatin1String("amplifier_bridge")) || isStatusValue(name)
        || name == QLatin1String("locate"))
        return false;
    if (!isProcessorModel(modelName)) {
        for (const QString &part : amplifierExcludedParts()) {
            if (name.contains(part))
                return false;
        }
    }
    return true;
}

// Leaves out the group values and the membership record, so a session entry stores no overlays.
bool Machine::isSessionParameter(const QString &name, const QString &modelName)
{
    return isConfigurationParameter(name, modelName) && !name.contains(QLatin1String("group"))
           && !name.contains(QLatin1String("overlays"));
}

// Narrower again: name and position belong to one particular machine and stay out of a
// configuration file.
bool Machine::isConfigFileParameter(const QString &name, const QString &modelName)
{
    return isSessionParameter(name, modelName) && name != QLatin1String("name") && name != QLatin1String("metadata");
}

// --- Session entry --------------------------------------------------------------

QJsonValue Machine::toSessionJson() const
{
    QJsonObject json;
    const QString model = modelName();
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        if (isSessionParameter(it.key(), model))
            json.insert(it.key(), it.value()->toJson());
    }
    // isSessionParameter() rejects model_name, and the handle is a plain member, so both are added
    // by hand; fromSessionJson() needs them to build the machine.
    json.insert(QStringLiteral("model_name"), model);
    json.insert(QStringLiteral("handle"), m_handle);
    return json;
}

// Returns null for an entry it skips. Otherwise the machine is built first, with the defaults of
// its model, and the stored values go over them, so a member missing from the entry keeps its
// default.
Machine *Machine::fromSessionJson(MachineHost *system, const QJsonValue &value)
{
    const QJsonObject json = value.toObject();
    // A missing handle reads as 0, as any missing member does.
    const QJsonValue handleMember = json.value(QStringLiteral("handle"));
    // A member that is not a number becomes -1 and fails the range test. Fractions fail against
    // floor(): 3.5 is refused, while 3.0 passes as handle 3.
    const double number = handleMember.isUndefined() ? 0 : handleMember.toDouble(-1);
    if (!(handleMember.isUndefined() || handleMember.isDouble()) || number < 0 || number > MaxVirtualHandle
        || number != std::floor(number)) {
        qWarning() << "Session entry skipped: the handle is not a whole number from 0 to" << MaxVirtualHandle
                   << handleMember;
        return nullptr;
    }
    const int handle = int(number);
    const QString model = json.value(QStringLiteral("model_name")).toString();
    if (!MachineModel::modelNames().contains(model)) {
        qWarning() << "Session entry with an unknown model name skipped:" << model;
        return nullptr;
    }
    Machine *machine = new Machine(system, handle, model);
    machine->readSessionValues(json);
    return machine;
}

void Machine::readSessionValues(const QJsonObject &json)
{
    const QString model = modelName();
    FileValues values(QStringLiteral("Session entry %1").arg(m_handle));
    const QMap<QString, Parameter *> registry = m_registry;
    for (auto it = registry.cbegin(); it != registry.cend(); ++it) {
        if (!isSessionParameter(it.key(), model))
            continue;
        // An undefined result leaves the parameter with the value the constructor gave it.
        const QJsonValue member = values.check(*it.value(), json.value(it.key()));
        if (member.isUndefined())
            continue;
        it.value()->fromJson(member);
    }
    values.log();
}
