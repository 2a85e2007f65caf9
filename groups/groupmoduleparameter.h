#pragma once

#include "groupparameter.h"

// A value of a group kept in every member input's group slots
// ("in/%d/group/%d/<name>"); a write goes to each member input in turn.
// Instantiated for bool and double.
template <typename T>
class GroupModuleParameter : public GroupParameter<T>
{
public:
    // Moves from the group's group-level list to its module-level list.
    GroupModuleParameter(Group *group, const QString &name, const QVariant &initial);

    void write(const T &value) override;
};

extern template class GroupModuleParameter<bool>;
extern template class GroupModuleParameter<double>;
