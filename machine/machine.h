#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QQmlListProperty>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <optional>
#include <functional>
#include <utility>

#include "commessage.h"
#include "comreports.h"
#include "groupsmetadata.h"
#include "outputsmetadata.h"
#include "paramlease.h"
#include "presetdata.h"
#include "syncoutputset.h"

class FirmwareUploadRun;
class Input;
class MachineHealth;
class MachineHost;
class MachineModel;
class Output;
class Parameter;
class SlotMap;
class Preset;
class PresetLibrary;
class QNetworkReply;
class QTimer;
class SelectMachineParameter;
class SelectParamInterface;
template <typename T>
class MachineParameter;
struct MachineMetadata;

// One device of the sound system: a processor or an amplifier, found on the
// network (handle 0..65535) or created offline (handle above 65535). It is the
// root lease of all its parameters, decides where a write goes, answers the
// device messages the system routes to it and refreshes its settings.
class Machine : public ParamLease, public SyncOutputSet
{
    Q_OBJECT

    Q_PROPERTY(QString model READ model NOTIFY modelChanged)
    Q_PROPERTY(QString mute READ mute NOTIFY muteChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(int firmwareVersion READ firmwareVersion NOTIFY firmwareVersionChanged)
    Q_PROPERTY(QPoint position READ position NOTIFY positionChanged)
    Q_PROPERTY(QQmlListProperty<Input> inputs READ inputs NOTIFY inputsChanged)
    Q_PROPERTY(QQmlListProperty<Output> outputs READ outputs NOTIFY outputsChanged)
    Q_PROPERTY(QQmlListProperty<Output> oddOutputs READ oddOutputs NOTIFY oddOutputsChanged)
    Q_PROPERTY(ConnectionStatus connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool isRefreshed READ isRefreshed NOTIFY isRefreshedChanged)
    Q_PROPERTY(QString ipAddress READ ipAddress NOTIFY ipAddressChanged)
    // Another address that announces this machine's handle while its device
    // is still heard at ipAddress (two devices claim it); empty when none.
    Q_PROPERTY(QString clashAddress READ clashAddress NOTIFY clashAddressChanged)
    Q_PROPERTY(SelectParamInterface *stereoLinkAb READ stereoLinkAb CONSTANT)
    Q_PROPERTY(SelectParamInterface *stereoLinkCd READ stereoLinkCd CONSTANT)
    Q_PROPERTY(int lindexCardType READ lindexCardType CONSTANT)
    Q_PROPERTY(bool powerOn READ powerOn NOTIFY powerOnChanged)
    Q_PROPERTY(bool isABCompatible READ isABCompatible NOTIFY isABCompatibleChanged)
    Q_PROPERTY(bool isCDCompatible READ isCDCompatible NOTIFY isCDCompatibleChanged)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY isUpdatingChanged)
    Q_PROPERTY(int firmwareUpdateProgress READ firmwareUpdateProgress NOTIFY firmwareUpdateProgressChanged)
    Q_PROPERTY(bool isDoneInitializingBank READ isDoneInitializingBank NOTIFY isDoneInitializingBankChanged)
    Q_PROPERTY(bool hasIncompletePresetBank READ hasIncompletePresetBank NOTIFY hasIncompletePresetBankChanged)
    Q_PROPERTY(int initBankProgress READ initBankProgress NOTIFY initBankProgressChanged)
    Q_PROPERTY(bool isDoneReseting READ isDoneReseting NOTIFY isDoneResetingChanged)
    Q_PROPERTY(bool hasIncompleteReset READ hasIncompleteReset NOTIFY hasIncompleteResetChanged)
    Q_PROPERTY(bool isDoneLoadingConfig READ isDoneLoadingConfig NOTIFY isDoneLoadingConfigChanged)
    Q_PROPERTY(
        bool hasIncompleteConfigLoad READ hasIncompleteConfigLoad NOTIFY hasIncompleteConfigLoadChanged)
    Q_PROPERTY(bool hasModelMismatch READ hasModelMismatch NOTIFY modelMismatchChanged)
    Q_PROPERTY(QString deviceModel READ deviceModel NOTIFY modelMismatchChanged)
    Q_PROPERTY(QQmlListProperty<Preset> presets READ presets NOTIFY presetsChanged)
    Q_PROPERTY(MachineHealth *health READ health CONSTANT)
    Q_PROPERTY(int handle READ handle NOTIFY connectionStatusChanged)

public:
    enum ConnectionStatus {
        Virtual = 0,
        Connected = 1,
        Disconnected = 2,
        Refreshing = 3,
        ConnectedDirty = 4,
        ResolvingConflicts = 5,
    };
    Q_ENUM(ConnectionStatus)

    // Handles above this one belong to machines created offline.
    static constexpr int MaxNetworkHandle = 65535;
    // Offline machines count up from above the network handles; a session
    // file's handle beyond this one was never given by the application.
    static constexpr int MaxVirtualHandle = 2 * MaxNetworkHandle + 1;
    static constexpr int PresetCount = 50;

    // `system` is the owner and QObject parent; `model` is one of the six model names.
    Machine(MachineHost *system, int handle, const QString &model);
    ~Machine() override;

    // The machine's entry of a session file, and a machine built from one.
    static Machine *fromSessionJson(MachineHost *system, const QJsonValue &value);
    // The session entry's values of this machine's model, each through its parameter.
    void readSessionValues(const QJsonObject &json);
    QJsonValue toSessionJson() const;

    MachineHost *system() const { return m_system; }
    int handle() const { return m_handle; }
    QString modelName() const;
    // Pelion and PelionF; the others are amplifiers.
    bool isProcessor() const;
    MachineModel *machineModel() const { return m_model; }
    // Alarms, temperatures, supply and output loads of the device (health.cpp).
    MachineHealth *health() const { return m_health; }

    // QML properties.
    QString model() const { return modelName(); }
    QString mute() const;
    QString name() const;
    int firmwareVersion() const;
    QPoint position() const;
    QQmlListProperty<Input> inputs();
    QQmlListProperty<Output> outputs();
    QQmlListProperty<Output> oddOutputs();
    QQmlListProperty<Preset> presets();
    ConnectionStatus connectionStatus() const { return m_connectionStatus; }
    bool isRefreshed() const { return m_isRefreshed; }
    QString ipAddress() const { return m_ipAddress; }
    QString clashAddress() const { return m_clashAddress; }
    void setClashAddress(const QString &address);
    SelectParamInterface *stereoLinkAb() const;
    SelectParamInterface *stereoLinkCd() const;
    int lindexCardType() const;
    bool powerOn() const;
    bool isABCompatible();
    bool isCDCompatible();
    bool isUpdating() const { return m_isUpdating; }
    int firmwareUpdateProgress() const { return m_firmwareUpdateProgress; }
    bool isDoneInitializingBank() const { return m_isDoneInitializingBank; }
    bool hasIncompletePresetBank() const { return m_hasIncompletePresetBank; }
    int initBankProgress() const { return m_initBankProgress; }
    bool isDoneReseting() const { return m_isDoneReseting; }
    bool hasIncompleteReset() const { return m_hasIncompleteReset; }
    bool isDoneLoadingConfig() const { return m_isDoneLoadingConfig; }
    bool hasIncompleteConfigLoad() const { return m_hasIncompleteConfigLoad; }
    // The device on this session machine's handle announced another model:
    // nothing is sent to it and no procedure runs on it until the machine is
    // unpaired or deleted (or the right device is back on the handle).
    bool hasModelMismatch() const { return m_modelMismatch; }
    // The model the device on the handle announced last (empty before any).
    QString deviceModel() const { return m_deviceModel; }

    // The channels in number order (input n and output n at index n - 1).
    const QList<Input *> &inputList() const { return m_inputs; }
    const QList<Output *> &outputList() const { return m_outputs; }
    const QList<Output *> &oddOutputList() const { return m_oddOutputs; }
    const QList<Preset *> &presetList() const { return m_presets; }
    QList<const SyncOutput *> syncOutputs() const override;

    // The registered parameter of that slot name, or nullptr.
    Parameter *parameter(const QString &name) const { return m_lookup.value(name); }
    // Registered slot names in order.
    QStringList parameterNames() const { return m_registry.keys(); }
    const QMap<QString, QVariant> &refreshBuffer() const { return m_refreshBuffer; }
    // What the device held when the comparison found it different from the
    // session (empty otherwise): the device's side of a merge (conflictmerge.cpp).
    const QMap<QString, QVariant> &conflictDeviceValues() const { return m_conflictDeviceValues; }
    // The last group membership record seen in "overlays".
    const GroupsMetadata &lastGroupsMetadata() const { return m_lastGroupsMetadata; }
    bool lastOverlaysClearResult() const { return m_lastOverlaysClearResult; }
    const QStringList &currentSubscriptions() const { return m_currentSubscriptions; }

    // Lease.
    void registerParameter(const QString &name, Parameter *parameter) override;
    void unregisterParameter(const QString &name) override;
    // Takes the entry of a parameter that will be deleted later out of the
    // registry now; its own unregistration, when it comes, is absorbed.
    void retireParameter(const QString &name);
    void writeParameter(const QString &name, const QVariant &value) override;
    // Writes a value recorded earlier (undo, redo) through the same path as
    // the edit that recorded it.
    void rewriteParameter(const QString &name, const QVariant &value);

    void handleComMessage(const ComMessage &msg);
    // The value records from..to-1 of a connection's batch, as
    // handleComMessage() would take them one message each, but each found
    // by its slot index with one look-up and decoded here: no message,
    // string or name hash per value. Where a value is not simply applied
    // (while refreshing or in conflict, another model's map, an unknown
    // slot), that value goes through handleComMessage() as its message.
    void applyDeviceValues(const ComReports &reports, int from, int to);
    void refresh();
    void setConnectionStatus(ConnectionStatus status);
    void setIsRefreshed(bool value);
    void setHandleAndStatus(int handle, ConnectionStatus status);
    // Sets the registered parameter from a device-form value; unknown names are ignored.
    // `slotIndex`, when known, is the slot's position in its family's map, as
    // the connection decoded it (ComMessage::slotIndex): found without
    // hashing the name.
    void applyDeviceValue(const QString &name, const QVariant &value, int slotIndex = -1);
    // Keeps the device subscribed to what the views show: recomputes the list
    // and replaces the subscriptions when forced or when the list changed;
    // extraReads are read once along with such a replacement.
    void updateSubscriptions(bool force, const QStringList &extraReads);
    // Cancels every subscription, then subscribes and reads each name, then
    // reads extraReads; without a connection, quantises the values locally.
    void sendSubscriptions(const QStringList &list, const QStringList &extraReads);
    // Slots a remote-control client follows, kept subscribed beside what the views show.
    void setRemoteSubscriptions(const QStringList &names);
    const QStringList &remoteSubscriptions() const { return m_remoteSubscriptions; }
    // Reads each slot once from a connected device (answers arrive as values).
    void readSlots(const QStringList &names);
    // Subscribes a connected device to slots beside the views' list, each
    // with a read for its value now. The next replacement of the list
    // cancels them with the rest (subscriptionsSent tells when).
    void subscribeSlots(const QStringList &names);
    void flushOverlays();
    // Reads the slots back from the device; `done` runs once, with true when
    // the device answered them all, within `timeoutMs` (the checks' own
    // limit when -1) (devicereadback.cpp).
    void readBackFromDevice(
        const QStringList &names, const std::function<void(bool)> &done, int timeoutMs = -1);

    // The group record ("overlays"): each edits the last record written (or
    // received) and writes it whole. Group 0..11; module 0..input count - 1.
    void setModuleMembership(int group, int module);
    void clearModuleMembership(int group, int module);
    void clearGroupMembership(int group);
    // Every input takes the opposite of input 1's membership.
    void toggleWholeMachineInGroup(int group);
    void setGroupPosition(int group, QPoint position);

    // Slot-name classes: what a refresh reads, what pairing compares and
    // pushes, what session and configuration files store.
    static bool isStatusValue(const QString &name);
    static bool isNonConfigurationName(const QString &name);
    static bool isRefreshableParameter(const QString &name);
    static bool isConfigurationParameter(const QString &name, const QString &modelName);
    static bool isSessionParameter(const QString &name, const QString &modelName);
    static bool isConfigFileParameter(const QString &name, const QString &modelName);
    static bool isProcessorModel(const QString &modelName);
    // What the comparison with a reconnected device looks at (conflict.cpp).
    static bool isConflictParameter(const QString &name, const QString &modelName);
    // A session value against a device value: within 0.01, except that a
    // local zero (or false, or a text) counts any difference.
    static bool valuesConflict(const QVariant &local, const QVariant &device);

    // Conflicts with the device (conflict.cpp). pushConfiguration writes every
    // configuration parameter to the device and ends with `refreshed`.
    void pushConfiguration();
    // The user's resolutions (the panel, a question's answer, a merge): each
    // that goes ahead emits conflictResolvedByUser.
    Q_INVOKABLE void actionResolveConflictApply();
    Q_INVOKABLE void actionResolveConflictLoad();
    // A session load's own re-application of its values: Apply without it
    // counting as the user's decision.
    void reapplySessionValues();

    // Names written through writeParameter since the journal was started,
    // so a later procedure can leave the user's own edits alone.
    void startWriteJournal() { m_writeJournal.clear(); m_journalWrites = true; }
    QSet<QString> stopWriteJournal() { m_journalWrites = false; return std::exchange(m_writeJournal, {}); }

    // EQ of one channel as JSON (eqjson.cpp): output `output` (from 1) when
    // not 0, else input `input` + 1. Blocks hidden by a preset are left out
    // and never written.
    QJsonValue eqToJson(int input, int output) const;
    void loadEqFromJson(int input, int output, const QJsonValue &eq);
    // True when a parameter of the block of `name` (up to its last "/") hides it.
    bool isHiddenBlock(const QString &name) const;
    // The 13 fields of an input's group slots that have a neutral value
    // ("in/%d/group/%d/" + field), with that value, in the order they are cleared.
    static const QList<QPair<QString, QVariant>> &neutralGroupFields();

    Q_INVOKABLE void actionLocate();
    Q_INVOKABLE void actionSetMute(bool mute);
    Q_INVOKABLE void actionSetPower(bool power);
    Q_INVOKABLE void actionSetName(const QString &name);
    Q_INVOKABLE void actionSetPosition(QPoint point);
    Q_INVOKABLE void actionSetModel(const QString &model);
    Q_INVOKABLE int moduleLength(const QString &moduleName) const;
    Q_INVOKABLE QList<int> moduleIndexList(const QString &moduleName) const;

    // Loudspeaker presets on the outputs and the stereo-linked modules (presetapply.cpp).
    Q_INVOKABLE bool canApplyPresetStartingAtChannel(int channelIndex, const QString &presetName, int variantId);
    Q_INVOKABLE void actionApplyPresetStartingAtChannel(int channelIndex, const QString &presetName,
                                                        const QString &variantName);
    Q_INVOKABLE void actionApplyPresetToStereoLinkChannels(int channelIndex, const QString &presetName,
                                                           const QString &variantName);
    Q_INVOKABLE void actionAdjustPresetIdOnStereoLink(const QString &stereoLink, const QString &x,
                                                      const QString &y);
    Q_INVOKABLE void actionLinkParametersforVirtualMachine();

    // Machine configuration files (configfile.cpp). Saving returns whether the file was committed.
    Q_INVOKABLE bool actionSaveMachineConfigToFile(const QString &filename);
    Q_INVOKABLE bool isFileCompatibleWithMachineModel(const QString &filename);
    Q_INVOKABLE void actionLoadMachineConfigFromFile(const QString &filename);
    bool configFileCompatible() const { return m_configFileCompatible; }
    // A member of a configuration file (or a session entry, the same form) as
    // the value a write of that slot takes: the records in their own types.
    static QVariant configFileValue(const QString &name, const QJsonValue &member);
    // Firmware update (firmwareupdate.cpp): uploads the carried image of the
    // machine's family to the device's FTP service and waits for the device
    // to come back with the image's version.
    Q_INVOKABLE void actionUpdateFirmware();
    Q_INVOKABLE bool isFirmwareFileCompatibleWithMachineModel(const QString &filename);

    // The device's preset bank (presetbank.cpp). Saving returns whether the file was committed.
    Q_INVOKABLE bool actionSaveMachinePresetBank(const QString &filename);
    Q_INVOKABLE void actionLoadMachinePresetBank(const QString &filename, QTime progressTime, QTimer *timer);
    Q_INVOKABLE void actionCheckMachinePresetBank(const QString &filename, QTime progressTime, QTimer *timer);
    Q_INVOKABLE PresetData actionGetMergedPresetDataWithDefault(const QString &slotname, const QJsonObject &obj);
    Q_INVOKABLE void actionLoadPresetDataIntoMachinePresetBank(const QString &slotname, const QJsonObject &obj);
    // The factory bank of a bank type ("STANDARD", "INSTALL", "TOURING"); empty for any other.
    static QString factoryBankPath(const QString &presetBankType);

    // Factory reset with its check and retries (factoryreset.cpp).
    Q_INVOKABLE void actionResetToDefault(const QString &presetBankType);
    Q_INVOKABLE void actionCheckReset();
    int resetAttempts() const { return m_resetAttempts; }

signals:
    // The user settled a difference with the device: a session procedure's
    // delayed step leaves the machine as the user left it.
    void conflictResolvedByUser();
    void modelChanged();
    void muteChanged();
    void powerOnChanged();
    void nameChanged();
    void firmwareVersionChanged();
    void positionChanged();
    void inputsChanged();
    void outputsChanged();
    void oddOutputsChanged();
    void connectionStatusChanged();
    void isRefreshedChanged();
    void ipAddressChanged();
    void clashAddressChanged();
    void isABCompatibleChanged();
    void isCDCompatibleChanged();
    void isUpdatingChanged();
    void firmwareUpdateProgressChanged();
    void isDoneInitializingBankChanged();
    void hasIncompletePresetBankChanged();
    void initBankProgressChanged();
    void isDoneResetingChanged();
    void hasIncompleteResetChanged();
    void isDoneLoadingConfigChanged();
    void hasIncompleteConfigLoadChanged();
    void modelMismatchChanged();
    void presetsChanged();
    void selectedChanged();
    void refreshed();
    void overlaysCleared();
    void overlaysClearedFailed();
    // A write was requested for a slot (by the user, a group, a procedure).
    void parameterWritten(const QString &name);
    // The device's subscriptions were replaced (every earlier one cancelled).
    void subscriptionsSent();
    // A connected session machine's device changed a setting by itself (its
    // front panel, another controller): no write of ours to that slot was
    // recent enough to explain the report.
    void deviceEdited(const QString &name, const QVariant &before, const QVariant &after);

public slots:
    void updateGroupMembershipFromGroupsMetadata();
    void checkClearOverlays();
    // A non-zero module preset number arrived on output outIndex (0-based).
    void onOutputModulePresetNumberChanged(int outIndex);
    void onOutputsMetadataChanged();
    void firmwareUploadFinished(QNetworkReply *reply);
    void firmwareUploadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void firmwareUploadFailed(QNetworkReply *reply);

private slots:
    void onDeviceHandleRefreshed();
    void onModelChanged();
    void onMachineMetadataChanged();
    void onNetworkCloneRefreshed();
    void postResolveConflict();
    // Repeats a reset that a disconnection interrupted (factoryreset.cpp).
    void onConnectionStatusChangedForReset();

private:
    void applyModelLayout();
    void beginResolvingConflict();
    // Writes the session's values over the device's (the Apply of a conflict).
    void resolveWithSessionValues();
    // Apply's work: false when there is no device to apply to.
    bool applySessionValues();
    void dropConflictResolution();
    // Takes a channel removed from the layout out of the registry and deletes it later.
    void retireChannel(QObject *channel, const QString &prefix);
    void sendToDevice(const ComMessage &msg);
    // Reads again what the device left unanswered in the comparison's
    // refresh (a device busy for a moment, answers lost on the way); false
    // when nothing is missing or the rounds are used up.
    bool rereadUnanswered();
    QStringList unansweredSlots() const;
    // A read of "device_handle" closes every refresh; without an answer in
    // time the refresh reads again a few times and then gives the connection up.
    void awaitClosingAnswer();
    void stopAwaitingClosingAnswer();
    void onClosingAnswerOverdue();
    // Outputs metadata bookkeeping (presetapply.cpp): edits start from the
    // last value written, so writes made before the device's echo build on
    // each other; a value received drops the writes it confirms.
    OutputsMetadata outputsMetadataBase() const;
    void writeOutputsMetadata(const OutputsMetadata &md);
    void onOutputsMetadataReceived();
    void runPendingStereoLinkAdjustments();
    void copyLinkedModule(int fromInput, int toInput, const QList<int> &from, const QList<int> &to);
    // The delayed steps of a configuration load (configfile.cpp).
    void loadConfigSettings(int generation, const QJsonObject &config);
    void loadConfigOutputsMetadata(int generation, const QJsonObject &config);
    void sendFirmwareImage(FirmwareUploadRun *run);
    // False, with the reason logged, when a step of the load cannot reach the device.
    bool configLoadCanGoOn(int generation, const char *step);
    void finishConfigLoad(bool complete);
    void setConfigLoadState(bool done, bool incomplete);
    // The announced model of the device on the handle ("model_name" of a new connection).
    void onDeviceModelAnnounced(const QString &model);
    // True, with a log line, when a procedure must leave this machine's device alone.
    bool skipsMismatchedDevice(const char *procedure) const;
    void checkFirmwareReturn();
    void endFirmwareUpdate(bool succeeded, const QString &why);
    // The record the next group edit starts from, and its write (machine/overlays.cpp).
    GroupsMetadata overlaysForEdit() const;
    void writeOverlays(const GroupsMetadata &record);
    bool checkGroupIndex(int group, const char *operation) const;
    void onOverlaysDelivered();
    // Preset bank and reset steps (presetbank.cpp, factoryreset.cpp).
    void checkPresetBankPass(const QString &filename, QTime progressTime, QTimer *timer, int pass);
    void finishPresetBankCheck(bool complete, QTimer *timer);
    void finishResetCheck(int generation, bool answered);
    void setResetState(bool done, bool incomplete);
    // A reset the lost connection cut off: it ends failed at once; it may
    // resume when the device comes back in time (factoryreset.cpp).
    void interruptReset();
    // The machine was resolved, loaded or edited: the cut-off reset does not resume.
    void forgetInterruptedReset(const char *why);
    QTimer *startProgressTimer(QTime progressTime);
    void stopProgressTimer(QTimer *timer);

    MachineHost *m_system;
    int m_handle;
    // Declared before everything that registers in it: parameters unregister
    // while they are destroyed.
    QMap<QString, Parameter *> m_registry;
    // The same entries by hash: every value received is looked up here (the
    // ordered map's string comparisons cost more than the rest of a meter value).
    QHash<QString, Parameter *> m_lookup;
    // The registry again by position in the family's slot map, rebuilt on
    // first use after the registry changed: meters arrive by the tens of
    // thousands per second, and hashing their names was the largest part of
    // the application's own cost of a meter value.
    Parameter *parameterForSlot(int slotIndex, const QString &name, bool *configuration);
    struct SlotEntry
    {
        Parameter *parameter = nullptr;
        QString path; // the map's own string: a value decoded with this map shares its data
        bool configuration = false; // a setting the user edits (isConfigurationParameter)
    };
    void rebuildBySlot();
    // A setting the device reported, set; when it changed with no write of
    // ours to it lately, told as the device's own edit (deviceEdited).
    void applyDeviceSetting(Parameter *parameter, const QString &name, const QVariant &value);
    // When this machine last wrote each slot (ms of m_writeClock), so that
    // reports answering our own writes are not taken for the device's edits.
    QHash<QString, qint64> m_lastWriteMs;
    QElapsedTimer m_writeClock;
    QVector<SlotEntry> m_bySlot;
    const SlotMap *m_bySlotMap = nullptr; // the map m_bySlot follows
    bool m_bySlotStale = true;
    // Names still held by parameters of retired channels, with their count.
    QHash<QString, int> m_retiredNames;
    MachineModel *m_model = nullptr;

    MachineParameter<QByteArray> *m_deviceHandle = nullptr;
    MachineParameter<bool> *m_muteAll = nullptr;
    MachineParameter<bool> *m_locate = nullptr;
    MachineParameter<QString> *m_name = nullptr;
    MachineParameter<int> *m_firmwareVersion = nullptr;
    MachineParameter<QString> *m_oemName = nullptr;
    MachineParameter<QTime> *m_heartbeat = nullptr;
    MachineParameter<GroupsMetadata> *m_overlays = nullptr;
    MachineParameter<OutputsMetadata> *m_outputsMetadata = nullptr;
    MachineParameter<MachineMetadata> *m_metadata = nullptr;
    SelectMachineParameter *m_stereoLinkAb = nullptr;
    SelectMachineParameter *m_stereoLinkCd = nullptr;
    MachineParameter<int> *m_lindexCardType = nullptr;
    MachineParameter<bool> *m_powerOn = nullptr;
    GroupsMetadata m_lastGroupsMetadata;
    // The last record written to a connected device until its echo comes
    // back: quick edits build on each other instead of on the stale value.
    std::optional<GroupsMetadata> m_pendingOverlays;
    // Membership is being applied; a record arriving meanwhile is applied after.
    bool m_applyingOverlays = false;
    bool m_overlaysChangedAgain = false;

    QList<Input *> m_inputs;
    QList<Output *> m_outputs;
    QList<Output *> m_oddOutputs;
    QList<Preset *> m_presets;

    ConnectionStatus m_connectionStatus = Disconnected;
    bool m_isRefreshed = false;
    // Apply was asked while the device was read for the comparison.
    bool m_applyWhenCompared = false;
    QString m_ipAddress;
    QString m_clashAddress;
    QMap<QString, QVariant> m_refreshBuffer;
    int m_rereadRounds = 0; // of the comparison under way (rereadUnanswered)
    QTimer *m_closingAnswerTimer = nullptr;
    int m_closingAnswerRetries = 0;
    QMap<QString, QVariant> m_conflictDeviceValues;
    QStringList m_currentSubscriptions;
    QStringList m_remoteSubscriptions;
    MachineHealth *m_health = nullptr;

    bool m_isABCompatible = false;
    bool m_isCDCompatible = false;
    bool m_pendingStereoLinkAdjustAb = false;
    bool m_pendingStereoLinkAdjustCd = false;
    bool m_isUpdating = false;
    int m_firmwareUpdateProgress = 0;
    QPointer<FirmwareUploadRun> m_firmwareRun;
    bool m_isDoneInitializingBank = true;
    bool m_hasIncompletePresetBank = false;
    int m_initBankProgress = 0;
    bool m_isDoneReseting = true;
    bool m_hasIncompleteReset = false;
    int m_resetAttempts = 0;
    // A reset was running when the connection went: the next connection
    // repeats it if it comes within the resume window, measured from the loss.
    bool m_resetInterrupted = false;
    QElapsedTimer m_resetInterruptedSince;
    // Count resets and bank loads; a delayed step of an older one does nothing.
    int m_resetGeneration = 0;
    int m_bankGeneration = 0;
    bool m_lastOverlaysClearResult = true;
    bool m_configFileCompatible = false;
    // The configuration file the compatibility check read, kept for the load
    // that follows it, so the file is read once (configfile.cpp).
    struct CheckedConfig
    {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        QJsonObject config;
    };
    CheckedConfig m_checkedConfig;
    // The preset bank file the last load read, for its check (presetbank.cpp).
    struct LoadedBank
    {
        QString path;
        QJsonObject bank;
    };
    LoadedBank m_loadedBank;
    // Outputs metadata written and not yet seen back, oldest first.
    QList<OutputsMetadata> m_outputsMetadataWrites;
    // Counts configuration loads; a delayed step of an older load does nothing.
    int m_configLoadGeneration = 0;
    // Connection losses so far: a configuration load that saw one did not reach the device whole.
    int m_connectionLosses = 0;
    int m_configLoadLosses = 0;
    bool m_isDoneLoadingConfig = true;
    bool m_hasIncompleteConfigLoad = false;
    QString m_deviceModel;
    bool m_modelMismatch = false;
    // The undo step a configuration load's delayed parts join.
    quint64 m_configLoadStep = 0;
    QSet<QString> m_writeJournal;
    bool m_journalWrites = false;
};
