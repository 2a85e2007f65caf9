// Session files: saving the session, loading it back and checking that the
// devices took it, starting an empty session, and building one from the
// devices on the network. Every delayed step runs on the context object of
// its own run (sessionruns.h).
#include "system.h"

#include "group.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "comdispatch.h"
#include "filevalues.h"
#include "jsonfile.h"
#include "machine.h"
#include "parameter.h"
#include "sessionruns.h"
#include "settingsview.h"
#include "snapshotstore.h"

namespace {

const QString SessionExtension = QStringLiteral(".crd");
const QString MachinesKey = QStringLiteral("machines");
const QString GroupsKey = QStringLiteral("groups");
// Readers that do not know it ignore it: a session with snapshots still opens in older builds.
const QString SnapshotsKey = QStringLiteral("snapshots");
constexpr int LoadCheckExtraMachines = 8;
// Positions beyond this were never stored by the application.
constexpr int MaxStoredCoordinate = 7000;

int msecsSince(QTime time)
{
    int ms = time.msecsTo(QTime::currentTime());
    if (ms < 0)
        ms += 24 * 60 * 60 * 1000; // across midnight
    return ms;
}

// Why a parsed document is not a session the application could have written
// (empty when it is one): a session is an object with an array of at most
// MaxSessionMachines machine entries and an array of at most one entry per group.
QString sessionShapeFault(const QJsonDocument &document)
{
    if (!document.isObject())
        return QStringLiteral("not a session (no JSON object)");
    const QJsonObject root = document.object();
    const QJsonValue machines = root.value(MachinesKey);
    if (!machines.isArray())
        return QStringLiteral("not a session (\"machines\" is not an array)");
    if (machines.toArray().size() > System::MaxSessionMachines)
        return QStringLiteral("%1 machine entries, more than a session holds (%2)")
            .arg(machines.toArray().size())
            .arg(System::MaxSessionMachines);
    const QJsonValue groups = root.value(GroupsKey);
    if (!groups.isUndefined() && !groups.isArray())
        return QStringLiteral("not a session (\"groups\" is not an array)");
    if (groups.toArray().size() > Group::GroupCount)
        return QStringLiteral("%1 group entries, more than there are groups (%2)")
            .arg(groups.toArray().size())
            .arg(Group::GroupCount);
    return QString();
}

// Reads a session file; on failure logs why and returns false.
bool readSessionFile(const QString &filename, QJsonObject *root)
{
    const JsonFile::ReadResult file = JsonFile::read(filename, SessionExtension);
    if (!file.ok()) {
        qWarning() << "Session file" << filename << "cannot be used:" << JsonFile::describe(file.error)
                   << file.errorText;
        return false;
    }
    const QString fault = sessionShapeFault(file.document);
    if (!fault.isEmpty()) {
        qWarning().noquote() << "Session file" << filename << "cannot be used:" << fault;
        return false;
    }
    *root = file.document.object();
    return true;
}

} // namespace

QString System::translateFileUrl(const QString &filename) const
{
    const QUrl url(filename);
    return url.isLocalFile() ? url.toLocalFile() : filename;
}

QJsonDocument System::sessionDocument() const
{
    QJsonArray machines;
    for (const Machine *machine : m_machines)
        machines.append(machine->toSessionJson());
    QJsonObject root;
    root.insert(MachinesKey, machines);
    root.insert(GroupsKey, groupsToSessionJson());
    if (!m_snapshots->all().isEmpty())
        root.insert(SnapshotsKey, m_snapshots->toJson());
    return QJsonDocument(root);
}

bool System::writeSessionFile(const QString &filename, const QJsonDocument &document)
{
    qInfo() << "Saving refreshed session in file: " << filename;
    QString why;
    if (JsonFile::write(filename, document, SessionExtension, &why))
        return true;
    // The old file is untouched; the session stays unsaved.
    qCritical() << "Can't open file" << filename << why << "- the session is not saved";
    emit saveFailed(filename, why);
    return false;
}

// --- Saving ---------------------------------------------------------------------

bool System::actionSaveCurrentSession(const QString &filename)
{
    qInfo() << "Save session in file: " << filename;
    m_hasPendingChanges = true;
    m_filename = filename;
    emit isSavedChanged();
    emit filenameChanged();

    // The session as it is now; a machine still refreshing gives its entry
    // once it has read everything from its device.
    auto *run = new SessionSaveRun(this);
    run->filename = filename;
    run->generation = m_sessionGeneration;
    for (Machine *machine : qAsConst(m_machines))
        run->machines.append({machine, machine->toSessionJson(), false});
    run->groups = groupsToSessionJson();
    run->snapshots = m_snapshots->toJson();
    m_pendingSaves.append(run);
    pollSessionSave(run);
    if (!m_pendingSaves.contains(run))
        return run->written;
    auto *timer = new QTimer(run);
    timer->setInterval(m_systemTiming.savePollMs);
    connect(timer, &QTimer::timeout, run, [this, run] { pollSessionSave(run); });
    timer->start();
    return false;
}

void System::pollSessionSave(SessionSaveRun *run)
{
    if (!m_pendingSaves.contains(run))
        return;
    bool all = true;
    for (SessionSaveRun::Entry &entry : run->machines) {
        if (entry.done)
            continue;
        if (!entry.machine || entry.machine->isRefreshed()) {
            // A machine deleted meanwhile keeps the entry it had at the save.
            if (entry.machine)
                entry.json = entry.machine->toSessionJson();
            entry.done = true;
            continue;
        }
        all = false;
    }
    if (!all) {
        qInfo() << "Waiting for refresh to save session";
        return;
    }
    finishSessionSave(run);
}

void System::finishSessionSave(SessionSaveRun *run)
{
    m_pendingSaves.removeAll(run);
    QJsonArray machines;
    for (SessionSaveRun::Entry &entry : run->machines) {
        if (!entry.done && entry.machine)
            entry.json = entry.machine->toSessionJson();
        entry.done = true;
        machines.append(entry.json);
    }
    QJsonObject root;
    root.insert(MachinesKey, machines);
    root.insert(GroupsKey, run->groups);
    if (!run->snapshots.isEmpty())
        root.insert(SnapshotsKey, run->snapshots);
    const bool written = writeSessionFile(run->filename, QJsonDocument(root));
    run->written = written;
    if (written)
        emit sessionSaved(run->filename);
    // Only the session that was saved, under the name it was saved to, counts as saved.
    if (written && run->generation == m_sessionGeneration && run->filename == m_filename) {
        m_hasPendingChanges = false;
        emit isSavedChanged();
    }
    // Machines of an earlier session that no save waits for any more go now.
    const QList<Machine *> held = m_heldMachines.values();
    for (Machine *machine : held) {
        if (isHeldBySave(machine))
            continue;
        m_heldMachines.remove(machine->handle());
        if (machine->connectionStatus() != Machine::Virtual)
            m_dispatch->disconnectClient(quint16(machine->handle()));
        retireMachine(machine);
    }
    run->deleteLater();
}

bool System::isHeldBySave(const Machine *machine) const
{
    for (const SessionSaveRun *run : m_pendingSaves) {
        for (const SessionSaveRun::Entry &entry : run->machines) {
            if (!entry.done && entry.machine == machine)
                return true;
        }
    }
    return false;
}

// --- New session ------------------------------------------------------------------

void System::actionNewSession()
{
    qInfo() << "Creating new session";
    m_journal->clear();
    // Pending saves take what is ready before the machines go.
    const QList<SessionSaveRun *> saves = m_pendingSaves;
    for (SessionSaveRun *run : saves)
        pollSessionSave(run);
    cancelSessionLoad();
    if (NetworkLoadRun *run = m_networkLoad) {
        qInfo() << "Loading session from network cancelled";
        m_networkLoad = nullptr;
        run->deleteLater();
        disconnect(this, nullptr, run, nullptr);
    }
    ++m_sessionGeneration;
    m_snapshots->clear();
    clearQuestions();

    actionSetSettingsViewId(SettingsView::Presets);
    setCurrentMachine(nullptr);
    setCurrentGroup(nullptr);
    if (m_editingGroup)
        setEditingGroup(nullptr);

    const QMap<int, Machine *> removed = m_machines;
    for (Machine *machine : removed) {
        if (machine->connectionStatus() != Machine::Virtual && !isHeldBySave(machine))
            m_dispatch->disconnectClient(quint16(machine->handle()));
    }
    m_machines.clear();
    emit machinesChanged();
    for (Machine *machine : removed) {
        if (!isHeldBySave(machine)) {
            retireMachine(machine);
            continue;
        }
        // Still connected, so its refresh can end and the save be written.
        qInfo() << "Keeping machine" << machine->name() << "until the pending save has its values";
        if (Machine *earlier = m_heldMachines.value(machine->handle()))
            retireMachine(earlier);
        m_heldMachines.insert(machine->handle(), machine);
    }

    const QList<Group *> groups = m_groups.values();
    m_groups.clear();
    emit groupsChanged();
    // The machines are gone from the session already: the groups only let go
    // of their registrations, nothing is written to the devices.
    for (Group *group : groups) {
        group->releaseMembers();
        group->deleteLater();
    }

    m_filename.clear();
    emit filenameChanged();
    checkMachinesConnectionStatus();
    // An empty session has nothing unsaved.
    m_journal->clear();
}

// --- Loading ------------------------------------------------------------------------

void System::cancelSessionLoad()
{
    SessionLoadRun *run = m_sessionLoad;
    if (!run)
        return;
    m_sessionLoad = nullptr;
    if (!run->finished) {
        qInfo() << "Loading session from file cancelled: " << run->filename;
        actionSetIsDoneLoadingFromFile(true);
        actionSetHasIncompleteLoadedSession(true);
    }
    // Its timers and connections go with it.
    delete run;
}

void System::actionLoadSessionFromFile(const QString &filename, bool asking)
{
    const QTime start = QTime::currentTime();
    qInfo() << "Loading session from file: " << filename;

    // Read first: a file that cannot be used leaves the current session and its name alone.
    QJsonObject root;
    if (!readSessionFile(filename, &root)) {
        qInfo() << "Loading session from file failed";
        actionSetIsDoneLoadingFromFile(true);
        actionSetHasIncompleteLoadedSession(true);
        return;
    }

    actionNewSession();
    actionSetIsDoneLoadingFromFile(false);
    actionSetHasIncompleteLoadedSession(false);

    // Their devices announce themselves again; those the file names connect as session machines.
    const QList<int> orphanHandles = m_orphans.keys();
    for (int handle : orphanHandles)
        m_dispatch->disconnectClient(quint16(handle));

    auto *run = new SessionLoadRun(this);
    run->filename = filename;
    run->start = start;
    run->document = QJsonDocument(root);
    run->asking = asking;
    m_sessionLoad = run;

    const QJsonArray machines = root.value(MachinesKey).toArray();
    for (const QJsonValue &entry : machines) {
        Machine *machine = Machine::fromSessionJson(this, entry);
        if (!machine) {
            qInfo() << "Session entry skipped: no machine of model"
                    << entry.toObject().value(QStringLiteral("model_name")).toString();
            continue;
        }
        const int handle = machine->handle();
        if (Machine *earlier = m_machines.take(handle)) {
            qInfo() << "Handle" << handle << "appears more than once in the session file; the last entry is kept";
            // Nothing outside this loop knows it yet: it goes at once, not
            // when control returns to the event loop.
            delete earlier;
        }
        m_machines.insert(handle, machine);
        // What is written from now on is the user's (or the session's switches'):
        // the completion check leaves it as it is.
        connect(machine, &Machine::parameterWritten, run,
                [run, machine](const QString &name) { run->written[machine].insert(name); });
        connect(machine, &Machine::conflictResolvedByUser, run, [run, machine] {
            qInfo() << "Machine" << machine->name() << "resolved by the user: the session load leaves it";
            run->resolved.insert(machine);
        });
    }
    emit machinesChanged();
    actionRetrieveMuteAll();
    checkMachinesConnectionStatus();

    groupsFromSessionJson(root.value(GroupsKey).toArray());
    emit groupsChanged();
    m_snapshots->fromJson(root.value(SnapshotsKey));

    QTimer::singleShot(m_systemTiming.loadReapplyDelayMs, run, [this, run] { reapplyLoadedSession(run); });
    QTimer::singleShot(m_systemTiming.loadCheckDelayMs, run,
                       [this, run] { actionCheckLoadSessionFromFile(run->filename, run->start); });
    m_filename = filename;
    emit filenameChanged();
}

void System::reapplyLoadedSession(SessionLoadRun *run)
{
    // In a session without groups, a device joins without the group records
    // it may still carry from elsewhere: once, when it is next Connected.
    const bool groupless = run->document.object().value(GroupsKey).toArray().isEmpty();
    // Part of the load, which starts a history of its own.
    const NotAnEdit notAnEdit(m_journal);
    const QList<Machine *> machines = m_machines.values();
    for (Machine *machine : machines) {
        const Machine::ConnectionStatus status = machine->connectionStatus();
        if (status == Machine::Virtual)
            continue;
        if (run->asking)
            reapplyOrAsk(run, machine);
        if (status == Machine::Disconnected)
            continue;
        // What the user settled meanwhile stays settled.
        if (!run->asking && !run->resolved.contains(machine))
            machine->reapplySessionValues();
        if (!groupless)
            continue;
        auto flush = std::make_shared<QMetaObject::Connection>();
        *flush = connect(machine, &Machine::connectionStatusChanged, run, [machine, flush] {
            if (machine->connectionStatus() != Machine::Connected)
                return;
            disconnect(*flush);
            machine->flushOverlays();
        });
    }
}

void System::reapplyOrAsk(SessionLoadRun *run, Machine *machine)
{
    const auto settle = [this, run, machine] {
        if (run->resolved.contains(machine))
            return true;
        switch (machine->connectionStatus()) {
        case Machine::Connected:
            // Nothing differs: the session's values go once more, as without asking.
            machine->reapplySessionValues();
            return true;
        case Machine::ConnectedDirty:
            run->asked.insert(machine);
            askAboutDifference(machine, QString());
            return true;
        default:
            return false;
        }
    };
    if (settle())
        return;
    // Still being read (or away): decided once its device is compared, until the check.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(machine, &Machine::connectionStatusChanged, run, [run, settle, watch] {
        if (run->finished || settle())
            disconnect(*watch);
    });
}

void System::actionCheckLoadSessionFromFile(const QString &filename, QTime time)
{
    SessionLoadRun *run = m_sessionLoad && m_sessionLoad->filename == filename ? m_sessionLoad.data() : nullptr;
    // The load's own check compares with what the load read, without reading the file again.
    QJsonObject root = run ? run->document.object() : QJsonObject();
    bool complete = run || readSessionFile(filename, &root);
    if (complete) {
        qInfo() << "Checking loading session completion from file: " << filename;
        correctLoadedMachines(root.value(MachinesKey).toArray(), run);
        complete = loadedGroupsMatch(root.value(GroupsKey).toArray());
        checkMachinesConnectionStatus();
        const int allowance = (m_machines.size() + LoadCheckExtraMachines)
                              * m_systemTiming.loadCheckAllowancePerMachineMs;
        complete = complete && !m_connectionLost && msecsSince(time) <= allowance;
    }
    if (run)
        run->finished = true;
    qInfo() << (complete ? "Loading session from file completed" : "Loading session from file failed");
    actionSetIsDoneLoadingFromFile(true);
    actionSetHasIncompleteLoadedSession(!complete);
}

bool System::correctLoadedMachines(const QJsonArray &machines, const SessionLoadRun *run)
{
    bool corrected = false;
    for (const QJsonValue &value : machines) {
        const QJsonObject entry = value.toObject();
        Machine *machine = m_machines.value(entry.value(QStringLiteral("handle")).toInt(-1));
        if (!machine)
            continue;
        // The user decides between the session and a device asked about, or
        // already did.
        if (run && (run->asked.contains(machine) || run->resolved.contains(machine)))
            continue;
        const QSet<QString> written = run ? run->written.value(machine) : QSet<QString>();
        FileValues values(QStringLiteral("Session entry %1").arg(machine->handle()));
        const QString model = machine->modelName();
        const QStringList names = machine->parameterNames();
        for (const QString &name : names) {
            if (!Machine::isConfigurationParameter(name, model) || written.contains(name))
                continue;
            Parameter *parameter = machine->parameter(name);
            if (!parameter)
                continue;
            const QJsonValue member = values.check(*parameter, entry.value(name));
            if (member.isUndefined() || member == parameter->toJson())
                continue;
            // The device gets a second chance to take what did not arrive.
            machine->writeParameter(name, Machine::configFileValue(name, member));
            corrected = true;
        }
        values.log();
    }
    return corrected;
}

// --- Session from the network ---------------------------------------------------------

void System::actionLoadSessionFromNetwork()
{
    m_journal->clear();
    if (m_networkLoad) {
        qInfo() << "Loading session from network already running";
        return;
    }
    qInfo() << "Loading session from network";
    actionSetSettingsViewId(SettingsView::Presets);
    auto *run = new NetworkLoadRun(this);
    m_networkLoad = run;
    QTimer::singleShot(m_systemTiming.networkLoadDelayMs, run, [this, run] {
        if (m_networkLoad != run)
            return;
        run->waiting = true;
        QTimer::singleShot(m_systemTiming.networkLoadWaitMs, run, [this, run] {
            if (m_networkLoad != run)
                return;
            qInfo() << "Timeout happened before orphans are refreshed";
            m_networkLoad = nullptr;
            run->deleteLater();
        });
        connect(this, &System::orphansChanged, run, [this, run] { watchNetworkLoad(run); });
        watchNetworkLoad(run);
    });
}

bool System::orphansReadyForNetworkLoad() const
{
    // Asked afresh each time: an orphan that has just appeared, or has not
    // connected yet, has not read its position and groups.
    for (const Machine *orphan : m_orphans) {
        if (orphan->connectionStatus() != Machine::Connected || !orphan->isRefreshed())
            return false;
    }
    return true;
}

void System::watchNetworkLoad(NetworkLoadRun *run)
{
    if (m_networkLoad != run)
        return;
    if (orphansReadyForNetworkLoad()) {
        m_networkLoad = nullptr;
        run->deleteLater();
        takeOrphansIntoSession();
        return;
    }
    for (Machine *orphan : qAsConst(m_orphans)) {
        if (run->watched.contains(orphan))
            continue;
        run->watched.insert(orphan);
        connect(orphan, &Machine::isRefreshedChanged, run, [this, run] { watchNetworkLoad(run); });
        connect(orphan, &Machine::connectionStatusChanged, run, [this, run] { watchNetworkLoad(run); });
    }
}

void System::takeOrphansIntoSession()
{
    const QList<Machine *> orphans = m_orphans.values();
    QList<QPoint> positions;
    for (const Machine *orphan : orphans)
        positions.append(orphan->position());
    for (Machine *orphan : orphans) {
        // Taken now: an overlays check still pending for it has nothing left to do.
        disconnect(m_pendingAdditions.take(orphan));
        m_orphans.remove(orphan->handle());
        const QPoint position = orphan->position();
        QList<QPoint> others = positions;
        others.removeOne(position);
        // Moved before the session's subscriptions read the place back: the
        // device answers in order, so the read returns the new place.
        if (others.contains(position) || position.x() > MaxStoredCoordinate || position.y() > MaxStoredCoordinate)
            orphan->actionSetPosition(findCandidatePosition());
        addMachineToSession(orphan);
        orphan->updateGroupMembershipFromGroupsMetadata();
    }
    emit orphansChanged();
    emit machinesChanged();
    emit groupsChanged();
    actionRetrieveMuteAll();
    actionRetrieveSleepAll();
}
