#include "system.h"

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "appversion.h"
#include "comdispatch.h"
#include "machine.h"
#include "presetinfo.h"

namespace {
// Workspace placement: a grid of candidate places and the clearance around items.
constexpr int CandidateXs[] = {250, 450, 650, 850};
constexpr int CandidateFirstY = 50;
constexpr int CandidateRows = 10;
constexpr int CandidateStepY = 75;
constexpr int ClearanceX = 200;
constexpr int ClearanceY = 75;
constexpr int OverlaysCheckDelayMs = 5000;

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
            return (m->cbegin() + index).value();
        });
}
} // namespace

System::System(QObject *parent, const ComClientTiming &clientTiming)
    : MachineHost(parent)
    , m_dispatch(new ComDispatch(this, clientTiming))
{
    ComMessage::registerMetaType();
    m_presetLibrary.load(this);
    emit presetsChanged();

    connect(m_dispatch, &ComDispatch::message, this, &System::onComMessage);
    connect(m_dispatch, &ComDispatch::otherInstanceRunningDetected, this, &System::onNetworkConflictDetected);
    connect(m_dispatch, &ComDispatch::otherInstanceRunningDisappeared, this, &System::onNetworkConflictResolved);
    // TODO(groups): re-read every group when no machine is lost any more; bypass follows the selection.

    if (m_networkEnabled)
        m_dispatch->startNetwork();
    // TODO(session settings): read the stored session settings here.
}

System::~System()
{
    // TODO(session settings): write the session settings first.
    // Machines go before the dispatcher: their last writes may still reach it.
    QSet<Machine *> all;
    for (Machine *machine : qAsConst(m_machines))
        all.insert(machine);
    for (Machine *machine : qAsConst(m_orphans))
        all.insert(machine);
    m_machines.clear();
    m_orphans.clear();
    m_currentMachine = nullptr;
    qDeleteAll(all);
    delete m_dispatch;
    m_dispatch = nullptr;
}

void System::sendMessage(const ComMessage &msg)
{
    if (m_dispatch)
        m_dispatch->dispatch(msg);
}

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

QPoint System::findCandidatePosition() const
{
    QList<QPoint> taken;
    for (const Machine *machine : m_machines)
        taken.append(machine->position());
    // TODO(groups): the groups' positions take places too.
    for (int x : CandidateXs) {
        for (int row = 0; row < CandidateRows; ++row) {
            const int y = CandidateFirstY + row * CandidateStepY;
            bool free = true;
            for (const QPoint &p : taken) {
                if (qAbs(p.x() - x) < ClearanceX && qAbs(p.y() - y) < ClearanceY) {
                    free = false;
                    break;
                }
            }
            if (free)
                return QPoint(x, y);
        }
    }
    return QPoint(CandidateXs[0], CandidateFirstY);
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

QQmlListProperty<Machine> System::orphans()
{
    return mapListProperty(this, &m_orphans);
}

QQmlListProperty<Machine> System::machines()
{
    return mapListProperty(this, &m_machines);
}

QQmlListProperty<PresetInfo> System::presets()
{
    return QQmlListProperty<PresetInfo>(
        this, const_cast<QList<PresetInfo *> *>(&m_presetLibrary.presets()),
        [](QQmlListProperty<PresetInfo> *list) { return static_cast<QList<PresetInfo *> *>(list->data)->size(); },
        [](QQmlListProperty<PresetInfo> *list, int index) {
            return static_cast<QList<PresetInfo *> *>(list->data)->value(index);
        });
}

double System::appVersion() const
{
    return AppVersion::version;
}

double System::appSubVersion() const
{
    return AppVersion::subVersion;
}

void System::onComMessage(ComMessage msg)
{
    if (msg.type == ComMessage::OfflineRequested) {
        actionSetNetworkEnabled(false);
        return;
    }
    if (Machine *orphan = m_orphans.value(msg.handle)) {
        if (msg.type == ComMessage::Disconnected) {
            m_orphans.remove(msg.handle);
            emit orphansChanged();
            retireMachine(orphan);
            return;
        }
        orphan->handleComMessage(msg);
        return;
    }
    if (Machine *machine = m_machines.value(msg.handle)) {
        machine->handleComMessage(msg);
        return;
    }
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

void System::addMachineToSession(Machine *machine)
{
    m_machines.insert(machine->handle(), machine);
    machine->updateSubscriptions(true, QStringList());
    machine->onOutputsMetadataChanged();
    emit machinesChanged();
}

int System::newVirtualHandle() const
{
    int handle = FirstVirtualHandle;
    while (m_machines.contains(handle))
        ++handle;
    return handle;
}

void System::actionAddVirtualMachine()
{
    int virtuals = 0;
    for (auto it = m_machines.cbegin(); it != m_machines.cend(); ++it)
        virtuals += it.key() > Machine::MaxNetworkHandle ? 1 : 0;
    Machine *machine = new Machine(this, newVirtualHandle(), QStringLiteral("Pelion"));
    machine->actionSetName(QStringLiteral("Machine %1").arg(virtuals + 1));
    machine->actionSetPosition(findCandidatePosition());
    addMachineToSession(machine);
    qInfo() << "Adding virtual machine" << machine->name() << "to the session";
}

void System::actionAddOrphanMachineToSession(Machine *machine)
{
    if (!machine)
        return;
    machine->flushOverlays();
    connect(machine, &Machine::overlaysCleared, this, [this, machine] { completeOrphanAddition(machine); });
    QPointer<Machine> guard(machine);
    QTimer::singleShot(OverlaysCheckDelayMs, this, [this, guard] {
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
    addMachineToSession(machine);
    m_orphans.remove(machine->handle());
    machine->actionSetPosition(findCandidatePosition());
    machine->actionSetMute(false); // TODO(global switches): the system's mute-all state.
    emit orphansChanged();
    qInfo() << "Adding machine" << machine->name() << "to the session";
}

void System::deleteMachine(Machine *machine)
{
    if (!machine)
        return;
    setCurrentMachine(nullptr);
    emit currentMachineChanged();
    m_machines.remove(machine->handle());
    if (machine->connectionStatus() != Machine::Virtual)
        m_dispatch->disconnectClient(quint16(machine->handle()));
    emit machinesChanged();
    // TODO(groups): remove the machine from every group.
    retireMachine(machine);
}

void System::retireMachine(Machine *machine)
{
    // Views may still hold it until control returns to the event loop.
    disconnect(machine, nullptr, this, nullptr);
    machine->deleteLater();
}

void System::setCurrentMachine(Machine *machine)
{
    if (machine == m_currentMachine)
        return;
    if (m_currentMachine) {
        Machine *old = m_currentMachine;
        m_currentMachine = nullptr;
        old->updateSubscriptions(false, QStringList());
    }
    emit currentMachineChanged();
    m_currentMachine = machine;
    if (machine)
        machine->updateSubscriptions(false, QStringList());
    emit currentMachineChanged();
}

void System::actionSetNetworkEnabled(bool enabled)
{
    if (enabled != m_networkEnabled) {
        m_networkEnabled = enabled;
        if (enabled) {
            qInfo() << "Starting the network";
            m_dispatch->startNetwork();
        } else {
            qInfo() << "Stopping the network";
            m_dispatch->stopNetwork();
            for (const Machine *machine : qAsConst(m_machines)) {
                if (machine->connectionStatus() != Machine::Virtual)
                    m_dispatch->disconnectClient(quint16(machine->handle()));
            }
            const QList<int> orphanHandles = m_orphans.keys();
            for (int handle : orphanHandles)
                m_dispatch->disconnectClient(quint16(handle));
        }
    }
    emit networkEnabledChanged();
}

void System::actionRequestOfflineOthers()
{
    m_dispatch->requestOthersOffline();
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
}

void System::checkMachinesConnectionStatus()
{
    bool lost = false;
    for (const Machine *machine : qAsConst(m_machines))
        lost = lost || machine->connectionStatus() == Machine::Disconnected;
    m_connectionLost = lost;
    emit connectionLostChanged();
}

void System::onMachinesRefreshed()
{
    bool all = true;
    for (const Machine *orphan : qAsConst(m_orphans))
        all = all && orphan->isRefreshed();
    m_machinesRefreshed = all;
    if (all)
        emit machinesRefreshedChanged();
}

void System::onMachineOverlaysClearedFailed()
{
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
