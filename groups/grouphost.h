#pragma once

#include "machinehost.h"

class Group;
class Machine;

// What a group needs of the object that owns it, beyond what a machine
// needs: the group shown, whether a session machine is lost, the session's
// machines by handle and the place where groups are kept. The system
// implements it; keeping it here lets the groups library stay below the
// system library.
class GroupHost : public MachineHost
{
    Q_OBJECT

public:
    using MachineHost::MachineHost;

    // The group the group settings view shows, or nullptr.
    virtual Group *currentGroup() const = 0;
    // True while at least one session machine is disconnected.
    virtual bool connectionLost() const = 0;
    // The session machine of that handle, or nullptr (orphans are not session machines).
    virtual Machine *sessionMachine(int handle) const = 0;
    // Keeps the group under its index; a group kept there before gives up
    // its members and is deleted.
    virtual void storeGroup(Group *group) = 0;
};
