// The groups' part of a session file.
#include "system.h"

QJsonArray System::groupsToSessionJson() const
{
    // TODO(groups): every group's toSessionJson(), in index order.
    return QJsonArray();
}

void System::groupsFromSessionJson(const QJsonArray &groups)
{
    // TODO(groups): Group::fromSessionJson for every element, in order.
    Q_UNUSED(groups);
}

bool System::loadedGroupsMatch(const QJsonArray &groups) const
{
    // TODO(groups): positions, values and members of the loaded groups.
    Q_UNUSED(groups);
    return true;
}
