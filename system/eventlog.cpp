#include "eventlog.h"

#include <QDebug>
#include <QUrl>

#include <memory>
#include <utility>

#include "health.h"
#include "jsonfile.h"
#include "machine.h"
#include "system.h"

namespace {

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

} // namespace

EventLog::EventLog(QObject *parent)
    : QAbstractListModel(parent)
{
}

int EventLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_visible.size();
}

QVariant EventLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return QVariant();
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

qint64 EventLog::add(const QString &kind, const Machine *machine, const QString &text, const QString &origin)
{
    Entry e;
    e.id = m_nextId++;
    e.time = QDateTime::currentDateTime();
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
    connect(machine, &QObject::destroyed, this, [this, machine] {
        m_watched.remove(machine);
        m_openAlarms.remove(machine);
    });
    QPointer<Machine> guard(machine);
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
        if (!guard || !guard->isDoneLoadingFromFile())
            return;
        add(QStringLiteral("session"), nullptr,
            QStringLiteral("session loaded from %1%2")
                .arg(guard->filename(),
                    guard->hasIncompleteLoadedSession() ? QStringLiteral(" (incomplete)") : QString()),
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
    const qint64 id = m_openAlarms.take(machine);
    Entry *e = entryById(id);
    if (!e)
        return;
    e->endTime = QDateTime::currentDateTime();
    e->text = pattern.arg(e->code).arg(e->time.msecsTo(e->endTime) / 1000.0, 0, 'f', 1);
    const int row = m_visible.indexOf(int(id - m_entries.first().id));
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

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

bool EventLog::matches(const Entry &e) const
{
    return (m_machineFilter < 0 || e.handle == m_machineFilter)
        && (m_kindFilter.isEmpty() || e.kind == m_kindFilter);
}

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

void EventLog::actionClear()
{
    beginResetModel();
    m_entries.clear();
    m_visible.clear();
    m_openAlarms.clear();
    endResetModel();
    emit countChanged();
}
