// The session's snapshots: taken of session machines, recalled within a
// scope, stored in the session file.

#include "system.h"

#include <QDebug>

#include "machine.h"
#include "snapshotrecall.h"
#include "snapshotstore.h"

bool System::actionTakeSnapshot(const QString &name, const QList<int> &handles)
{
    QList<const Machine *> machines;
    for (Machine *machine : qAsConst(m_machines)) {
        // An empty list selects every machine. Handles that match no machine are ignored: with
        // machines 1 and 2, the list 2, 9 takes only machine 2.
        if (handles.isEmpty() || handles.contains(machine->handle()))
            machines.append(machine);
    }
    if (!m_snapshots->take(name, machines))
        return false;
    // Reached only when the store accepted the snapshot; a refusal leaves the pending state as it
    // was.
    m_hasPendingChanges = true;
    emit isSavedChanged();
    return true;
}

bool System::actionRecallSnapshot(const QString &name, const QString &scope)
{
    return recallSnapshot(name, scope, nullptr);
}

// Checks the name first, then the scope. If either fails it returns false without calling done;
// otherwise done is handed on to the recall.
bool System::recallSnapshot(const QString &name, const QString &scope, const std::function<void(int)> &done)
{
    const Snapshot *snapshot = m_snapshots->find(name);
    if (!snapshot) {
        // This name matched nothing in the store, so its length is unchecked; the log gets a
        // shortened one.
        qWarning() << "No snapshot" << name.left(SnapshotStore::MaxNameLength) << "to recall";
        return false;
    }
    RecallScope recallScope;
    QString why;
    if (!RecallScope::parse(scope, &recallScope, &why)) {
        qWarning() << "Snapshot" << name << "not recalled:" << why;
        return false;
    }
    // A copy: nothing a write sets off may change the snapshot being recalled.
    const Snapshot copy = *snapshot;
    return SnapshotRecall::recall(*this, copy, recallScope, done);
}

bool System::actionRemoveSnapshot(const QString &name)
{
    if (!m_snapshots->remove(name))
        return false;
    // Snapshots are stored in the session file, so a removal has to be saved too.
    m_hasPendingChanges = true;
    emit isSavedChanged();
    return true;
}
