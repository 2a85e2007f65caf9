#pragma once

#include <QString>
#include <QStringList>

#include "settingsview.h"
#include "workspaceview.h"

// The part of System's view state that decides what a machine subscribes to.
struct SubscriptionViewState
{
    int workspaceViewId = WorkspaceView::SetupView;
    int settingsViewId = SettingsView::MachineSetup;
    int settingsEqId = 0;    // input (0-3) of the EQ page when subSettingsEqId is 0
    int subSettingsEqId = 0; // 0: that input; k >= 1: output k
};

// The slot names a machine keeps its device subscribed to: what the user can
// see right now. Pure functions of the model and the view state, so a
// machine can recompute them on every view change and compare with what it
// subscribed last (QStringList's != is that comparison: length, then each
// position). An unknown model gets only the names that belong to no channel.
namespace SubscriptionLists {

// The three limiter activity names of output `output` (numbered from 1):
// gain reductions and threshold, processor or amplifier flavour.
QStringList limiterActivity(const QString &modelName, int output);

// Meters, mutes and limiter activity of the workspace views for an orphan.
QStringList orphanWorkspaceList(const QString &modelName, int workspaceViewId);
// The same for a machine of the session, which also shows names and records.
QStringList sessionWorkspaceList(const QString &modelName, int workspaceViewId);
// The settings page shown; empty for an unknown page, and the EQ page is empty
// when the channel it points at does not exist on the model.
QStringList settingsList(const QString &modelName, const SubscriptionViewState &view);

// The whole list of a machine: an orphan always takes the settings page, a
// session machine only while it is the current machine.
QStringList subscriptionList(const QString &modelName, bool isOrphan, bool isCurrentMachine,
                             const SubscriptionViewState &view);

} // namespace SubscriptionLists
