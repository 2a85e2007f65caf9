#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPair>
#include <QVariant>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

class EditJournal;
class Machine;
class System;

// What happened to the show, newest first for the panel: connections and
// losses, alarms raised and cleared (one entry carries both times), clip,
// protection and limiting with its duration, temperatures and supplies off
// their limits, the session's loads, saves and pairings, every edit (one
// entry per undo step, with its origin: window, OSC, browser) and the
// devices' own changes (front panel), bounded in rate. Bounded: the oldest
// entries go beyond maxEntries.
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
    // A knob turned on a device reports many values: those of one slot this
    // close together make one entry, and at most this many entries of
    // front-panel changes a second are listed (the rest are counted).
    static constexpr int frontPanelCoalesceMs = 2000;
    static constexpr int maxFrontPanelPerSecond = 10;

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
    // One entry per step of the undo history, updated while a drag extends it.
    void watchJournal(EditJournal *journal);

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
    // An entry's text or end changed (a drag went on, a knob kept turning).
    void entryUpdated(qint64 id);

private:
    bool matches(const Entry &e) const;
    void rebuildVisible();
    Entry *entryById(qint64 id);
    void onAlarm(Machine *machine, int code, bool raised);
    // Gives the machine's open alarm entry its end; `pattern` takes the code and the seconds.
    void closeAlarm(const Machine *machine, const QString &pattern);
    void onStep(EditJournal *journal, quint64 step, bool extended);
    void onDeviceEdit(Machine *machine, const QString &name, const QVariant &before, const QVariant &after);
    void flushFrontPanelDrops();
    void updateText(qint64 id, const QString &text);

    QList<Entry> m_entries; // oldest first; ids are consecutive
    QVector<int> m_visible; // indices into m_entries, newest first
    qint64 m_nextId = 1;
    int m_machineFilter = -1;
    QString m_kindFilter;
    QSet<const Machine *> m_watched;
    QHash<const Machine *, qint64> m_openAlarms;
    QHash<quint64, qint64> m_stepEntries; // journal step -> entry
    struct FrontPanelRun
    {
        qint64 entry = 0;
        qint64 lastMs = 0;
        QString before;
    };
    QHash<QPair<const Machine *, QString>, FrontPanelRun> m_frontPanelRuns;
    QElapsedTimer m_clock;
    qint64 m_frontPanelWindowMs = -1000000;
    int m_frontPanelInWindow = 0;
    int m_frontPanelDropped = 0;
};
