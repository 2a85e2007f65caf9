/*
 * Keeps a flat list of machines in step with a handle-ordered map and tells the views about each
 * row that comes or goes. sync() is the one place that changes the rows; the other methods only
 * read them. Each row stores its handle beside a guarded pointer, so rows can still be ordered
 * after their machine is deleted.
 */
#include "machinelistmodel.h"

#include "machine.h"

namespace {
constexpr int MachineRole = Qt::UserRole + 1;
}

int MachineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant MachineListModel::data(const QModelIndex &index, int role) const
{
    if (role != MachineRole || !index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    return QVariant::fromValue<QObject *>(m_rows.at(index.row()).machine.data());
}

QHash<int, QByteArray> MachineListModel::roleNames() const
{
    return { { MachineRole, QByteArrayLiteral("modelData") } };
}

Machine *MachineListModel::at(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).machine.data() : nullptr;
}

void MachineListModel::sync(const QList<Machine *> &machines)
{
    const int before = m_rows.size();
    // Both lists are in handle order: one walk finds the rows to remove and
    // the machines to insert. A handle now held by another machine is both.
    const auto holds = [this](int row, const Machine *machine) { return m_rows.at(row).machine == machine; };
    // With rows 1, 3, 5 and machines 1, 4, 5: row 0 stays, 3 is removed, 4 is inserted at row 1
    // and 5 stays.
    int row = 0;
    for (Machine *machine : machines) {
        const int handle = machine->handle();
        while (row < m_rows.size()
            && (m_rows.at(row).handle < handle || (m_rows.at(row).handle == handle && !holds(row, machine)))) {
            beginRemoveRows(QModelIndex(), row, row);
            m_rows.remove(row);
            endRemoveRows();
        }
        if (row < m_rows.size() && holds(row, machine)) {
            ++row;
            continue;
        }
        beginInsertRows(QModelIndex(), row, row);
        m_rows.insert(row, Row { handle, machine });
        endInsertRows();
        ++row;
    }
    // Rows past the last machine have no counterpart in the new list and go in one step.
    if (row < m_rows.size()) {
        beginRemoveRows(QModelIndex(), row, m_rows.size() - 1);
        m_rows.resize(row);
        endRemoveRows();
    }
    // Swapping one machine for another leaves the count alone, so no signal is sent.
    if (m_rows.size() != before)
        emit countChanged();
}
