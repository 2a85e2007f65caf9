#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

class Machine;
class System;

// What happened to the show, newest first for the panel: connections and
// losses, alarms raised and cleared (one entry carries both times), clip,
// protection and limiting with its duration, temperatures and supplies off
// their limits. Bounded: the oldest entries go beyond maxEntries.
class EventLog : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countChanged)
    Q_PROPERTY(int machineFilter READ machineFilter WRITE setMachineFilter NOTIFY filterChanged)
    Q_PROPERTY(QString kindFilter READ kindFilter WRITE setKindFilter NOTIFY filterChanged)
    Q_PROPERTY(QStringList kinds READ kinds NOTIFY countChanged)

public:
    struct Entry
    {
        qint64 id = 0;
        QDateTime time;
        QDateTime endTime; // when the condition ended (an alarm cleared); invalid while it lasts
        int handle = -1;
        QString machine;
        QString kind;
        QString text;
        QString origin;
        int code = 0; // an alarm's code
    };

    enum Role {
        TimeRole = Qt::UserRole + 1,
        EndTimeRole,
        HandleRole,
        MachineRole,
        KindRole,
        TextRole,
        OriginRole
    };

    static constexpr int maxEntries = 20000;

    explicit EventLog(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends an entry now; returns its id.
    qint64 add(const QString &kind, const Machine *machine, const QString &text,
        const QString &origin = QStringLiteral("device"));
    // Follows a session machine: its connection and its health. Again for
    // the same machine does nothing.
    void watch(Machine *machine);
    // The session's own events: pairing, loads, failed saves, other instances.
    void watchSystem(System *system);

    // Every entry, oldest first (filters do not apply).
    const QList<Entry> &entries() const { return m_entries; }
    const Entry *entry(qint64 id) const;
    int totalCount() const { return m_entries.size(); }
    QStringList kinds() const;

    int machineFilter() const { return m_machineFilter; }
    void setMachineFilter(int handle);
    QString kindFilter() const { return m_kindFilter; }
    void setKindFilter(const QString &kind);

    // Every entry, oldest first, as CSV with a header line; true when the
    // file was committed (the old file stays otherwise).
    QByteArray toCsv() const;
    Q_INVOKABLE bool actionExportCsv(const QString &fileOrUrl);
    Q_INVOKABLE void actionClear();

signals:
    void countChanged();
    void filterChanged();
    void entryAdded(qint64 id);

private:
    bool matches(const Entry &e) const;
    void rebuildVisible();
    Entry *entryById(qint64 id);
    void onAlarm(Machine *machine, int code, bool raised);
    // Gives the machine's open alarm entry its end; `pattern` takes the code and the seconds.
    void closeAlarm(const Machine *machine, const QString &pattern);

    QList<Entry> m_entries; // oldest first; ids are consecutive
    QVector<int> m_visible; // indices into m_entries, newest first
    qint64 m_nextId = 1;
    int m_machineFilter = -1;
    QString m_kindFilter;
    QSet<const Machine *> m_watched;
    QHash<const Machine *, qint64> m_openAlarms;
};
