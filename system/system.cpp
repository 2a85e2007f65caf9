/*
 * Keeps the state of a running session: its machines and groups, the selection, the views shown
 * and the network switch. Device messages enter through onComMessage() and comValues(), which find
 * the machine by its handle; a model name from an unknown handle makes a new orphan, which joins
 * the session after its overlays are checked. The maps are changed before their signals are sent,
 * because the handlers connected in the constructor copy them into the list models, the journal
 * and the dispatcher. Selecting a machine or a view renews subscriptions, so the new value must be
 * stored first.
 */
#include "system.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

#include "appversion.h"
#include "comdispatch.h"
#include "differencemodel.h"
#include "firmwareimage.h"
#include "input.h"
#include "instancelock.h"
#include "machine.h"
#include "output.h"
#include "presetinfo.h"
#include "settingsview.h"
#include "snapshotstore.h"
#include "workspaceview.h"

namespace {
// Workspace placement: a grid of candidate places and the clearance around items.
constexpr int CandidateXs[] = {250, 450, 650, 850};
// The candidate rows lie at y = 50, 125 and so on to 50 + 9 * 75 = 725, in each of the four
// columns.
constexpr int CandidateFirstY = 50;
constexpr int CandidateRows = 10;
constexpr int CandidateStepY = 75;
constexpr int ClearanceX = 200;
constexpr int ClearanceY = 75;

const QString Milliseconds = QStringLiteral("milliseconds");
const QString Meters = QStringLiteral("meters");
const QString UnsavedFilename = QStringLiteral("- unsaved -");

// The version file carried beside each family's firmware image: a JSON
// object whose "version" is a number. Anything else keeps the last value.
double readEmbeddedFirmwareVersion(const QString &path, double previous)
{
    // Called before the open below, since the paths passed in are resource paths.
    FirmwareImage::initResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo() << "Could not open embedded firmware version file" << path;
        return previous;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        qInfo() << "Embedded firmware version file is not a JSON object" << path;
        return previous;
    }
    return doc.object().value(QLatin1String("version")).toDouble(0);
}

// Shows a map to QML as a list without copying it: the map's address travels as the list's data,
// so the map must live as long as the owner. The items come in ascending key order, that is by
// handle for the machines. The const is cast away only to fit the data pointer; both functions
// read through a const map again.
template <typename T>
QQmlListProperty<T> mapListProperty(QObject *owner, const QMap<int, T *> *map)
{
    using List = QQmlListProperty<T>;
    return List(
        owner, const_cast<QMap<int, T *> *>(map),
        [](List *list) { return static_cast<const QMap<int, T *> *>(list->data)->size(); },
        [](List *list, int index) -> T * {
            const auto *m = static_cast<const QMap<int, T *> *>(list->data);
            if (index < 0 || index >= m->size())
                return nullptr;
            // QMap has no direct access by position, so this steps through the map up to the
            // index.
            return (m->cbegin() + index).value();
        });
}
} // namespace

System::System(QObject *parent, const ComClientTiming &clientTiming, int overlaysCheckDelayMs,
    const SystemTiming &systemTiming, InstanceLock *instanceLock)
    : GroupHost(parent)
    , m_dispatch(new ComDispatch(this, clientTiming))
    , m_overlaysCheckDelayMs(overlaysCheckDelayMs)
    , m_systemTiming(systemTiming)
    , m_delayUnit(Milliseconds)
{
    ComMessage::registerMetaType();
    m_presetLibrary.load(this);
    emit presetsChanged();
    m_snapshots = new SnapshotStore(this);
    m_differences = new DifferenceModel(this);

    // Made before m_eqCompare and m_eventLog, which are handed the journal.
    m_journal = new EditJournal(this);
    connect(this, &System::groupsChanged, m_journal, &EditJournal::noteChange);
    m_eqCompare = new EqCompare(this, m_journal);
    // A save written: what follows is unsaved again.
    connect(this, &System::isSavedChanged, this, [this] {
        if (isSaved())
            m_journal->markSaved();
    });
    m_orphanModel = new MachineListModel(this);
    m_machineModel = new MachineListModel(this);
    connect(this, &System::orphansChanged, this, [this] { m_orphanModel->sync(m_orphans.values()); });
    connect(this, &System::machinesChanged, this, [this] {
        m_machineModel->sync(m_machines.values());
        // A machine that left the session takes its steps with it.
        const QList<Machine *> machines = m_machines.values();
        m_journal->keepMachines(QSet<Machine *>(machines.cbegin(), machines.cend()));
        m_journal->noteChange();
        // Only handles of the network range are passed on: a virtual machine lies above it and has
        // no device to be reached.
        QSet<quint16> handles;
        for (auto it = m_machines.cbegin(); it != m_machines.cend(); ++it) {
            if (it.key() <= Machine::MaxNetworkHandle)
                handles.insert(quint16(it.key()));
        }
        m_dispatch->setSessionHandles(handles);
    });
    m_eventLog = new EventLog(this);
    m_eventLog->watchSystem(this);
    m_eventLog->watchJournal(m_journal);
    m_systemCheck = new SystemCheck(this, m_eventLog);
    // Runs through the whole session at each change, so watch() is called again for machines it
    // has already been given.
    connect(this, &System::machinesChanged, this, [this] {
        for (Machine *m : qAsConst(m_machines))
            m_eventLog->watch(m);
    });

    // Set before startNetwork() below, so that the first messages find a receiver.
    m_dispatch->setReceiver(this);
    connect(m_dispatch, &ComDispatch::otherInstanceRunningDetected, this, &System::onNetworkConflictDetected);
    connect(m_dispatch, &ComDispatch::otherInstanceRunningDisappeared, this, &System::onNetworkConflictResolved);
    connect(m_dispatch, &ComDispatch::addressClash, this, [this](quint16 handle, const QString &other) {
        if (Machine *machine = machineByHandle(handle))
            machine->setClashAddress(other);
    });
    connect(this, &System::connectionLostChanged, this, [this] {
        if (m_connectionLost)
            return;
        // Every group reads its values again once no machine is lost.
        const QList<Group *> groups = m_groups.values();
        for (Group *group : groups)
            group->refresh();
    });
    // The bypass shown belongs to the selected machine or group and to the chosen EQ, so it is
    // read again when one of these changes.
    connect(this, &System::currentMachineChanged, this, &System::retrieveBypass);
    connect(this, &System::currentGroupChanged, this, &System::retrieveBypass);
    connect(this, &System::currentSettingsEqIdChanged, this, &System::retrieveBypass);
    connect(this, &System::currentSubSettingsEqIdChanged, this, &System::retrieveBypass);

    if (instanceLock) {
        m_instanceLock = instanceLock;
        m_instanceLockTimer = new QTimer(this);
        // Asked once a second, because another instance can take the lock over at any time while
        // this one runs.
        m_instanceLockTimer->setInterval(1000);
        connect(m_instanceLockTimer, &QTimer::timeout, this, &System::checkInstanceLock);
        m_instanceLockTimer->start();
        // Clearing the flag here keeps the network from being started below. The conflict flag
        // also keeps readSessionSettings() from switching it on from the stored value.
        if (!instanceLock->tryAcquire()) {
            qWarning() << "Another instance of the application runs on this computer (process"
                       << instanceLock->holderPid() << "): the network stays off";
            m_networkEnabled = false;
            m_localInstanceConflict = true;
        }
    }
    if (m_networkEnabled)
        m_dispatch->startNetwork();
    // Comes last, since it sends view signals and calls setNetworkEnabled(), which need the
    // dispatcher and the objects made above. A stored "off" stops the network that was started
    // just before.
    readSessionSettings();
}

// finishSessionSave() has to take its entry off m_pendingSaves, or the loop below would not end.
System::~System()
{
    // A save still waiting for a refresh is written now, with what the
    // machines hold: closing never loses the file the user asked for.
    while (!m_pendingSaves.isEmpty())
        finishSessionSave(m_pendingSaves.first());
    writeSessionSettings();
    // Machines go before the dispatcher: their last writes may still reach it.
    QSet<Machine *> all;
    // Collected in a set, so that a machine found in more than one of the maps is deleted once.
    for (Machine *machine : qAsConst(m_machines))
        all.insert(machine);
    for (Machine *machine : qAsConst(m_orphans))
        all.insert(machine);
    for (Machine *machine : qAsConst(m_heldMachines))
        all.insert(machine);
    // The maps and pointers are emptied before the deletes, so a call that comes back here from a
    // machine's destructor does not find one that is already gone.
    m_machines.clear();
    m_orphans.clear();
    m_heldMachines.clear();
    m_currentMachine = nullptr;
    m_toPairMachine = nullptr;
    qDeleteAll(all);
    const QList<Group *> groups = m_groups.values();
    m_groups.clear();
    m_currentGroup = nullptr;
    m_editingGroup = nullptr;
    qDeleteAll(groups);
    // Without a receiver the dispatcher has nobody to call while it is taken down. The null
    // pointer set afterwards makes sendMessage() drop whatever still comes.
    m_dispatch->setReceiver(nullptr);
    delete m_dispatch;
    m_dispatch = nullptr;
}

void System::sendMessage(const ComMessage &msg)
{
    if (m_dispatch)
        m_dispatch->dispatch(msg);
}

void System::dropDeviceConnection(Machine *machine)
{
    // Only the connection of the machine that holds the handle.
    if (!m_dispatch || !machine || machine->connectionStatus() == Machine::Virtual)
        return;
    const int handle = machine->handle();
    // Either place will do: the session or the orphans, or the machines held for a pending save. A
    // machine in neither has given its handle up, and closing the connection could cut off another
    // one that uses it now.
    if (machineByHandle(handle) != machine && m_heldMachines.value(handle) != machine)
        return;
    m_dispatch->disconnectClient(quint16(handle));
}

// Goes by the handle, not by the pointer.
bool System::isOrphan(const Machine *machine) const
{
    return machine && m_orphans.contains(machine->handle());
}

Machine *System::machineByHandle(int handle) const
{
    if (Machine *machine = m_machines.value(handle))
        return machine;
    return m_orphans.value(handle);
}

// Goes down the first column, (250, 50), (250, 125) and on, before it tries x = 450, and takes the
// first place with enough room to all machines and groups.
QPoint System::findCandidatePosition() const
{
    QList<QPoint> taken;
    for (const Machine *machine : m_machines)
        taken.append(machine->position());
    for (const Group *group : m_groups)
        taken.append(group->position());
    for (int x : CandidateXs) {
        for (int row = 0; row < CandidateRows; ++row) {
            const int y = CandidateFirstY + row * CandidateStepY;
            bool free = true;
            for (const QPoint &p : taken) {
                // Both distances must be too small for a clash. An item at (250, 50) blocks
                // neither (450, 50), exactly 200 away, nor (250, 125), exactly 75 away; one at
                // (300, 100) blocks both, being 150 and 50, then 50 and 25 away.
                if (qAbs(p.x() - x) < ClearanceX && qAbs(p.y() - y) < ClearanceY) {
                    free = false;
                    break;
                }
            }
            if (free)
                return QPoint(x, y);
        }
    }
    // All 40 places are taken: the first one is used again and the items overlap.
    return QPoint(CandidateXs[0], CandidateFirstY);
}

QQmlListProperty<Machine> System::orphans()
{
    return mapListProperty(this, &m_orphans);
}

QQmlListProperty<Machine> System::machines()
{
    return mapListProperty(this, &m_machines);
}

QQmlListProperty<Group> System::groups()
{
    return mapListProperty(this, &m_groups);
}

QQmlListProperty<PresetInfo> System::presets()
{
    return QQmlListProperty<PresetInfo>(
        this, const_cast<QList<PresetInfo *> *>(&m_presetLibrary.presets()),
        [](QQmlListProperty<PresetInfo> *list) { return static_cast<QList<PresetInfo *> *>(list->data)->size(); },
        [](QQmlListProperty<PresetInfo> *list, int index) {
            // value() gives a null pointer for an index outside the list, where at() would not
            // allow it.
            return static_cast<QList<PresetInfo *> *>(list->data)->value(index);
        });
}

SubscriptionViewState System::subscriptionViewState() const
{
    SubscriptionViewState view;
    view.workspaceViewId = m_workspaceViewId;
    view.settingsViewId = m_settingsViewId;
    view.settingsEqId = m_settingsEqId;
    view.subSettingsEqId = m_subSettingsEqId;
    return view;
}

QString System::filename() const
{
    return m_filename.isEmpty() ? UnsavedFilename : m_filename;
}

double System::appVersion() const
{
    return AppVersion::version;
}

double System::appSubVersion() const
{
    return AppVersion::subVersion;
}

// The file is read at each call. The member only carries the last value for a file that cannot be
// read, which is why a const method may change it.
double System::pelionFirmwareVersion() const
{
    m_pelionFirmwareVersion = readEmbeddedFirmwareVersion(
        QStringLiteral(":/firmwares/Pelion/pelion_firmware_version.json"), m_pelionFirmwareVersion);
    qInfo() << "pelion firmware version:" << m_pelionFirmwareVersion;
    return m_pelionFirmwareVersion;
}

double System::pelionfFirmwareVersion() const
{
    m_pelionfFirmwareVersion = readEmbeddedFirmwareVersion(
        QStringLiteral(":/firmwares/PelionF/pelionf_firmware_version.json"), m_pelionfFirmwareVersion);
    qInfo() << "pelion __F__ firmware version:" << m_pelionfFirmwareVersion;
    return m_pelionfFirmwareVersion;
}

double System::arcoFirmwareVersion() const
{
    m_arcoFirmwareVersion = readEmbeddedFirmwareVersion(QStringLiteral(":/firmwares/Arco/arco_firmware_version.json"),
                                                        m_arcoFirmwareVersion);
    return m_arcoFirmwareVersion;
}

double System::arcofFirmwareVersion() const
{
    m_arcofFirmwareVersion = readEmbeddedFirmwareVersion(
        QStringLiteral(":/firmwares/ArcoF/arcof_firmware_version.json"), m_arcofFirmwareVersion);
    return m_arcofFirmwareVersion;
}

// --- Device messages and the machine sets ------------------------------------

void System::onComMessage(ComMessage msg)
{
    // Concerns the whole application and not one machine, so it is handled before any handle is
    // looked up.
    if (msg.type == ComMessage::OfflineRequested) {
        onOfflineRequested(msg.value.toString());
        return;
    }
    // A machine of an earlier session that a pending save still waits for
    // keeps its connection until it has finished refreshing.
    if (Machine *held = m_heldMachines.value(msg.handle)) {
        held->handleComMessage(msg);
        return;
    }
    if (Machine *orphan = m_orphans.value(msg.handle)) {
        if (msg.type == ComMessage::Disconnected) {
            // Out of the map before the signal, so the list model is synced without it; only then
            // is the machine retired.
            m_orphans.remove(msg.handle);
            emit orphansChanged();
            retireMachine(orphan);
            return;
        }
        orphan->handleComMessage(msg);
        return;
    }
    // A session machine is not removed when its device disconnects: it gets that message like any
    // other and stays in the session.
    if (Machine *machine = m_machines.value(msg.handle)) {
        machine->handleComMessage(msg);
        return;
    }
    // An unknown handle becomes a machine only by telling its model. Anything else it sends before
    // that is logged and dropped.
    if (msg.type == ComMessage::Write && msg.name == QLatin1String("model_name")) {
        const QString model = msg.value.toString();
        qInfo() << "New orphan machine of type" << model << "found on network";
        Machine *machine = new Machine(this, msg.handle, model);
        m_orphans.insert(msg.handle, machine);
        machine->updateSubscriptions(true, QStringList());
        emit orphansChanged();
        return;
    }
    qInfo() << "Unexpected message " << msg.type;
}

void System::comValues(quint16 handle, const ComReports &reports, int from, int to)
{
    // Found as onComMessage() finds the machine of each message, once for the run.
    Machine *machine = m_heldMachines.value(handle);
    if (!machine)
        machine = m_orphans.value(handle);
    if (!machine)
        machine = m_machines.value(handle);
    if (machine) {
        machine->applyDeviceValues(reports, from, to);
        return;
    }
    // No machine has this handle yet, so the reports go one by one: a model name among them makes
    // the orphan, and those after it reach the new machine. `from` is included, `to` is not.
    for (int i = from; i < to; ++i)
        onComMessage(reports.message(handle, i));
}

void System::addMachineToSession(Machine *machine)
{
    // In the map before the subscriptions are renewed, as these differ between a session machine
    // and an orphan.
    m_machines.insert(machine->handle(), machine);
    machine->updateSubscriptions(true, QStringList());
    machine->onOutputsMetadataChanged();
    emit machinesChanged();
}

// Takes the first free number, so the handle of a deleted virtual machine is used again.
int System::newVirtualHandle() const
{
    int handle = FirstVirtualHandle;
    while (m_machines.contains(handle))
        ++handle;
    return handle;
}

void System::actionAddVirtualMachine()
{
    // A machine's first name and place come with it: nothing to undo.
    const NotAnEdit notAnEdit(m_journal);
    int virtuals = 0;
    for (auto it = m_machines.cbegin(); it != m_machines.cend(); ++it)
        virtuals += it.key() > Machine::MaxNetworkHandle ? 1 : 0;
    Machine *machine = new Machine(this, newVirtualHandle(), QStringLiteral("Pelion"));
    machine->actionSetName(QStringLiteral("Machine %1").arg(virtuals + 1));
    // Asked before the machine is in m_machines, so its own starting position does not count as
    // taken.
    machine->actionSetPosition(findCandidatePosition());
    addMachineToSession(machine);
    qInfo() << "Adding virtual machine" << machine->name() << "to the session";
}

void System::actionAddOrphanMachineToSession(Machine *machine)
{
    if (!machine || !isOrphan(machine))
        return;
    // The addition runs in steps: the overlays are flushed now and checked after the delay, and
    // the machine enters the session when it reports them cleared.
    machine->flushOverlays();
    // One pending completion per machine: a retry after a failed check
    // replaces it, and a completed addition drops it, so a later overlays
    // check of the session machine does not move it again.
    disconnect(m_pendingAdditions.take(machine));
    m_pendingAdditions.insert(machine, connect(machine, &Machine::overlaysCleared, this, [this, machine] {
        disconnect(m_pendingAdditions.take(machine));
        completeOrphanAddition(machine);
    }));
    QPointer<Machine> guard(machine);
    QTimer::singleShot(m_overlaysCheckDelayMs, this, [this, guard] {
        // The machine may have been deleted or may have left the orphans during the delay. It is
        // searched by pointer, because a deleted machine can no longer be asked for its handle.
        bool stillOrphan = false;
        for (const Machine *orphan : qAsConst(m_orphans))
            stillOrphan = stillOrphan || orphan == guard.data();
        if (!guard || !stillOrphan) {
            onMachineOverlaysClearedFailed();
            qInfo() << "Machine was disconnected before overlays check";
            return;
        }
        guard->checkClearOverlays();
    });
}

void System::completeOrphanAddition(Machine *machine)
{
    const NotAnEdit notAnEdit(m_journal);
    // Out of the orphans first: the subscriptions renewed on entering the
    // session must be those of a session machine (names, metadata, overlays).
    m_orphans.remove(machine->handle());
    addMachineToSession(machine);
    machine->actionSetPosition(findCandidatePosition());
    // The machine takes over the state of the global switch, so one that joins a muted session is
    // muted too.
    machine->actionSetMute(m_muteAll);
    emit orphansChanged();
    qInfo() << "Adding machine" << machine->name() << "to the session";
}

void System::deleteMachine(Machine *machine)
{
    if (!machine)
        return;
    // Clears the selection whichever machine is selected, while the one to be deleted is still in
    // the map.
    setCurrentMachine(nullptr);
    emit currentMachineChanged();
    // Out of the map before machinesChanged() is sent: its handlers bring the list model, the
    // journal and the dispatcher's handles in line with what is left.
    m_machines.remove(machine->handle());
    if (machine->connectionStatus() != Machine::Virtual)
        m_dispatch->disconnectClient(quint16(machine->handle()));
    emit machinesChanged();
    // The groups keep members of their own, so each has to let go of the machine before it is
    // retired.
    for (Group *group : qAsConst(m_groups))
        group->removeMachine(machine);
    retireMachine(machine);
}

void System::retireMachine(Machine *machine)
{
    // The caller has already taken the machine out of its map. What is left are the pointers and
    // connections that would outlast it: the pairing choice, a pending addition and every signal
    // connected to this object.
    if (m_toPairMachine == machine) {
        m_toPairMachine = nullptr;
        emit toPairMachineChanged();
    }
    disconnect(m_pendingAdditions.take(machine));
    // Views may still hold it until control returns to the event loop.
    disconnect(machine, nullptr, this, nullptr);
    machine->deleteLater();
}

void System::actionDeleteSelected()
{
    if (Machine *machine = m_currentMachine) {
        if (machine->isDoneReseting() && machine->isDoneInitializingBank()) {
            deleteMachine(machine);
        } else {
            // A factory reset or a bank load is writing to the device: delete
            // when it has finished. The selection stays until then.
            qInfo() << "Deleting machine" << machine->name() << "once its running procedure ends";
            // Shared, because the handler must cut its own connection, and that is known only
            // after connect() has returned.
            auto handler = std::make_shared<QMetaObject::Connection>();
            auto onDone = [this, machine, handler] {
                disconnect(*handler);
                // The machine may have left the session while its procedure ran, and the handle
                // may belong to another one by now.
                if (m_machines.value(machine->handle()) == machine)
                    deleteMachine(machine);
            };
            // With the bank done it must be the reset that still runs. When both run, the bank
            // load is the one waited for.
            if (machine->isDoneInitializingBank())
                *handler = connect(machine, &Machine::isDoneResetingChanged, this, onDone);
            else
                *handler = connect(machine, &Machine::hasIncompletePresetBankChanged, this, onDone);
        }
    }
    if (Group *group = m_currentGroup) {
        setCurrentGroup(nullptr);
        // Found by pointer and not by key. erase() already returns the next position, so only the
        // other branch steps on.
        for (auto it = m_groups.begin(); it != m_groups.end();) {
            if (it.value() == group)
                it = m_groups.erase(it);
            else
                ++it;
        }
        emit groupsChanged();
        // By now the group is neither selected nor in the map, so nothing sent while its members
        // are let go leads back to it from here.
        forgetGroup(group);
        group->clearMembers();
        group->deleteLater();
    }
}

// --- Selection and views ------------------------------------------------------

void System::setCurrentMachine(Machine *machine)
{
    if (machine == m_currentMachine)
        return;
    if (Machine *old = m_currentMachine) {
        // Cleared first so that the old machine drops its settings page.
        m_currentMachine = nullptr;
        old->updateSubscriptions(false, QStringList());
    }
    if (machine) {
        // A machine and a group are not selected together: choosing one clears the other. The two
        // setters do not call each other forever, because neither calls the other when it is given
        // null.
        setCurrentGroup(nullptr);
        // Sent once while the selection is still null and again with the new machine, so a view
        // passes through "none" and does not go straight from one machine to the next.
        emit currentMachineChanged();
        m_currentMachine = machine;
        machine->updateSubscriptions(false, QStringList());
        emit currentMachineChanged();
    } else {
        emit currentMachineChanged();
        m_currentMachine = nullptr;
        emit currentMachineChanged();
    }
}

void System::setCurrentGroup(Group *group)
{
    if (group == m_currentGroup)
        return;
    // Stored before the machine is cleared, so the handlers of currentMachineChanged(),
    // retrieveBypass() among them, already see the new group.
    m_currentGroup = group;
    if (group)
        setCurrentMachine(nullptr);
    refreshSelection();
    emit currentGroupChanged();
}

void System::setEditingGroup(Group *group)
{
    m_editingGroup = group;
    emit editingGroupChanged();
}

void System::refreshSelection()
{
    if (m_currentMachine)
        m_currentMachine->updateSubscriptions(false, QStringList());
    if (m_currentGroup)
        m_currentGroup->refresh();
}

void System::actionSetWorkspaceViewId(int viewId)
{
    if (viewId == m_workspaceViewId)
        return;
    qInfo() << "switching to mode" << viewId;
    m_workspaceViewId = viewId;
    // The workspace view is part of what subscriptions depend on, so all session machines renew
    // theirs and not just the selected one.
    for (Machine *machine : qAsConst(m_machines))
        machine->updateSubscriptions(true, QStringList());
    refreshSelection();
    emit workspaceViewIdChanged();
}

namespace {
// Stores a view id when it changes, renews the selection's subscriptions and
// notifies; an unchanged value does nothing.
template <typename Signal>
void setViewId(System *system, int &member, int value, Signal changed)
{
    if (member == value)
        return;
    // Stored before the refresh, because the subscriptions are worked out from these members
    // through subscriptionViewState().
    member = value;
    system->refreshSelection();
    emit(system->*changed)();
}
} // namespace

void System::actionSetSettingsViewId(int viewId)
{
    setViewId(this, m_settingsViewId, viewId, &System::settingsViewIdChanged);
}

void System::actionSetSettingsEqId(int eqIndex)
{
    setViewId(this, m_settingsEqId, eqIndex, &System::currentSettingsEqIdChanged);
}

void System::actionSetSubSettingsEqId(int subEqIndex)
{
    setViewId(this, m_subSettingsEqId, subEqIndex, &System::currentSubSettingsEqIdChanged);
}

void System::actionSetPresetViewId(int presetViewId)
{
    setViewId(this, m_presetViewId, presetViewId, &System::currentPresetViewIdChanged);
}

void System::actionSetGroupSettingsViewId(int viewId)
{
    setViewId(this, m_groupSettingsViewId, viewId, &System::groupSettingsViewIdChanged);
}

// A mode other than these three changes nothing.
void System::actionSetMode(const QString &mode)
{
    if (mode == QLatin1String("setup"))
        actionSetWorkspaceViewId(WorkspaceView::SetupView);
    else if (mode == QLatin1String("tuning"))
        actionSetWorkspaceViewId(WorkspaceView::TuningView);
    else if (mode == QLatin1String("monitoring"))
        actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
}

// --- Network ------------------------------------------------------------------

void System::actionSetNetworkEnabled(bool enabled)
{
    setNetworkEnabled(enabled, true);
}

// A change by the user also settles the pending request, the instance lock and the conflict flag.
// One made by the program, from the stored settings, a request or a lost lock, must leave these
// alone and passes false.
void System::setNetworkEnabled(bool enabled, bool byUser)
{
    if (byUser) {
        // After a request has switched the network off, m_offByRequest is true and turning it on
        // leaves m_followOfflineRequest false. After the user's own switch-off it is false, and
        // the next request is followed again.
        if (enabled && !m_networkEnabled) {
            // Back on after a request switched it off: the user overrules
            // it, and the next request is only shown.
            m_followOfflineRequest = !m_offByRequest;
            m_offByRequest = false;
            if (!m_offlineRequestedBy.isEmpty()) {
                m_offlineRequestedBy.clear();
                emit offlineRequestedByChanged();
            }
            // The lock is taken before the network starts below. If it is still not held after
            // that, the next checkInstanceLock() switches the network off again.
            if (m_instanceLock && !m_instanceLock->isHeld()) {
                if (!m_instanceLock->takeOver())
                    qWarning() << "Could not take the instance lock over:" << m_instanceLock->path();
            }
            setLocalInstanceConflict(false);
        } else if (!enabled && m_networkEnabled) {
            m_offByRequest = false;
        }
    }
    if (enabled != m_networkEnabled) {
        m_networkEnabled = enabled;
        if (enabled) {
            qInfo() << "Starting the network";
            m_dispatch->startNetwork();
        } else {
            qInfo() << "Stopping the network";
            m_dispatch->stopNetwork();
            // Stopping the network is followed by closing the connections that are already open,
            // of the session machines and of the orphans. Virtual machines have none.
            for (const Machine *machine : qAsConst(m_machines)) {
                if (machine->connectionStatus() != Machine::Virtual)
                    m_dispatch->disconnectClient(quint16(machine->handle()));
            }
            // A copy of the keys, since the end of a connection can remove the orphan from
            // m_orphans while the loop runs.
            const QList<int> orphanHandles = m_orphans.keys();
            for (int handle : orphanHandles)
                m_dispatch->disconnectClient(quint16(handle));
        }
    }
    // Sent even when the value stayed the same, so a view whose switch has already moved reads the
    // real state again.
    emit networkEnabledChanged();
}

void System::actionRequestOfflineOthers()
{
    m_dispatch->requestOthersOffline();
}

void System::onOfflineRequested(const QString &sender)
{
    // The sender is remembered even when the request is not followed, so the views can show who
    // asked.
    if (m_offlineRequestedBy != sender) {
        m_offlineRequestedBy = sender;
        emit offlineRequestedByChanged();
    }
    if (!m_networkEnabled)
        return;
    if (!m_followOfflineRequest) {
        qInfo() << "Set-offline request from" << sender
                << "not followed: the network was turned back on by the user";
        return;
    }
    qInfo() << "Network switched off: the instance at" << sender << "asked";
    // A request is followed once. The flag is set again when the user turns on a network that no
    // request had switched off.
    m_followOfflineRequest = false;
    m_offByRequest = true;
    setNetworkEnabled(false, false);
}

void System::actionAcceptClashAddress(Machine *machine)
{
    // Only the machine that really holds a network handle may accept another address for it.
    if (!machine || machine->handle() > Machine::MaxNetworkHandle
        || machineByHandle(machine->handle()) != machine)
        return;
    if (!m_dispatch->acceptClaimedAddress(quint16(machine->handle())))
        qInfo() << "No other address claims handle" << machine->handle();
}

void System::checkInstanceLock()
{
    if (!m_instanceLock || !m_networkEnabled || m_instanceLock->isHeld())
        return;
    qWarning() << "Another instance of the application on this computer took the network over (process"
               << m_instanceLock->holderPid() << "): switching the network off";
    // Not marked as the user's doing: that would keep later requests working by different rules,
    // while here only the conflict has to be raised.
    setNetworkEnabled(false, false);
    setLocalInstanceConflict(true);
}

void System::setLocalInstanceConflict(bool conflict)
{
    if (conflict == m_localInstanceConflict)
        return;
    m_localInstanceConflict = conflict;
    emit localInstanceConflictChanged();
}

void System::onNetworkConflictDetected()
{
    m_networkConflictDetected = true;
    emit networkConflictDetectedChanged();
}

void System::onNetworkConflictResolved()
{
    m_networkConflictDetected = false;
    emit networkConflictDetectedChanged();
    // The instance that asked is gone. While offline the request stays
    // shown: it is why the network is off.
    if (m_networkEnabled && !m_offlineRequestedBy.isEmpty()) {
        m_offlineRequestedBy.clear();
        emit offlineRequestedByChanged();
    }
}

// --- Machine status -------------------------------------------------------------

void System::checkMachinesConnectionStatus()
{
    // Looks at session machines only; an empty session counts as having lost none.
    bool lost = false;
    for (const Machine *machine : qAsConst(m_machines))
        lost = lost || machine->connectionStatus() == Machine::Disconnected;
    m_connectionLost = lost;
    // Sent at each check, changed or not. The handler in the constructor refreshes all groups each
    // time no machine is lost.
    emit connectionLostChanged();
}

void System::onMachinesRefreshed()
{
    // Goes by the orphans alone, and having none counts as all refreshed.
    bool all = true;
    for (const Machine *orphan : qAsConst(m_orphans))
        all = all && orphan->isRefreshed();
    m_machinesRefreshed = all;
    if (all)
        emit machinesRefreshedChanged();
}

void System::onMachineOverlaysClearedFailed()
{
    // Through false, so the views see a change even when it already failed.
    m_overlaysClearFailed = false;
    emit overlaysClearFailedChanged();
    m_overlaysClearFailed = true;
    emit overlaysClearFailedChanged();
}

void System::onMachineOverlaysCleared()
{
    m_overlaysClearFailed = false;
    emit overlaysClearFailedChanged();
}

void System::actionSetIsDonePairing(bool done)
{
    m_isDonePairing = done;
    emit isDonePairingChanged();
}

void System::actionSetHasIncompletePairing(bool pairing)
{
    m_hasIncompletePairing = pairing;
    emit hasIncompletePairingChanged();
}

void System::actionSetIsDoneLoadingFromFile(bool done)
{
    m_isDoneLoadingFromFile = done;
    // A session loaded starts a history of its own (its values re-applied are not edits).
    m_journal->clear();
    emit isDoneLoadingFromFileChanged();
}

void System::actionSetHasIncompleteLoadedSession(bool incomplete)
{
    m_hasIncompleteLoadedSession = incomplete;
    emit hasIncompleteLoadedSessionChanged();
}

// --- Global switches ------------------------------------------------------------

void System::actionToggleMuteAll()
{
    m_muteAll = !m_muteAll;
    emit muteAllChanged();
    actionRetrieveMuteAll();
}

// Writes the switch to the machines, the other way round from actionRetrieveSleepAll(), which
// works the switch out from them.
void System::actionRetrieveMuteAll()
{
    for (Machine *machine : qAsConst(m_machines))
        machine->actionSetMute(m_muteAll);
}

void System::actionToggleSleepAll()
{
    m_sleepAll = !m_sleepAll;
    emit sleepAllChanged();
    // Only amplifiers sleep: a processor keeps running.
    for (Machine *machine : qAsConst(m_machines)) {
        if (!machine->isProcessor())
            machine->actionSetPower(!m_sleepAll);
    }
}

void System::actionRetrieveSleepAll()
{
    int amplifiers = 0;
    int on = 0;
    for (const Machine *machine : qAsConst(m_machines)) {
        if (machine->isProcessor())
            continue;
        ++amplifiers;
        on += machine->powerOn() ? 1 : 0;
    }
    if (amplifiers == 0)
        return;
    // With three amplifiers, none on means asleep and three on means awake. With one or two on,
    // the switch keeps its last state.
    if (on == 0)
        m_sleepAll = true;
    else if (on == amplifiers)
        m_sleepAll = false;
    emit sleepAllChanged();
}

// Sub id 0 stands for the input itself, and input ids count from 0. From 1 on it counts the
// outputs, so 3 means outputList().at(2), whatever the input id. Without a machine, on another
// page or for an id outside the lists, neither is set and the callers do nothing.
System::BypassChannel System::bypassChannel() const
{
    BypassChannel channel;
    if (!m_currentMachine || m_settingsViewId != SettingsView::Equalizers)
        return channel;
    if (m_subSettingsEqId == 0) {
        if (m_settingsEqId >= 0 && m_settingsEqId < m_currentMachine->inputList().size())
            channel.input = m_currentMachine->inputList().at(m_settingsEqId);
    } else if (m_subSettingsEqId > 0 && m_subSettingsEqId <= m_currentMachine->outputList().size()) {
        channel.output = m_currentMachine->outputList().at(m_subSettingsEqId - 1);
    }
    return channel;
}

void System::retrieveBypass()
{
    // With a group selected there is no current machine, so bypassChannel() finds nothing and the
    // method ends at the return below.
    if (m_currentGroup && m_groupSettingsViewId == 0) {
        m_currentBypass = m_currentGroup->bypass();
        emit currentBypassChanged();
    }
    const BypassChannel channel = bypassChannel();
    if (channel.input)
        m_currentBypass = channel.input->isBypassed();
    else if (channel.output)
        m_currentBypass = channel.output->isBypassed();
    else
        return;
    emit currentBypassChanged();
}

void System::actionToggleBypass()
{
    if (m_currentGroup && m_groupSettingsViewId == 0)
        m_currentGroup->toggleBypass();
    const BypassChannel channel = bypassChannel();
    if (channel.input)
        channel.input->toggleBypass();
    if (channel.output)
        channel.output->toggleBypass();
    // Read back from the channel or group, so the value shown is what it holds after the toggle.
    retrieveBypass();
}

void System::actionSetDelayUnit(const QString &delayUnit)
{
    // Compared letter for letter: "Meters" or "ms" is refused, and the unit in use stays.
    if (delayUnit != Milliseconds && delayUnit != Meters) {
        qInfo() << "wrong delay unit conversion attempt";
        return;
    }
    m_delayUnit = delayUnit;
    emit delayUnitChanged();
}
