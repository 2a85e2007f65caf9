#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QQmlListProperty>
#include <QSet>
#include <QString>
#include <QTime>

#include <functional>

#include "commessage.h"
#include "comreceiver.h"
#include "editjournal.h"
#include "eqcompare.h"
#include "comclient.h"
#include "differencemodel.h"
#include "group.h"
#include "pairingtiming.h"
#include "grouphost.h"
#include "eventlog.h"
#include "systemcheck.h"
#include "machinelistmodel.h"
#include "presetlibrary.h"
#include "snapshotstore.h"
#include "subscriptionlists.h"
#include "systemtiming.h"

class ComDispatch;
class InstanceLock;
class Group;
class Input;
class Machine;
class Output;
class PairingRun;
class PresetInfo;
class NetworkLoadRun;
class SessionLoadRun;
class SessionSaveRun;
class QTimer;

// The one model object of the application: owns the dispatcher, the
// session's machines and the orphans found on the network, and the preset
// library; routes every device message to the machine of its handle, holds
// the user's selection and view identifiers, the network switch and the
// session-wide switches (mute-all, sleep-all, EQ bypass, delay unit).
// and the session's channel groups (system/systemgroups.cpp).
class System : public GroupHost, public ComReceiver
{
    Q_OBJECT

    Q_PROPERTY(QQmlListProperty<Machine> orphans READ orphans NOTIFY orphansChanged)
    Q_PROPERTY(QQmlListProperty<Machine> machines READ machines NOTIFY machinesChanged)
    // The same two lists as models that change row by row, for the views' delegates.
    Q_PROPERTY(MachineListModel *orphanModel READ orphanModel CONSTANT)
    Q_PROPERTY(MachineListModel *machineModel READ machineModel CONSTANT)
    Q_PROPERTY(EventLog *eventLog READ eventLog CONSTANT)
    Q_PROPERTY(SystemCheck *systemCheck READ systemCheck CONSTANT)
    // The undo history of the session's edits.
    Q_PROPERTY(EditJournal *editJournal READ editJournal CONSTANT)
    // The A/B compare of the selected channel's equaliser.
    Q_PROPERTY(EqCompare *eqCompare READ eqCompare CONSTANT)
    Q_PROPERTY(QQmlListProperty<Group> groups READ groups NOTIFY groupsChanged)
    Q_PROPERTY(SnapshotStore *snapshots READ snapshots CONSTANT)
    // The difference shown before a recall or a merge (differencemodel.h).
    Q_PROPERTY(DifferenceModel *differences READ differences CONSTANT)
    // The machine whose difference the window asks about now (null when
    // none), and whether against the session ("conflict") or a
    // configuration file ("file") (differencequestions.cpp).
    Q_PROPERTY(Machine *differenceQuestion READ differenceQuestion NOTIFY differenceQuestionChanged)
    Q_PROPERTY(QString differenceQuestionKind READ differenceQuestionKind NOTIFY differenceQuestionChanged)
    Q_PROPERTY(QQmlListProperty<PresetInfo> presets READ presets NOTIFY presetsChanged)
    Q_PROPERTY(Machine *currentMachine READ currentMachine NOTIFY currentMachineChanged)
    Q_PROPERTY(Group *currentGroup READ currentGroup NOTIFY currentGroupChanged)
    Q_PROPERTY(Group *editingGroup READ editingGroup NOTIFY editingGroupChanged)
    Q_PROPERTY(int workspaceViewId READ workspaceViewId NOTIFY workspaceViewIdChanged)
    Q_PROPERTY(int settingsViewId READ settingsViewId NOTIFY settingsViewIdChanged)
    Q_PROPERTY(int settingsEqId READ settingsEqId NOTIFY currentSettingsEqIdChanged)
    Q_PROPERTY(int subSettingsEqId READ subSettingsEqId NOTIFY currentSubSettingsEqIdChanged)
    Q_PROPERTY(int presetViewId READ presetViewId NOTIFY currentPresetViewIdChanged)
    Q_PROPERTY(int groupSettingsViewId READ groupSettingsViewId NOTIFY groupSettingsViewIdChanged)
    Q_PROPERTY(bool networkEnabled READ networkEnabled NOTIFY networkEnabledChanged)
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY isSavedChanged)
    Q_PROPERTY(QString filename READ filename NOTIFY filenameChanged)
    Q_PROPERTY(bool networkConflictDetected READ networkConflictDetected NOTIFY networkConflictDetectedChanged)
    // The address of the instance that last asked this one to go offline;
    // empty when none has since the user last turned the network on.
    Q_PROPERTY(QString offlineRequestedBy READ offlineRequestedBy NOTIFY offlineRequestedByChanged)
    // Another instance on this computer holds the network: this one is offline.
    Q_PROPERTY(bool localInstanceConflict READ localInstanceConflict NOTIFY localInstanceConflictChanged)
    Q_PROPERTY(bool machinesRefreshed READ machinesRefreshed NOTIFY machinesRefreshedChanged)
    Q_PROPERTY(bool connectionLost READ connectionLost NOTIFY connectionLostChanged)
    Q_PROPERTY(double appVersion READ appVersion CONSTANT)
    Q_PROPERTY(double appSubVersion READ appSubVersion CONSTANT)
    Q_PROPERTY(QString delayUnit READ delayUnit NOTIFY delayUnitChanged)
    Q_PROPERTY(bool muteAll READ muteAll NOTIFY muteAllChanged)
    Q_PROPERTY(bool sleepAll READ sleepAll NOTIFY sleepAllChanged)
    Q_PROPERTY(double pelionFirmwareVersion READ pelionFirmwareVersion CONSTANT)
    Q_PROPERTY(double pelionfFirmwareVersion READ pelionfFirmwareVersion CONSTANT)
    Q_PROPERTY(double arcoFirmwareVersion READ arcoFirmwareVersion CONSTANT)
    Q_PROPERTY(double arcofFirmwareVersion READ arcofFirmwareVersion CONSTANT)
    Q_PROPERTY(bool isDonePairing READ isDonePairing NOTIFY isDonePairingChanged)
    Q_PROPERTY(bool hasIncompletePairing READ hasIncompletePairing NOTIFY hasIncompletePairingChanged)
    Q_PROPERTY(int pairingProgress READ pairingProgress NOTIFY pairingProgressChanged)
    Q_PROPERTY(Machine *toPairMachine READ toPairMachine NOTIFY toPairMachineChanged)
    Q_PROPERTY(bool isDoneLoadingFromFile READ isDoneLoadingFromFile NOTIFY isDoneLoadingFromFileChanged)
    Q_PROPERTY(bool hasIncompleteLoadedSession READ hasIncompleteLoadedSession
                   NOTIFY hasIncompleteLoadedSessionChanged)
    Q_PROPERTY(bool overlaysClearFailed READ overlaysClearFailed NOTIFY overlaysClearFailedChanged)
    Q_PROPERTY(bool currentBypass READ currentBypass NOTIFY currentBypassChanged)

public:
    static constexpr int FirstVirtualHandle = 65536;
    // The most machines a session holds, as many as a show can have; a
    // session file with more entries is refused.
    static constexpr int MaxSessionMachines = 1024;

    // Loads the preset library (a fatal stop when the resources are missing),
    // starts the network and reads the session settings. Tests may shorten
    // the connections' timers, the overlays check that precedes taking an
    // orphan into the session and the delays of the session procedures.
    // With an instance lock (the application's, not the tests'), the network
    // starts only when no other instance on this computer holds it.
    explicit System(QObject *parent = nullptr, const ComClientTiming &clientTiming = ComClientTiming(),
        int overlaysCheckDelayMs = DefaultOverlaysCheckDelayMs,
        const SystemTiming &systemTiming = SystemTiming(), InstanceLock *instanceLock = nullptr);
    ~System() override;

    static constexpr int DefaultOverlaysCheckDelayMs = 5000;

    // MachineHost.
    void sendMessage(const ComMessage &msg) override;
    bool isOrphan(const Machine *machine) const override;
    QPoint findCandidatePosition() const override;
    const PresetLibrary &presetLibrary() const override { return m_presetLibrary; }
    EditRecorder *editRecorder() const override { return m_journal; }
    void dropDeviceConnection(Machine *machine) override;
    EditJournal *editJournal() const { return m_journal; }
    EqCompare *eqCompare() const { return m_eqCompare; }
    bool isDonePairing() const override { return m_isDonePairing; }
    Q_INVOKABLE void actionSetIsDonePairing(bool done) override;
    Q_INVOKABLE void actionSetHasIncompletePairing(bool pairing) override;
    void applyGroupMembership(Machine *machine, int groupIndex, int moduleIndex, bool member,
                              QPoint position) override;
    void reportSaveFailure(const QString &filename, const QString &reason) override
    {
        emit saveFailed(filename, reason);
    }

    // GroupHost.
    Group *currentGroup() const override { return m_currentGroup; }
    bool connectionLost() const override { return m_connectionLost; }
    Machine *sessionMachine(int handle) const override { return m_machines.value(handle); }
    void storeGroup(Group *group) override;

    ComDispatch *dispatcher() const { return m_dispatch; }
    const SystemTiming &systemTiming() const { return m_systemTiming; }
    const QMap<int, Machine *> &orphanMap() const { return m_orphans; }
    const QMap<int, Machine *> &machineMap() const { return m_machines; }
    const QMap<int, Group *> &groupMap() const { return m_groups; }
    // The machine of a handle, session first, then orphans; nullptr when none.
    Machine *machineByHandle(int handle) const;

    QQmlListProperty<Machine> orphans();
    QQmlListProperty<Machine> machines();
    MachineListModel *orphanModel() const { return m_orphanModel; }
    MachineListModel *machineModel() const { return m_machineModel; }
    // What happened to the show's machines (eventlog.cpp).
    EventLog *eventLog() const { return m_eventLog; }
    // The load check of the session's amplifiers (systemcheck.cpp).
    SystemCheck *systemCheck() const { return m_systemCheck; }
    QQmlListProperty<Group> groups();
    QQmlListProperty<PresetInfo> presets();
    Machine *currentMachine() const override { return m_currentMachine; }
    Group *editingGroup() const { return m_editingGroup; }
    int workspaceViewId() const override { return m_workspaceViewId; }
    int settingsViewId() const override { return m_settingsViewId; }
    int settingsEqId() const override { return m_settingsEqId; }
    int subSettingsEqId() const override { return m_subSettingsEqId; }
    int presetViewId() const { return m_presetViewId; }
    int groupSettingsViewId() const { return m_groupSettingsViewId; }
    // What decides the subscriptions of every machine.
    SubscriptionViewState subscriptionViewState() const;
    bool networkEnabled() const { return m_networkEnabled; }
    bool hasPendingChanges() const { return m_hasPendingChanges; }
    bool isSaved() const { return !m_hasPendingChanges; }
    QString filename() const;
    bool networkConflictDetected() const { return m_networkConflictDetected; }
    QString offlineRequestedBy() const { return m_offlineRequestedBy; }
    bool localInstanceConflict() const { return m_localInstanceConflict; }
    bool machinesRefreshed() const { return m_machinesRefreshed; }
    double appVersion() const;
    double appSubVersion() const;
    QString delayUnit() const { return m_delayUnit; }
    bool muteAll() const { return m_muteAll; }
    bool sleepAll() const { return m_sleepAll; }
    // The firmware versions carried in the application's resources, read
    // afresh each time; a missing or unreadable file gives the last value read.
    double pelionFirmwareVersion() const;
    double pelionfFirmwareVersion() const;
    double arcoFirmwareVersion() const;
    double arcofFirmwareVersion() const;
    bool hasIncompletePairing() const { return m_hasIncompletePairing; }
    int pairingProgress() const { return m_pairingProgress; }
    Machine *toPairMachine() const { return m_toPairMachine; }
    bool isDoneLoadingFromFile() const { return m_isDoneLoadingFromFile; }
    bool hasIncompleteLoadedSession() const { return m_hasIncompleteLoadedSession; }
    bool overlaysClearFailed() const { return m_overlaysClearFailed; }
    bool currentBypass() const { return m_currentBypass; }

    void addMachineToSession(Machine *machine);
    void deleteMachine(Machine *machine);
    int newVirtualHandle() const;
    void setCurrentMachine(Machine *machine);
    void setCurrentGroup(Group *group);
    void setEditingGroup(Group *group);
    // Renews the current machine's subscriptions (and re-reads the current group).
    void refreshSelection();

    Q_INVOKABLE void actionAddOrphanMachineToSession(Machine *machine);
    Q_INVOKABLE void actionAddVirtualMachine();
    Q_INVOKABLE void actionAddGroup();
    Q_INVOKABLE void actionDeleteSelected();
    Q_INVOKABLE void actionToggleGroupEdit(Group *group);
    Q_INVOKABLE void actionToggleMachineSelection(Machine *machine);
    Q_INVOKABLE void actionToggleGroupSelection(Group *group);
    Q_INVOKABLE void actionSetWorkspaceViewId(int viewId);
    Q_INVOKABLE void actionSetSettingsViewId(int viewId);
    Q_INVOKABLE void actionSetSettingsEqId(int eqIndex);
    Q_INVOKABLE void actionSetSubSettingsEqId(int subEqIndex);
    Q_INVOKABLE void actionSetPresetViewId(int presetViewId);
    Q_INVOKABLE void actionSetGroupSettingsViewId(int viewId);
    Q_INVOKABLE void actionSetNetworkEnabled(bool enabled);
    Q_INVOKABLE void actionRequestOfflineOthers();
    // Two devices claim the machine's handle: the one at the other address
    // (Machine::clashAddress) takes its place.
    Q_INVOKABLE void actionAcceptClashAddress(Machine *machine);
    Q_INVOKABLE void actionSetDelayUnit(const QString &delayUnit);
    Q_INVOKABLE void actionSetMode(const QString &mode);
    Q_INVOKABLE void actionRetrieveMuteAll();
    Q_INVOKABLE void actionToggleMuteAll();
    Q_INVOKABLE void actionRetrieveSleepAll();
    Q_INVOKABLE void actionToggleSleepAll();
    Q_INVOKABLE void actionToggleBypass();
    Q_INVOKABLE void actionSetIsDoneLoadingFromFile(bool done);
    Q_INVOKABLE void actionSetHasIncompleteLoadedSession(bool incomplete);
    // Session files (sessionfile.cpp).
    Q_INVOKABLE void actionNewSession();
    // Asking (the window's load): a device that comes back differing from
    // the session is not overwritten by the re-application; the difference is
    // asked about instead (differenceQuestion), and the completion check
    // leaves that machine as the user resolves it.
    Q_INVOKABLE void actionLoadSessionFromFile(const QString &filename, bool asking = false);
    Q_INVOKABLE void actionCheckLoadSessionFromFile(const QString &filename, QTime time);
    Q_INVOKABLE void actionLoadSessionFromNetwork();
    // True when the file was committed now; false when it failed (saveFailed
    // tells why) or waits for machines still refreshing (isSaved follows).
    Q_INVOKABLE bool actionSaveCurrentSession(const QString &filename);
    // A file URL from a file dialog as a local path; anything else unchanged.
    Q_INVOKABLE QString translateFileUrl(const QString &filename) const;
    // The connected devices a load of that session file (or a retrieval
    // from the network) would overwrite: [{handle, name, model, differences}],
    // only those with a value that would change (sessionoverwrites.cpp).
    Q_INVOKABLE QVariantList sessionLoadOverwrites(const QString &filename) const;
    Q_INVOKABLE QVariantList networkRetrieveOverwrites() const;
    // The directory of "config.json" (the per-user application data directory).
    static QString sessionSettingsDirectory();
    // Writes "config.json" (also at destruction); false, logged, when not committed.
    bool writeSessionSettings();

    // Pairing (pairing.cpp): a virtual machine takes over an orphan's device
    // and writes its settings into it; unpairing makes it virtual again.
    Q_INVOKABLE void actionPairVirtualMachineToOrphan(Machine *virtualMachine, Machine *orphan);
    Q_INVOKABLE void actionCheckMachinePairing(Machine *machine, const QString &filename, QTime time,
                                               QTimer *repeatTimer);
    Q_INVOKABLE void actionUnpairMachine(Machine *machine);
    const PairingTiming &pairingTiming() const { return m_pairingTiming; }
    void setPairingTiming(const PairingTiming &timing) { m_pairingTiming = timing; }

    // EQ clipboard and EQ files (eqclipboard.cpp). Saving returns whether the file was committed.
    Q_INVOKABLE bool actionCopyCurrentEq();
    Q_INVOKABLE void actionPasteCurrentEq();
    Q_INVOKABLE bool actionSaveCurrentEQ(const QString &filename);
    Q_INVOKABLE void actionLoadEQFromFile(const QString &filename);
    Q_INVOKABLE void actionResetCurrentEq();
    // "eq.json" in the application data directory, created when missing.
    static QString eqClipboardPath();

    // Named snapshots of the session (systemsnapshots.cpp): taken of every
    // session machine, or of the given handles; recalled within a scope
    // (RecallScope::parse), writing only what differs; `done`, when the
    // recall is accepted, runs once every machine is through, with the slots
    // written. False when it is refused (logged).
    SnapshotStore *snapshots() const { return m_snapshots; }
    DifferenceModel *differences() const { return m_differences; }
    Q_INVOKABLE bool actionTakeSnapshot(const QString &name, const QList<int> &handles = {});
    Q_INVOKABLE bool actionRecallSnapshot(const QString &name, const QString &scope = QString());
    bool recallSnapshot(const QString &name, const QString &scope, const std::function<void(int written)> &done);
    Q_INVOKABLE bool actionRemoveSnapshot(const QString &name);

    // Before a configuration file goes onto a machine whose device is
    // connected, the window asks: true when the question is queued; false
    // when there is no device to ask about (the caller loads as before).
    Q_INVOKABLE bool actionAskBeforeConfigLoad(Machine *machine, const QString &filename);
    // The answer to the question shown: "apply" (the session's, or the
    // file's, values all), "load" (the device's, a conflict only), "merge"
    // (as the rows of `differences` choose) or "cancel" (nothing changes;
    // a conflict stays marked on its machine). The next question follows.
    Q_INVOKABLE void actionAnswerDifferenceQuestion(const QString &answer);
    Machine *differenceQuestion() const;
    QString differenceQuestionKind() const;

signals:
    void orphansChanged();
    void machinesChanged();
    void groupsChanged();
    void presetsChanged();
    void currentMachineChanged();
    void currentGroupChanged();
    void editingGroupChanged();
    void workspaceViewIdChanged();
    void settingsViewIdChanged();
    void currentSettingsEqIdChanged();
    void currentSubSettingsEqIdChanged();
    void currentPresetViewIdChanged();
    void groupSettingsViewIdChanged();
    void networkEnabledChanged();
    void isSavedChanged();
    void differenceQuestionChanged();
    void filenameChanged();
    void networkConflictDetectedChanged();
    void offlineRequestedByChanged();
    void localInstanceConflictChanged();
    void machinesRefreshedChanged();
    void connectionLostChanged();
    void delayUnitChanged();
    void muteAllChanged();
    void sleepAllChanged();
    void isDonePairingChanged();
    void hasIncompletePairingChanged();
    void pairingProgressChanged();
    void toPairMachineChanged();
    void isDoneLoadingFromFileChanged();
    void hasIncompleteLoadedSessionChanged();
    void overlaysClearFailedChanged();
    void currentBypassChanged();
    // Declared for the views; nothing emits it.
    void sessionChanged();
    // A file the user asked for (session, EQ, clipboard, a machine's
    // configuration or bank) was not written: the old file stays as it was.
    void saveFailed(const QString &filename, const QString &reason);
    // The session was written to the file.
    void sessionSaved(const QString &filename);

public:
    // From the dispatcher (ComReceiver): a message goes to onComMessage(), a
    // run of values to its machine in one call.
    void comMessage(const ComMessage &msg) override { onComMessage(msg); }
    void comValues(quint16 handle, const ComReports &reports, int from, int to) override;

public slots:
    void onComMessage(ComMessage msg);
    void checkMachinesConnectionStatus() override;
    void onMachinesRefreshed() override;
    void onMachineOverlaysClearedFailed() override;
    void onMachineOverlaysCleared() override;

private slots:
    void onNetworkConflictDetected();
    void onNetworkConflictResolved();
    void retrieveBypass();

private:
    // Session settings (sessionsettings.cpp).
    void readSessionSettings();

    // Session files (sessionfile.cpp).
    QJsonDocument sessionDocument() const;
    void cancelSessionLoad();
    void reapplyLoadedSession(SessionLoadRun *run);
    // The asking load's re-application of one machine: Connected, the
    // session's values again; differing, a question; else once it is compared.
    void reapplyOrAsk(SessionLoadRun *run, Machine *machine);
    // Questions about differences, first come first asked (differencequestions.cpp).
    void askAboutDifference(Machine *machine, const QString &configFile);
    void showNextQuestion();
    void clearQuestions();
    bool correctLoadedMachines(const QJsonArray &machines, const SessionLoadRun *run);
    void pollSessionSave(SessionSaveRun *run);
    void finishSessionSave(SessionSaveRun *run);
    bool writeSessionFile(const QString &filename, const QJsonDocument &document);
    bool isHeldBySave(const Machine *machine) const;
    bool orphansReadyForNetworkLoad() const;
    void watchNetworkLoad(NetworkLoadRun *run);
    void takeOrphansIntoSession();

    // The groups' part of a session file (sessiongroups.cpp).
    QJsonArray groupsToSessionJson() const;
    void groupsFromSessionJson(const QJsonArray &groups);
    // The loaded groups stand where the file puts them, hold its values and its members.
    bool loadedGroupsMatch(const QJsonArray &groups) const;

    // Switches the network; `byUser` tells the user's switch from a request's.
    void setNetworkEnabled(bool enabled, bool byUser);
    void onOfflineRequested(const QString &sender);
    // Another instance on this computer took the lock over: go offline.
    void checkInstanceLock();
    void setLocalInstanceConflict(bool conflict);

    void completeOrphanAddition(Machine *machine);
    void retireMachine(Machine *machine);
    // Takes the group out of the selection and the editing state (systemgroups.cpp).
    void forgetGroup(Group *group);
    // The EQ channel the EQ page shows of the current machine: one of the
    // two, or neither when the page is not shown or the channel does not exist.
    struct BypassChannel
    {
        Input *input = nullptr;
        Output *output = nullptr;
    };
    BypassChannel bypassChannel() const;
    // The second chance and the verdict of a pairing (pairing.cpp); `progress`
    // is null when a later pairing owns the flags. A machine whose difference
    // the user resolved meanwhile gets no second chance.
    void finishPairing(Machine *machine, const QJsonObject &snapshot, const QSet<QString> &edited,
        bool resolvedByUser, qint64 elapsedMs, QTimer *progress);

    PresetLibrary m_presetLibrary;
    EditJournal *m_journal = nullptr;
    EqCompare *m_eqCompare = nullptr;
    ComDispatch *m_dispatch;
    int m_overlaysCheckDelayMs;
    SystemTiming m_systemTiming;
    // The running load's delayed steps (one context object per load).
    QPointer<SessionLoadRun> m_sessionLoad;
    QPointer<NetworkLoadRun> m_networkLoad;
    // Saves waiting for machines to finish refreshing, oldest first.
    QList<SessionSaveRun *> m_pendingSaves;
    // Machines of an earlier session kept (and still connected) until a pending save has them.
    QMap<int, Machine *> m_heldMachines;
    // Counts the sessions: a new session or a load starts another one.
    int m_sessionGeneration = 0;
    QMap<int, Machine *> m_orphans;
    QMap<int, Machine *> m_machines;
    MachineListModel *m_orphanModel = nullptr;
    MachineListModel *m_machineModel = nullptr;
    EventLog *m_eventLog = nullptr;
    SystemCheck *m_systemCheck = nullptr;
    QMap<int, Group *> m_groups;
    // Orphans waiting for their overlays check to take them into the session.
    QHash<Machine *, QMetaObject::Connection> m_pendingAdditions;
    Machine *m_currentMachine = nullptr;
    Group *m_currentGroup = nullptr;
    Group *m_editingGroup = nullptr;
    int m_workspaceViewId = 0;
    int m_settingsViewId = 0;
    int m_settingsEqId = 0;
    int m_subSettingsEqId = 0;
    int m_presetViewId = 0;
    int m_groupSettingsViewId = 0;
    bool m_hasPendingChanges = true;
    SnapshotStore *m_snapshots = nullptr;
    DifferenceModel *m_differences = nullptr;
    struct DifferenceQuestion
    {
        QPointer<Machine> machine;
        QString configFile; // empty: a conflict with the session
    };
    QList<DifferenceQuestion> m_questions;
    bool m_questionShown = false;
    // Drops the question shown once its machine goes or no longer differs that way.
    QMetaObject::Connection m_questionWatch;
    QMetaObject::Connection m_questionGone;
    QString m_filename;
    bool m_networkEnabled = true;
    bool m_networkConflictDetected = false;
    QString m_offlineRequestedBy;
    // A set-offline request is followed once; when the user turns the
    // network back on after it, later requests are shown, not followed,
    // until the user switches the network off and on himself.
    bool m_followOfflineRequest = true;
    bool m_offByRequest = false;
    InstanceLock *m_instanceLock = nullptr;
    QTimer *m_instanceLockTimer = nullptr;
    bool m_localInstanceConflict = false;
    bool m_machinesRefreshed = false;
    bool m_connectionLost = false;
    QString m_delayUnit;
    bool m_muteAll = false;
    bool m_sleepAll = false;
    bool m_currentBypass = false;
    bool m_overlaysClearFailed = false;
    bool m_isDonePairing = true;
    bool m_hasIncompletePairing = false;
    int m_pairingProgress = 0;
    Machine *m_toPairMachine = nullptr;
    PairingTiming m_pairingTiming;
    QPointer<PairingRun> m_pairingRun;
    int m_pairingGeneration = 0;
    bool m_isDoneLoadingFromFile = true;
    bool m_hasIncompleteLoadedSession = false;
    mutable double m_pelionFirmwareVersion = 0;
    mutable double m_pelionfFirmwareVersion = 0;
    mutable double m_arcoFirmwareVersion = 0;
    mutable double m_arcofFirmwareVersion = 0;
};
