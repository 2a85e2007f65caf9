/*
 * Sends a group value to the slot of every member input, one write per pair, so a machine with two
 * member inputs gets two writes; without members the value is stored here directly.
 */
#include "groupmoduleparameter.h"

#include "group.h"
#include "machine.h"

template <typename T>
GroupModuleParameter<T>::GroupModuleParameter(Group *group, const QString &name, const QVariant &initial)
    : GroupParameter<T>(group, name, initial)
{
    // The base constructor has already listed this parameter as group-level, hence a move.
    group->moveToModuleLevel(this);
}

template <typename T>
void GroupModuleParameter<T>::write(const T &value)
{
    const QList<Group::Member> members = this->group()->members();
    if (members.isEmpty()) {
        this->setValue(QVariant::fromValue(value));
        return;
    }
    // The same absolute value for every member input.
    for (const Group::Member &member : members)
        member.first->writeParameter(this->group()->inputPath(member.second, this->name()), QVariant::fromValue(value));
}

template class GroupModuleParameter<bool>;
template class GroupModuleParameter<double>;
