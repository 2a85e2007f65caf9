#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QVector>

class Machine;

// The machines of one of the system's maps (the session's or the orphans'),
// in handle order, as a list model for the views. sync() compares the new
// list with the rows it has and inserts and removes only the rows that
// changed: a machine joining the session adds one delegate instead of
// rebuilding every one of them. The one role, "modelData", is the machine.
class MachineListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE Machine *at(int row) const;
    // `machines` in handle order, as the system's maps hold them.
    void sync(const QList<Machine *> &machines);

signals:
    void countChanged();

private:
    struct Row
    {
        // Kept: a machine gone from the map may be deleted already.
        int handle = 0;
        // Null once the machine is deleted, so a new machine that takes its
        // address never matches the row.
        QPointer<Machine> machine;
    };
    QVector<Row> m_rows;
};
