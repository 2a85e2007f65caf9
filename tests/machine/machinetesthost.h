/*
 * Takes the system's place behind MachineHost, so a Machine can be tested without sessions or a
 * network. Questions from the machine are answered from public fields that a test sets beforehand,
 * and its messages and notifications are recorded in others for the test to read afterwards.
 */
#pragma once

#include <QList>
#include <QSet>

#include "machine.h"
#include "machinehost.h"
#include "presetlibrary.h"
#include "subscriptionlists.h"

// The system as a machine sees it, keeping what the machine sends so the
// tests can read the device traffic it would cause.
class MachineTestHost : public MachineHost
{
public:
    explicit MachineTestHost(const QString &bankPath = PresetLibrary::defaultBankPath()) : m_library(bankPath)
    {
        // Loaded in the constructor, so the presets are there before a machine can ask for them.
        m_library.load(this);
    }

    void sendMessage(const ComMessage &msg) override { sent.append(msg); }
    bool isOrphan(const Machine *machine) const override { return orphans.contains(machine->handle()); }
    QPoint findCandidatePosition() const override { return QPoint(250, 50); }
    const PresetLibrary &presetLibrary() const override { return m_library; }
    bool isDonePairing() const override { return donePairing; }
    void actionSetIsDonePairing(bool done) override { donePairing = done; }
    void actionSetHasIncompletePairing(bool pairing) override { incompletePairing = pairing; }

    Machine *currentMachine() const override { return current; }
    int workspaceViewId() const override { return view.workspaceViewId; }
    int settingsViewId() const override { return view.settingsViewId; }
    int settingsEqId() const override { return view.settingsEqId; }
    int subSettingsEqId() const override { return view.subSettingsEqId; }

    void onMachinesRefreshed() override { ++refreshedCalls; }
    void checkMachinesConnectionStatus() override { ++statusCalls; }
    void onMachineOverlaysClearedFailed() override {}
    void onMachineOverlaysCleared() override {}

    // In sending order; the host doesn't empty it, so a test that wants only later traffic clears
    // it itself.
    QList<ComMessage> sent;
    Machine *current = nullptr;
    SubscriptionViewState view;
    // Handles rather than pointers: isOrphan() looks up machine->handle().
    QSet<int> orphans;
    bool donePairing = true;
    bool incompletePairing = false;
    int refreshedCalls = 0;
    int statusCalls = 0;

private:
    PresetLibrary m_library;
};
