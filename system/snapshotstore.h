#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVector>

class Machine;

// A named record of machines' values, taken from the session as it was.
struct Snapshot
{
    struct Entry
    {
        int handle = 0;
        QString model;
        // The compared slots as JSON members (MachineValues::toJson).
        QJsonObject values;
    };
    QString name;
    QDateTime taken;
    QVector<Entry> machines;

    QJsonObject toJson() const;
    // The snapshot of a session file member; false with the reason when the
    // member is not one the application could have written.
    static bool fromJson(const QJsonValue &member, Snapshot *snapshot, QString *why);
};

// The session's snapshots, stored in the session file's "snapshots" member
// (readers that do not know it ignore it).
class SnapshotStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList names READ names NOTIFY changed)

public:
    static constexpr int MaxSnapshots = 100;
    static constexpr int MaxNameLength = 64;
    // Values held by all snapshots together: with the largest session they
    // keep the file well within what a session file may hold, so a session
    // with snapshots always opens again.
    static constexpr int MaxStoredValues = 600 * 1000;

    using QObject::QObject;

    QStringList names() const;
    const Snapshot *find(const QString &name) const;
    const QList<Snapshot> &all() const { return m_snapshots; }

    // Takes the machines' values now under the name, replacing a snapshot of
    // that name; false (logged) for an empty or too long name, no machine, or
    // a full store (MaxSnapshots, MaxStoredValues).
    bool take(const QString &name, const QList<const Machine *> &machines);
    Q_INVOKABLE bool remove(const QString &name);
    void clear();

    // Empty when there is no snapshot (the member is then left out).
    QJsonArray toJson() const;
    // Replaces the snapshots with those of the member; entries that are not
    // snapshots are skipped, in one log line.
    void fromJson(const QJsonValue &member);

    static bool isValidName(const QString &name);

signals:
    void changed();

private:
    static int valueCount(const Snapshot &snapshot);
    QList<Snapshot> m_snapshots;
};
