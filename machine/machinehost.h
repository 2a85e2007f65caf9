#pragma once

#include <QObject>
#include <QPoint>

#include "commessage.h"
#include "editrecorder.h"
#include "machinetiming.h"

class Machine;
class PresetLibrary;

// What a machine needs of the object that owns it: the way out to the
// devices, the orphan and pairing look-ups, the workspace placement and the
// preset library, plus the slots that follow every machine's refresh,
// connection and overlays results. The system implements it; keeping it here
// lets the machine library stay below the system library.
class MachineHost : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Hands an outgoing device message on unchanged.
    virtual void sendMessage(const ComMessage &msg) = 0;
    // True when the machine's handle is one of the network machines outside the session.
    virtual bool isOrphan(const Machine *machine) const = 0;
    // The first free workspace place for a new item.
    virtual QPoint findCandidatePosition() const = 0;
    virtual const PresetLibrary &presetLibrary() const = 0;

    // Delays of the machines' long procedures; tests shorten them.
    const MachineTiming &machineTiming() const { return m_machineTiming; }
    void setMachineTiming(const MachineTiming &timing) { m_machineTiming = timing; }

    // Progress of the pairing procedure; a reconnection interrupts it.
    virtual bool isDonePairing() const = 0;
    virtual void actionSetIsDonePairing(bool done) = 0;
    virtual void actionSetHasIncompletePairing(bool pairing) = 0;

    // The selection and views shown, which decide what a machine keeps its
    // device subscribed to (ids as in WorkspaceView and SettingsView).
    virtual Machine *currentMachine() const = 0;
    virtual int workspaceViewId() const = 0;
    virtual int settingsViewId() const = 0;
    virtual int settingsEqId() const = 0;
    virtual int subSettingsEqId() const = 0;

    // A session machine's group record says whether its input `moduleIndex`
    // belongs to group `groupIndex` (placed at `position`): the system creates
    // or updates its groups. Hosts without groups ignore it.
    virtual void applyGroupMembership(Machine *machine, int groupIndex, int moduleIndex, bool member,
                                      QPoint position)
    {
        Q_UNUSED(machine) Q_UNUSED(groupIndex) Q_UNUSED(moduleIndex) Q_UNUSED(member) Q_UNUSED(position)
    }

    // A machine's configuration or bank file was not written (the old file
    // stays as it was): the system tells the views why.
    virtual void reportSaveFailure(const QString &filename, const QString &reason)
    {
        Q_UNUSED(filename) Q_UNUSED(reason)
    }

    // The machine's device stopped answering on a connection that is still
    // open: the host closes it (the device connects afresh when it can).
    // Hosts without connections ignore it.
    virtual void dropDeviceConnection(Machine *machine) { Q_UNUSED(machine) }

    // Where the user's writes are recorded for undo; none by default.
    virtual EditRecorder *editRecorder() const { return nullptr; }

public slots:
    virtual void onMachinesRefreshed() = 0;
    virtual void checkMachinesConnectionStatus() = 0;
    virtual void onMachineOverlaysClearedFailed() = 0;
    virtual void onMachineOverlaysCleared() = 0;

private:
    MachineTiming m_machineTiming;
};
