// The groups' part of a session file.
#include "system.h"

#include <QJsonObject>

#include "group.h"
#include "machine.h"
#include "parameter.h"

// The array follows the order of m_groups, so saving the same groups twice lists them in the same
// order. No groups give an empty array.
QJsonArray System::groupsToSessionJson() const
{
    QJsonArray entries;
    for (const Group *group : m_groups) // QMap: ascending index
        entries.append(group->toSessionJson());
    return entries;
}

void System::groupsFromSessionJson(const QJsonArray &groups)
{
    // Each entry stores itself under its index; a repeated index replaces the earlier group.
    for (const QJsonValue &entry : groups)
        Group::fromSessionJson(this, entry);
}

// Compares the file with the live groups and stops at the first difference, which it logs.
// Whatever the session lacks is skipped instead of counted as a difference, so an empty array, or
// one whose groups are all absent, gives true.
bool System::loadedGroupsMatch(const QJsonArray &groups) const
{
    for (const QJsonValue &value : groups) {
        const QJsonObject entry = value.toObject();
        const QJsonObject meta = entry.value(QLatin1String("meta")).toObject();
        // An entry without a usable index looks up -1. An index that m_groups does not hold yields
        // null, and the entry is passed over.
        const Group *group = m_groups.value(meta.value(QLatin1String("index")).toInt(-1));
        if (!group)
            continue;
        const QJsonArray position = meta.value(QLatin1String("position")).toArray();
        // Coordinates absent from the array read as 0, so an entry without a position is compared
        // as (0, 0).
        const QPoint filePosition(position.at(0).toInt(0), position.at(1).toInt(0));
        if (filePosition != group->position()) {
            // Indexes count from 0 but the log counts from 1: index 0 appears as group 1.
            qInfo() << "Group" << group->index() + 1 << "is at" << group->position() << "instead of" << filePosition;
            return false;
        }
        const QJsonObject parameters = entry.value(QLatin1String("parameters")).toObject();
        for (const Parameter *parameter : group->moduleLevelParameters()) {
            if (!parameters.contains(parameter->name()))
                continue;
            if (parameters.value(parameter->name()).toVariant() != parameter->value()) {
                qInfo() << "Group" << group->index() + 1 << "holds" << parameter->name() << parameter->value()
                        << "instead of" << parameters.value(parameter->name()).toVariant();
                return false;
            }
        }
        for (const QJsonValue &memberValue : meta.value(QLatin1String("members")).toArray()) {
            const QJsonArray member = memberValue.toArray();
            // A member is a pair of machine handle and channel: [3, 1] looks up handle 3 and asks
            // hasMember() about channel 1. An absent handle becomes -1 and gives no machine;
            // members whose machine is not in the session are not checked.
            const double handle = member.at(0).toDouble(-1);
            Machine *machine = handle >= 0 ? m_machines.value(int(handle)) : nullptr;
            if (machine && !group->hasMember(machine, member.at(1).toInt(-1))) {
                qInfo() << "Group" << group->index() + 1 << "lacks member" << machine->name() << member.at(1).toInt(-1);
                return false;
            }
        }
    }
    return true;
}
