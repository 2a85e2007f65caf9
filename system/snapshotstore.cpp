// Named snapshots of the session and their session file member.

#include "snapshotstore.h"

#include <QDebug>

#include "machine.h"
#include "machinediff.h"
#include "machinemodel.h"
#include "system.h"

namespace {
// Shared by writing and reading: with a key renamed, the member is no longer found in session
// files saved before.
const QString NameKey = QStringLiteral("name");
const QString TakenKey = QStringLiteral("taken");
const QString MachinesKey = QStringLiteral("machines");
const QString HandleKey = QStringLiteral("handle");
const QString ModelKey = QStringLiteral("model_name");
const QString ValuesKey = QStringLiteral("values");
} // namespace

QJsonObject Snapshot::toJson() const
{
    QJsonArray entries;
    for (const Entry &entry : machines) {
        QJsonObject e;
        e.insert(HandleKey, entry.handle);
        e.insert(ModelKey, entry.model);
        e.insert(ValuesKey, entry.values);
        entries.append(e);
    }
    QJsonObject json;
    json.insert(NameKey, name);
    // Written in UTC, so the text names the same instant on a computer in another time zone.
    // ISODate drops the fraction of a second.
    json.insert(TakenKey, taken.toUTC().toString(Qt::ISODate));
    json.insert(MachinesKey, entries);
    return json;
}

// Checks from the outside in and stops at the first fault. *snapshot is assigned only at the end,
// so a refused member leaves it as it was.
bool Snapshot::fromJson(const QJsonValue &member, Snapshot *snapshot, QString *why)
{
    const QJsonObject json = member.toObject();
    const QString name = json.value(NameKey).toString();
    if (!member.isObject() || !SnapshotStore::isValidName(name)) {
        *why = QStringLiteral("no valid name");
        return false;
    }
    const QJsonValue machines = json.value(MachinesKey);
    if (!machines.isArray() || machines.toArray().size() > System::MaxSessionMachines) {
        *why = QStringLiteral("\"%1\": no machine list of at most %2 entries")
                   .arg(name)
                   .arg(System::MaxSessionMachines);
        return false;
    }
    Snapshot s;
    s.name = name;
    // A missing or unreadable time does not refuse the snapshot; it only leaves the time invalid.
    s.taken = QDateTime::fromString(json.value(TakenKey).toString(), Qt::ISODate);
    for (const QJsonValue &value : machines.toArray()) {
        const QJsonObject e = value.toObject();
        // The default -1 makes a missing handle, or one that is no number, fail the range test
        // below. That test comes before int(handle), so the conversion only sees numbers in range;
        // 2.5 then fails because int(2.5) is 2.
        const double handle = e.value(HandleKey).toDouble(-1);
        const QString model = e.value(ModelKey).toString();
        if (handle < 0 || handle > Machine::MaxVirtualHandle || handle != int(handle)
            || !MachineModel::modelNames().contains(model) || !e.value(ValuesKey).isObject()) {
            *why = QStringLiteral("\"%1\": a machine entry without a handle, a known model or values")
                       .arg(name);
            return false;
        }
        // Only what a snapshot takes: the compared slots, each of its slot's type.
        const MachineValues values = MachineValues::fromJson(model, e.value(ValuesKey).toObject());
        s.machines.append({ int(handle), model, values.toJson() });
    }
    *snapshot = s;
    return true;
}

// Trimming serves the test only: a name keeps its outer blanks, and they count towards the length.
bool SnapshotStore::isValidName(const QString &name)
{
    return !name.trimmed().isEmpty() && name.size() <= MaxNameLength;
}

QStringList SnapshotStore::names() const
{
    QStringList list;
    for (const Snapshot &s : m_snapshots)
        list << s.name;
    return list;
}

// The pointer leads into m_snapshots and holds only until the list changes next. Names are
// compared exactly, upper and lower case included.
const Snapshot *SnapshotStore::find(const QString &name) const
{
    for (const Snapshot &s : m_snapshots) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

// Every refusal comes before the list is touched, so false means that nothing changed and no
// signal was sent.
bool SnapshotStore::take(const QString &name, const QList<const Machine *> &machines)
{
    if (!isValidName(name)) {
        qWarning() << "Snapshot not taken: a name of 1 to" << MaxNameLength << "characters is needed";
        return false;
    }
    if (machines.isEmpty()) {
        qWarning() << "Snapshot" << name << "not taken: no machine";
        return false;
    }
    const bool replaces = find(name) != nullptr;
    // Replacing adds no entry, so a store that holds 100 snapshots still takes a name it already
    // has.
    if (!replaces && m_snapshots.size() >= MaxSnapshots) {
        qWarning() << "Snapshot" << name << "not taken: the session holds" << MaxSnapshots << "already";
        return false;
    }
    Snapshot s;
    s.name = name;
    s.taken = QDateTime::currentDateTimeUtc();
    for (const Machine *machine : machines)
        s.machines.append(
            { machine->handle(), machine->modelName(), MachineValues::fromMachine(*machine).toJson() });
    // The total as it would be afterwards, without the snapshot being replaced. With 590000 values
    // held, 20000 of them under this name, a new snapshot of 25000 gives 595000 and is taken.
    int stored = valueCount(s);
    for (const Snapshot &old : qAsConst(m_snapshots)) {
        if (old.name != name)
            stored += valueCount(old);
    }
    if (stored > MaxStoredValues) {
        qWarning() << "Snapshot" << name << "not taken: the session's snapshots would hold" << stored
                   << "values, more than" << MaxStoredValues;
        return false;
    }
    // Replaced in its place, so the order of names() stays the same.
    if (replaces) {
        for (Snapshot &old : m_snapshots) {
            if (old.name == name)
                old = s;
        }
    } else {
        m_snapshots.append(s);
    }
    qInfo() << "Snapshot" << name << "taken of" << machines.size() << "machines";
    emit changed();
    return true;
}

int SnapshotStore::valueCount(const Snapshot &snapshot)
{
    int count = 0;
    for (const Snapshot::Entry &entry : snapshot.machines)
        count += entry.values.size();
    return count;
}

bool SnapshotStore::remove(const QString &name)
{
    // take() and fromJson() both keep names unique, so the first match is the only one.
    for (int i = 0; i < m_snapshots.size(); ++i) {
        if (m_snapshots.at(i).name == name) {
            m_snapshots.removeAt(i);
            emit changed();
            return true;
        }
    }
    return false;
}

void SnapshotStore::clear()
{
    if (m_snapshots.isEmpty())
        return;
    m_snapshots.clear();
    emit changed();
}

QJsonArray SnapshotStore::toJson() const
{
    QJsonArray array;
    for (const Snapshot &s : m_snapshots)
        array.append(s.toJson());
    return array;
}

// The old snapshots go first, whatever the member holds, so a session without snapshots does not
// keep those of the one before. changed() is sent in every case.
void SnapshotStore::fromJson(const QJsonValue &member)
{
    m_snapshots.clear();
    if (!member.isUndefined() && !member.isArray())
        qWarning() << "Session snapshots ignored: \"snapshots\" is not a list";
    // toArray() gives an empty array for anything that is no list, so the loop then has nothing to
    // do.
    const QJsonArray array = member.toArray();
    int skipped = 0;
    int stored = 0;
    QString firstWhy;
    for (const QJsonValue &value : array) {
        Snapshot s;
        QString why;
        // Tested before parsing, so entries beyond the limit cost nothing: of 120 good ones the
        // last 20 are skipped.
        if (m_snapshots.size() >= MaxSnapshots) {
            why = QStringLiteral("more than %1 snapshots").arg(MaxSnapshots);
        } else if (Snapshot::fromJson(value, &s, &why)) {
            // The first entry of a name wins; a later one is skipped.
            if (find(s.name)) {
                why = QStringLiteral("\"%1\" appears more than once").arg(s.name);
            } else if (stored + valueCount(s) > MaxStoredValues) {
                // Only this entry is skipped: a smaller one after it may still fit.
                why = QStringLiteral("more than %1 values in all").arg(MaxStoredValues);
            } else {
                stored += valueCount(s);
                m_snapshots.append(s);
                continue;
            }
        }
        ++skipped;
        if (firstWhy.isEmpty())
            firstWhy = why;
    }
    if (skipped)
        qWarning() << "Session snapshots:" << skipped << "entries skipped, first:" << firstWhy;
    emit changed();
}
