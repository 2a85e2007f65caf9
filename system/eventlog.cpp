/*
 * Turns signals from machines, the system and the undo history into a bounded list of timed
 * entries, served to views newest first and exported as CSV. A source is recorded only after its
 * watch call; from then on its signals end in add(), which makes an entry, or in updateText() and
 * closeAlarm(), which rewrite one. The entries sit in m_entries in id order without gaps, so an id
 * less the first id is a position, and the maps for open alarms, edit steps and front-panel runs
 * hold ids, not pointers. m_visible holds the positions that pass the filters and must follow
 * every change of either.
 */
#include "eventlog.h"

#include <QDebug>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

#include "editjournal.h"
#include "health.h"
#include "jsonfile.h"
#include "machine.h"
#include "system.h"

namespace {

// A field is quoted only when it holds a comma, a quote or a line feed, with inner quotes doubled:
// a "b" becomes "a ""b""", and plain text goes out unchanged.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString timeText(const QDateTime &t)
{
    return t.isValid() ? t.toString(Qt::ISODateWithMs) : QString();
}

// Floating-point values get six significant digits, so 0.30000000000000004 reads 0.3. Other text
// is cut to 40 characters plus three dots, which keeps long values from filling an entry.
QString valueText(const QVariant &v)
{
    if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 6);
    const QString text = v.toString();
    return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
}

QString changeText(const QString &name, const QString &before, const QString &after)
{
    // One arg() call with three strings replaces the markers in a single pass. Chained calls would
    // also replace a "%2" that happens to stand in the name or a value.
    return QStringLiteral("%1 %2 -> %3").arg(name, before, after);
}

} // namespace

EventLog::EventLog(QObject *parent)
    : QAbstractListModel(parent)
{
    // onDeviceEdit() measures its gaps and windows with this clock, which has to run before the
    // first device edit arrives.
    m_clock.start();
}

int EventLog::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_visible.size();
}

QVariant EventLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return QVariant();
    // Two steps: the row gives a position in m_visible, and that gives the entry. A stale
    // m_visible would show the wrong entry or reach past the end.
    const Entry &e = m_entries.at(m_visible.at(index.row()));
    switch (role) {
    case TimeRole:
        return e.time.toString(QStringLiteral("HH:mm:ss"));
    case EndTimeRole:
        return e.endTime.isValid() ? e.endTime.toString(QStringLiteral("HH:mm:ss")) : QString();
    case HandleRole:
        return e.handle;
    case MachineRole:
        return e.machine;
    case KindRole:
        return e.kind;
    case Qt::DisplayRole:
    case TextRole:
        return e.text;
    case OriginRole:
        return e.origin;
    }
    return QVariant();
}

QHash<int, QByteArray> EventLog::roleNames() const
{
    return { { TimeRole, "time" }, { EndTimeRole, "endTime" }, { HandleRole, "handle" },
        { MachineRole, "machine" }, { KindRole, "kind" }, { TextRole, "text" }, { OriginRole, "origin" } };
}

// The one place where entries are made, so ids rise by one each time. A null machine stands for an
// event of the whole session and gives handle -1 and an empty name.
qint64 EventLog::add(const QString &kind, const Machine *machine, const QString &text, const QString &origin)
{
    Entry e;
    e.id = m_nextId++;
    e.time = QDateTime::currentDateTime();
    // Handle and name are copied, so the entry outlives the machine and keeps the handle it had
    // then, even after a pairing gives the machine another.
    e.handle = machine ? machine->handle() : -1;
    e.machine = machine ? machine->name() : QString();
    e.kind = kind;
    e.text = text;
    e.origin = origin;
    qInfo().noquote() << "event:" << e.machine << kind << text;

    if (m_entries.size() >= maxEntries) {
        // The oldest goes; the visible rows are indices and shift with it.
        beginResetModel();
        m_entries.removeFirst();
        m_entries.append(e);
        rebuildVisible();
        endResetModel();
    } else {
        m_entries.append(e);
        // Nothing was removed here, so the positions in m_visible still hold and one row inserted
        // at the top is enough. An entry that the filters hide changes no row.
        if (matches(e)) {
            beginInsertRows(QModelIndex(), 0, 0);
            m_visible.prepend(m_entries.size() - 1);
            endInsertRows();
        }
    }
    emit countChanged();
    emit entryAdded(e.id);
    return e.id;
}

void EventLog::watch(Machine *machine)
{
    if (!machine || m_watched.contains(machine))
        return;
    m_watched.insert(machine);
    // The address serves only as a key here, since the machine is already being destroyed.
    // Dropping it lets a new machine at the same address be watched, without inheriting an open
    // alarm.
    connect(machine, &QObject::destroyed, this, [this, machine] {
        m_watched.remove(machine);
        m_openAlarms.remove(machine);
    });
    QPointer<Machine> guard(machine);
    // The signal does not carry the old status, so the last one seen is kept here, shared with the
    // handler for as long as the connection exists. It tells a resolved conflict from a plain
    // connect, and a signal without a real change is dropped.
    auto status = std::make_shared<Machine::ConnectionStatus>(machine->connectionStatus());
    connect(machine, &Machine::connectionStatusChanged, this, [this, guard, status] {
        if (!guard)
            return;
        const Machine::ConnectionStatus before = std::exchange(*status, guard->connectionStatus());
        if (before == *status)
            return;
        switch (guard->connectionStatus()) {
        case Machine::Connected:
            if (before == Machine::ConnectedDirty || before == Machine::ResolvingConflicts)
                add(QStringLiteral("conflict"), guard, QStringLiteral("conflict resolved"));
            else
                add(QStringLiteral("connection"), guard, QStringLiteral("connected"));
            break;
        case Machine::ConnectedDirty:
            add(QStringLiteral("conflict"), guard,
                QStringLiteral("conflict: the device differs from the session"));
            break;
        case Machine::ResolvingConflicts:
            add(QStringLiteral("conflict"), guard, QStringLiteral("resolving the conflict"));
            break;
        case Machine::Disconnected:
            // The open alarm gets its end before the loss is logged: from here on nothing tells
            // whether it still stands.
            closeAlarm(
                guard, QStringLiteral("alarm %1 raised, unknown since the connection was lost after %2 s"));
            add(QStringLiteral("connection"), guard, QStringLiteral("connection lost"));
            break;
        default:
            break;
        }
    });
    connect(machine, &Machine::isUpdatingChanged, this, [this, guard] {
        if (!guard)
            return;
        add(QStringLiteral("firmware"), guard,
            guard->isUpdating()
                ? QStringLiteral("firmware update started")
                : QStringLiteral("firmware update ended, version %1").arg(guard->firmwareVersion()));
    });
    connect(machine, &Machine::isDoneResetingChanged, this, [this, guard] {
        if (!guard)
            return;
        add(QStringLiteral("reset"), guard,
            !guard->isDoneReseting()          ? QStringLiteral("factory reset started")
                : guard->hasIncompleteReset() ? QStringLiteral("factory reset incomplete")
                                              : QStringLiteral("factory reset done"));
    });
    connect(machine, &Machine::deviceEdited, this,
        [this, guard](const QString &name, const QVariant &before, const QVariant &after) {
            if (guard)
                onDeviceEdit(guard, name, before, after);
        });
    MachineHealth *health = machine->health();
    connect(health, &MachineHealth::alarmRaised, this, [this, guard](int code) {
        if (guard)
            onAlarm(guard, code, true);
    });
    connect(health, &MachineHealth::alarmCleared, this, [this, guard](int code) {
        if (guard)
            onAlarm(guard, code, false);
    });
    connect(health, &MachineHealth::outputEvent, this,
        [this, guard](int, const QString &kind, const QString &text) {
            if (guard)
                add(kind, guard, text);
        });
    connect(health, &MachineHealth::machineEvent, this, [this, guard](const QString &, const QString &text) {
        if (guard)
            add(QStringLiteral("health"), guard, text);
    });
    // A device taken into the session while it is connected makes no change
    // of status to log: its connection starts the record here.
    if (machine->connectionStatus() == Machine::Connected)
        add(QStringLiteral("connection"), machine, QStringLiteral("connected, taken into the session"));
}

void EventLog::watchSystem(System *system)
{
    QPointer<System> guard(system);
    connect(system, &System::isDonePairingChanged, this, [this, guard] {
        if (!guard)
            return;
        add(QStringLiteral("pairing"), nullptr,
            !guard->isDonePairing()             ? QStringLiteral("pairing started")
                : guard->hasIncompletePairing() ? QStringLiteral("pairing incomplete")
                                                : QStringLiteral("pairing done"),
            QStringLiteral("window"));
    });
    connect(system, &System::isDoneLoadingFromFileChanged, this, [this, guard] {
        // The flag also changes when a load begins; only the end of a load is logged.
        if (!guard || !guard->isDoneLoadingFromFile())
            return;
        add(QStringLiteral("session"), nullptr,
            QStringLiteral("session loaded from %1%2")
                .arg(guard->filename(),
                    guard->hasIncompleteLoadedSession() ? QStringLiteral(" (incomplete)") : QString()),
            QStringLiteral("window"));
    });
    connect(system, &System::sessionSaved, this, [this](const QString &filename) {
        add(QStringLiteral("session"), nullptr, QStringLiteral("session saved to %1").arg(filename),
            QStringLiteral("window"));
    });
    connect(system, &System::saveFailed, this, [this](const QString &filename, const QString &reason) {
        add(QStringLiteral("session"), nullptr, QStringLiteral("%1 not saved: %2").arg(filename, reason),
            QStringLiteral("window"));
    });
    connect(system, &System::networkConflictDetectedChanged, this, [this, guard] {
        if (!guard)
            return;
        add(QStringLiteral("conflict"), nullptr,
            guard->networkConflictDetected() ? QStringLiteral("another instance controls the network")
                                             : QStringLiteral("the other instance is gone"));
    });
}

void EventLog::watchJournal(EditJournal *journal)
{
    QPointer<EditJournal> guard(journal);
    connect(journal, &EditJournal::stepRecorded, this, [this, guard](quint64 step) {
        if (guard)
            onStep(guard, step, false);
    });
    connect(journal, &EditJournal::stepExtended, this, [this, guard](quint64 step) {
        if (guard)
            onStep(guard, step, true);
    });
    connect(journal, &EditJournal::stepReplayed, this, [this, guard](quint64 id, bool undone) {
        // The step is looked up by id when the signal comes, and a step that the journal does not
        // return is not logged.
        const EditJournal::Step *step = guard ? guard->step(id) : nullptr;
        if (!step)
            return;
        // The machine of the first value stands for the whole step; if it has been deleted, the
        // entry names none.
        const Machine *machine = step->entries.isEmpty() ? nullptr : step->entries.first().machine.data();
        add(QStringLiteral("edit"), machine,
            (undone ? QStringLiteral("undo: %1") : QStringLiteral("redo: %1"))
                .arg(EditJournal::describe(*step)),
            QStringLiteral("window"));
    });
}

void EventLog::onStep(EditJournal *journal, quint64 id, bool extended)
{
    const EditJournal::Step *step = journal->step(id);
    if (!step || step->entries.isEmpty())
        return;
    // Distinct machines only, leaving out deleted ones. Three values on two machines give the
    // description followed by "(3 values) on 2 machines", and the entry then belongs to no single
    // machine.
    QList<const Machine *> machines;
    for (const EditJournal::Entry &e : step->entries) {
        if (e.machine && !machines.contains(e.machine.data()))
            machines.append(e.machine.data());
    }
    QString text = EditJournal::describe(*step);
    if (step->entries.size() == 1) {
        const EditJournal::Entry &e = step->entries.first();
        // A record (groups, metadata) has no short value to show.
        if (e.before.userType() < QMetaType::User && e.after.userType() < QMetaType::User)
            text = changeText(text, valueText(e.before), valueText(e.after));
    } else {
        text += QStringLiteral(" (%1 values)").arg(step->entries.size());
    }
    if (machines.size() > 1)
        text += QStringLiteral(" on %1 machines").arg(machines.size());
    // An unknown step gives 0, which no entry has, as ids start at 1. An extended step whose entry
    // is gone, by age or by a clear, therefore gets a new entry.
    const qint64 known = m_stepEntries.value(id);
    if (extended && entryById(known)) {
        updateText(known, text);
        return;
    }
    const qint64 entry = add(QStringLiteral("edit"), machines.size() == 1 ? machines.first() : nullptr, text,
        EditJournal::originName(step->origin));
    // Only steps that the history still holds can be extended.
    if (m_stepEntries.size() >= EditJournal::MaxSteps * 2)
        m_stepEntries.clear();
    m_stepEntries.insert(id, entry);
}

// Takes one of three ways: a change close to the last one of the same slot updates that entry, a
// new one within the rate gets its own, and one beyond the rate is only counted. Updates skip the
// rate limit, as they add no entry.
void EventLog::onDeviceEdit(
    Machine *machine, const QString &name, const QVariant &before, const QVariant &after)
{
    const qint64 now = m_clock.elapsed();
    const QPair<const Machine *, QString> key(machine, name);
    auto run = m_frontPanelRuns.find(key);
    // The gap counts from the latest change, not the first: changes at 0, 1500 and 3000 ms stay
    // one entry, since each gap is within 2000 ms. The text keeps the value from before the first
    // change.
    if (run != m_frontPanelRuns.end() && now - run->lastMs <= frontPanelCoalesceMs && entryById(run->entry)) {
        run->lastMs = now;
        updateText(run->entry, changeText(name, run->before, valueText(after)));
        return;
    }
    // A window opens with the first new entry at least a second after the last window opened.
    // Drops still uncounted are listed first, ahead of the new window's entries.
    if (now - m_frontPanelWindowMs >= 1000) {
        flushFrontPanelDrops();
        m_frontPanelWindowMs = now;
        m_frontPanelInWindow = 0;
    }
    if (m_frontPanelInWindow >= maxFrontPanelPerSecond) {
        // Only the first drop of a batch starts the timer, so the count is listed even if the
        // devices then fall silent. With 14 slots changing at once, 10 get entries and one line
        // reports 4 more.
        if (m_frontPanelDropped++ == 0)
            QTimer::singleShot(1000, this, &EventLog::flushFrontPanelDrops);
        return;
    }
    ++m_frontPanelInWindow;
    if (m_frontPanelRuns.size() > 1000) {
        // Runs past the coalescing time can no longer be extended, so dropping them loses nothing.
        for (auto it = m_frontPanelRuns.begin(); it != m_frontPanelRuns.end();)
            it = now - it->lastMs > frontPanelCoalesceMs ? m_frontPanelRuns.erase(it) : std::next(it);
    }
    FrontPanelRun fresh;
    fresh.before = valueText(before);
    fresh.lastMs = now;
    fresh.entry = add(QStringLiteral("front panel"), machine,
        changeText(name, fresh.before, valueText(after)), QStringLiteral("front panel"));
    m_frontPanelRuns.insert(key, fresh);
}

void EventLog::flushFrontPanelDrops()
{
    if (m_frontPanelDropped == 0)
        return;
    // Zeroed as it is read, so a timer that fires after onDeviceEdit() has already listed the
    // count finds 0 and adds nothing.
    const int dropped = std::exchange(m_frontPanelDropped, 0);
    add(QStringLiteral("front panel"), nullptr,
        QStringLiteral("%1 more changes from the devices not listed (more than %2 a second)")
            .arg(dropped)
            .arg(maxFrontPanelPerSecond),
        QStringLiteral("front panel"));
}

// Rewrites an entry in place and moves its end to now, so its two times span the first and last
// change. An unchanged text leaves the end as it was. Kind and machine stay the same, so the entry
// still passes or fails the filters as before.
void EventLog::updateText(qint64 id, const QString &text)
{
    Entry *e = entryById(id);
    if (!e || e->text == text)
        return;
    e->text = text;
    e->endTime = QDateTime::currentDateTime();
    // With a first id of 501, id 503 is position 2; the search then finds its row, or -1 when the
    // filters hide it.
    const int row = m_visible.indexOf(int(id - m_entries.first().id));
    if (row >= 0)
        emit dataChanged(index(row), index(row));
    emit entryUpdated(id);
}

// A machine has at most one open alarm, so a new one first closes the one before. A clear both
// ends the open entry and adds an entry of its own, even when no alarm was open.
void EventLog::onAlarm(Machine *machine, int code, bool raised)
{
    if (raised) {
        closeAlarm(machine, QStringLiteral("alarm %1 raised, replaced after %2 s"));
        const qint64 id = add(QStringLiteral("alarm"), machine, QStringLiteral("alarm %1 raised").arg(code));
        entryById(id)->code = code;
        m_openAlarms.insert(machine, id);
        return;
    }
    closeAlarm(machine, QStringLiteral("alarm %1 raised, cleared after %2 s"));
    add(QStringLiteral("alarm"), machine, QStringLiteral("alarm %1 cleared").arg(code));
}

void EventLog::closeAlarm(const Machine *machine, const QString &pattern)
{
    // take() also forgets the alarm, so it is closed once. With none open it gives 0, for which
    // entryById() finds nothing.
    const qint64 id = m_openAlarms.take(machine);
    Entry *e = entryById(id);
    if (!e)
        return;
    e->endTime = QDateTime::currentDateTime();
    // The code fills %1 and the seconds %2, with one decimal: code 7 cleared after 12340 ms reads
    // "alarm 7 raised, cleared after 12.3 s".
    e->text = pattern.arg(e->code).arg(e->time.msecsTo(e->endTime) / 1000.0, 0, 'f', 1);
    const int row = m_visible.indexOf(int(id - m_entries.first().id));
    if (row >= 0)
        emit dataChanged(index(row), index(row));
    emit entryUpdated(id);
}

// Finds an entry by arithmetic instead of a search, which holds only while entries are appended
// with the next id and removed from the front. Null for ids that have aged out or were cleared.
// The pointer must not be kept across an add() or a clear, as both change the list.
EventLog::Entry *EventLog::entryById(qint64 id)
{
    if (m_entries.isEmpty() || id < m_entries.first().id || id > m_entries.last().id)
        return nullptr;
    return &m_entries[int(id - m_entries.first().id)];
}

const EventLog::Entry *EventLog::entry(qint64 id) const
{
    return const_cast<EventLog *>(this)->entryById(id);
}

// Looks through all entries, not just the visible ones, so the choice of kinds does not shrink
// when a filter is set.
QStringList EventLog::kinds() const
{
    QStringList list;
    for (const Entry &e : m_entries) {
        if (!list.contains(e.kind))
            list.append(e.kind);
    }
    list.sort();
    return list;
}

// A negative handle and an empty kind each mean no filter, and both tests must pass. Filtering by
// a machine hides session-wide entries, whose handle is -1.
bool EventLog::matches(const Entry &e) const
{
    return (m_machineFilter < 0 || e.handle == m_machineFilter)
        && (m_kindFilter.isEmpty() || e.kind == m_kindFilter);
}

// Walks backwards to put the newest first. It announces nothing to the views, so callers wrap it
// in a model reset.
void EventLog::rebuildVisible()
{
    m_visible.clear();
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (matches(m_entries.at(i)))
            m_visible.append(i);
    }
}

void EventLog::setMachineFilter(int handle)
{
    if (handle == m_machineFilter)
        return;
    beginResetModel();
    m_machineFilter = handle;
    rebuildVisible();
    endResetModel();
    emit filterChanged();
    // The count property is the number of visible rows, so a new filter changes it although no
    // entry came or went.
    emit countChanged();
}

void EventLog::setKindFilter(const QString &kind)
{
    if (kind == m_kindFilter)
        return;
    beginResetModel();
    m_kindFilter = kind;
    rebuildVisible();
    endResetModel();
    emit filterChanged();
    emit countChanged();
}

QByteArray EventLog::toCsv() const
{
    // The columns here and the fields below must keep the same order. Times and handle go in
    // unquoted, as they cannot hold a comma or a quote.
    QString out = QStringLiteral("time,end_time,machine,handle,kind,text,origin\n");
    for (const Entry &e : m_entries) {
        out += QStringList { timeText(e.time), timeText(e.endTime), csvField(e.machine),
            QString::number(e.handle), csvField(e.kind), csvField(e.text), csvField(e.origin) }
                   .join(QLatin1Char(','));
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

bool EventLog::actionExportCsv(const QString &fileOrUrl)
{
    const QUrl url(fileOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : fileOrUrl;
    QString why;
    if (!JsonFile::writeBytes(path, toCsv(), &why)) {
        qWarning().noquote() << "The event log was not exported to" << path << ":" << why;
        return false;
    }
    return true;
}

// Empties the maps along with the entries, since their ids would point to nothing. Ids go on
// counting, so an old id cannot match a new entry, and watched machines stay watched. An alarm
// raised before the clear leaves only its "cleared" entry afterwards.
void EventLog::actionClear()
{
    beginResetModel();
    m_entries.clear();
    m_visible.clear();
    m_openAlarms.clear();
    m_stepEntries.clear();
    m_frontPanelRuns.clear();
    endResetModel();
    emit countChanged();
}
