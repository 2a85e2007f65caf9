// The system's part in the channel groups: creating them, applying the
// machines' group records, selecting and editing them.
#include <QDebug>

#include "group.h"
#include "machine.h"
#include "system.h"
#include "workspaceview.h"

// Keeps at most one group per index in m_groups, and lets only machines held in m_machines become
// members through the device records. A group enters the map by user request, from a machine's
// membership record or by being stored directly, and each path emits groupsChanged. Selection and
// editing are separate pointers into that map, so both are cleared before a replaced group is
// deleted.
void System::actionAddGroup()
{
    // Takes the lowest free index: with groups 0, 1 and 3 present, the new one gets 2.
    int index = 0;
    while (index < Group::GroupCount && m_groups.contains(index))
        ++index;
    if (index >= Group::GroupCount)
        return;
    // Placed before it is kept: its own starting place is not taken yet.
    const QPoint position = findCandidatePosition();
    auto *group = new Group(this, index);
    m_groups.insert(index, group);
    group->actionSetPosition(position);
    emit groupsChanged();
    qInfo() << "Adding new group" << group->name()->value() << "to the session";
}

void System::applyGroupMembership(Machine *machine, int groupIndex, int moduleIndex, bool member, QPoint position)
{
    // The pointer must be the very object the session holds under that handle; a machine outside
    // the session changes nothing.
    if (!machine || m_machines.value(machine->handle()) != machine)
        return;
    if (!Group::isValidIndex(groupIndex)) {
        qWarning() << "Group membership refused: no group index" << groupIndex << "on machine" << machine->name();
        return;
    }
    Group *group = m_groups.value(groupIndex);
    // Only a joining record creates a group; a leaving record for an absent group falls through
    // and does nothing.
    if (member && !group) {
        qInfo() << "create group" << groupIndex + 1 << "discovered from network on machine" << machine->name();
        group = new Group(this, groupIndex, machine, moduleIndex, position);
        m_groups.insert(groupIndex, group);
        emit groupsChanged();
        return;
    }
    if (group)
        group->setMember(machine, moduleIndex, member);
}

void System::storeGroup(Group *group)
{
    if (!group)
        return;
    // Looked up before the insert, which overwrites the entry for this index.
    Group *previous = m_groups.value(group->index());
    m_groups.insert(group->index(), group);
    if (previous && previous != group) {
        // Its members are this index's members in the devices' records:
        // they pass to the new group; the old one leaves no registration.
        qInfo() << "Group" << group->index() + 1 << "replaced";
        forgetGroup(previous);
        // Copied before the release, so the list survives to register each member with the new
        // group.
        const QList<Group::Member> members = previous->members();
        previous->releaseMembers();
        previous->deleteLater();
        for (const Group::Member &member : members)
            group->setMember(member.first, member.second, true);
    }
    emit groupsChanged();
}

void System::forgetGroup(Group *group)
{
    if (m_currentGroup == group)
        setCurrentGroup(nullptr);
    if (m_editingGroup == group) {
        group->setEditing(false);
        setEditingGroup(nullptr);
    }
}

void System::actionToggleGroupEdit(Group *group)
{
    if (!group)
        return;
    // Leaves no other group in editing, so at most one is edited at a time.
    for (Group *other : qAsConst(m_groups)) {
        if (other != group && other->editing())
            other->setEditing(false);
    }
    setCurrentGroup(nullptr);
    setCurrentMachine(nullptr);
    const bool editing = !group->editing();
    group->setEditing(editing);
    setEditingGroup(editing ? group : nullptr);
    actionSetWorkspaceViewId(editing ? WorkspaceView::ModulesView : WorkspaceView::SetupView);
}

void System::actionToggleMachineSelection(Machine *machine)
{
    // During editing, a click changes the group's membership instead of the selection.
    if (m_editingGroup && m_editingGroup->editing()) {
        if (machine)
            machine->toggleWholeMachineInGroup(m_editingGroup->index());
        return;
    }
    setCurrentMachine(machine == m_currentMachine ? nullptr : machine);
}

void System::actionToggleGroupSelection(Group *group)
{
    if (group && group->editing()) {
        setCurrentGroup(nullptr);
        return;
    }
    // Choosing the current group again deselects it.
    setCurrentGroup(group == m_currentGroup ? nullptr : group);
}
