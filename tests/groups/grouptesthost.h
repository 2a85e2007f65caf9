/*
 * Stands in for the system around groups and machines: it records what they send and keeps the
 * groups by index. Nothing is answered by itself, so a test hands replies to a machine through
 * handleComMessage. Machines from addMachine and groups in the map belong to the host, while a
 * group that a test builds on the stack stays outside the map.
 */
#pragma once

#include <QList>
#include <QMap>

#include "group.h"
#include "grouphost.h"
#include "machine.h"
#include "presetlibrary.h"
#include "subscriptionlists.h"

// The system as groups and machines see it, without a network: keeps what
// the machines send, and applies their group records to its own groups the
// way the system does.
class GroupTestHost : public GroupHost
{
public:
    GroupTestHost() { m_library.load(this); }
    ~GroupTestHost() override
    {
        // Machines go before groups, so the groups must cope with losing their members. The
        // message list still exists at this point.
        qDeleteAll(machines);
        qDeleteAll(groups);
    }

    void sendMessage(const ComMessage &msg) override { sent.append(msg); }
    // The overrides from here to the overlay callbacks give fixed answers or do nothing.
    bool isOrphan(const Machine *) const override { return false; }
    QPoint findCandidatePosition() const override { return QPoint(650, 275); }
    const PresetLibrary &presetLibrary() const override { return m_library; }
    bool isDonePairing() const override { return true; }
    void actionSetIsDonePairing(bool) override {}
    void actionSetHasIncompletePairing(bool) override {}
    Machine *currentMachine() const override { return nullptr; }
    int workspaceViewId() const override { return 0; }
    int settingsViewId() const override { return 0; }
    int settingsEqId() const override { return 0; }
    int subSettingsEqId() const override { return 0; }
    void onMachinesRefreshed() override {}
    void checkMachinesConnectionStatus() override {}
    void onMachineOverlaysClearedFailed() override {}
    void onMachineOverlaysCleared() override {}

    void applyGroupMembership(Machine *machine, int g, int j, bool member, QPoint position) override
    {
        // An unknown group is created when a machine joins, with that machine as its first member;
        // leaving an unknown group does nothing.
        if (Group *group = groups.value(g))
            group->setMember(machine, j, member);
        else if (member)
            groups.insert(g, new Group(this, g, machine, j, position));
    }
    Group *currentGroup() const override { return current; }
    bool connectionLost() const override { return lost; }
    // Null when no machine has the handle.
    Machine *sessionMachine(int handle) const override
    {
        for (Machine *m : machines) {
            if (m->handle() == handle)
                return m;
        }
        return nullptr;
    }
    // Like the system, a group stored at a taken index replaces the one there.
    void storeGroup(Group *group) override
    {
        // The new group is in the map before the old one is deleted, so a lookup during that
        // deletion finds the new one. Storing the same group twice deletes nothing.
        Group *previous = groups.value(group->index());
        groups.insert(group->index(), group);
        if (previous && previous != group)
            delete previous;
    }

    Machine *addMachine(int handle, Machine::ConnectionStatus status = Machine::Virtual)
    {
        auto *m = new Machine(this, handle, QStringLiteral("Pelion"));
        // May send messages, which is why tests clear the record afterwards.
        if (status != m->connectionStatus())
            m->setConnectionStatus(status);
        machines.append(m);
        return m;
    }
    // The value messages sent, as (handle, name) in order.
    QList<QPair<int, QString>> writes() const
    {
        QList<QPair<int, QString>> list;
        for (const ComMessage &msg : sent) {
            // Read requests are left out.
            if (msg.type == ComMessage::Write)
                list.append(qMakePair(int(msg.handle), msg.name));
        }
        return list;
    }

    QList<ComMessage> sent;
    QList<Machine *> machines;
    QMap<int, Group *> groups;
    // Not owned; null unless a test sets it.
    Group *current = nullptr;
    bool lost = false;

private:
    PresetLibrary m_library;
};
