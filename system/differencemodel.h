#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include "machinediff.h"

class Machine;
class System;

// The difference the views show before a recall or a merge, one row per
// slot in channel and block order: the left side (a snapshot, the session,
// or a configuration file), the right side (now, or the device), and which
// side the row takes in a merge. Rows of one block of a channel switch
// together unless a line is switched on its own.
class DifferenceModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(Machine *machine READ machine NOTIFY countChanged)
    // What is shown: "conflict", "snapshot", "file", or empty.
    Q_PROPERTY(QString kind READ kindName NOTIFY countChanged)

public:
    enum Role { ChannelRole = Qt::UserRole + 1, BlockRole, PathRole, LeftRole, RightRole, TakesRightRole };

    explicit DifferenceModel(System *system);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Machine *machine() const;
    QString kindName() const;

    // The session (left) against its device (right) of a ConnectedDirty machine.
    Q_INVOKABLE void showConflict(Machine *machine);
    // A snapshot (left) against the machine now (right).
    Q_INVOKABLE void showSnapshot(const QString &name, Machine *machine);
    // A machine configuration file (left) against the machine now (right),
    // only the slots the file holds. False (logged, nothing shown) when the
    // file cannot be read or was saved for another model.
    Q_INVOKABLE bool showConfigFile(Machine *machine, const QString &filename);
    Q_INVOKABLE void clear();

    // The merge's choice: the right side (the device) or the left (the session).
    Q_INVOKABLE void setBlockTakesRight(const QString &channel, const QString &block, bool right);
    Q_INVOKABLE void setLineTakesRight(const QString &path, bool right);
    // Resolves the shown conflict with the rows' choices (ConflictMerge::resolve),
    // or writes the shown file's values of the rows that take its side, as one
    // undoable step, onto a machine whose device is connected (or that has none).
    Q_INVOKABLE bool applyMerge();

    // A value as the views print it: "-" for a side without one.
    static QString valueText(const QVariant &value);

signals:
    void countChanged();

private:
    enum Kind { Nothing, Conflict, SnapshotKind, ConfigFile };

    void reset(Kind kind, Machine *machine, const QList<SlotDifference> &rows);
    bool takesRight(const SlotDifference &row) const;
    bool applyFileMerge();

    System *m_system;
    Kind m_kind = Nothing;
    QString m_filename; // of the file shown
    QPointer<Machine> m_machine;
    QList<SlotDifference> m_rows;
    QHash<QString, bool> m_blocks; // "channel block"
    QHash<QString, bool> m_lines;
};
