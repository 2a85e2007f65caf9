#pragma once

#include <QMap>
#include <QPoint>
#include <QQmlListProperty>

#include "commessage.h"
#include "comclient.h"
#include "machinehost.h"
#include "presetlibrary.h"

class ComDispatch;
class Machine;
class PresetInfo;

// The one model object of the application: owns the dispatcher, the
// session's machines and the orphans found on the network, and the preset
// library; routes every device message to the machine of its handle.
class System : public MachineHost
{
    Q_OBJECT

    Q_PROPERTY(QQmlListProperty<Machine> orphans READ orphans NOTIFY orphansChanged)
    Q_PROPERTY(QQmlListProperty<Machine> machines READ machines NOTIFY machinesChanged)
    Q_PROPERTY(QQmlListProperty<PresetInfo> presets READ presets NOTIFY presetsChanged)
    Q_PROPERTY(Machine *currentMachine READ currentMachine NOTIFY currentMachineChanged)
    Q_PROPERTY(bool networkEnabled READ networkEnabled NOTIFY networkEnabledChanged)
    Q_PROPERTY(bool machinesRefreshed READ machinesRefreshed NOTIFY machinesRefreshedChanged)
    Q_PROPERTY(bool connectionLost READ connectionLost NOTIFY connectionLostChanged)
    Q_PROPERTY(bool overlaysClearFailed READ overlaysClearFailed NOTIFY overlaysClearFailedChanged)
    Q_PROPERTY(bool isDonePairing READ isDonePairing NOTIFY isDonePairingChanged)
    Q_PROPERTY(bool hasIncompletePairing READ hasIncompletePairing NOTIFY hasIncompletePairingChanged)
    Q_PROPERTY(double appVersion READ appVersion CONSTANT)
    Q_PROPERTY(double appSubVersion READ appSubVersion CONSTANT)

public:
    static constexpr int FirstVirtualHandle = 65536;

    // Loads the preset library (a fatal stop when the resources are missing)
    // and starts the network. Tests may shorten the connections' timers.
    explicit System(QObject *parent = nullptr, const ComClientTiming &clientTiming = ComClientTiming());
    ~System() override;

    // MachineHost.
    void sendMessage(const ComMessage &msg) override;
    bool isOrphan(const Machine *machine) const override;
    QPoint findCandidatePosition() const override;
    const PresetLibrary &presetLibrary() const override { return m_presetLibrary; }
    bool isDonePairing() const override { return m_isDonePairing; }
    void actionSetIsDonePairing(bool done) override;
    void actionSetHasIncompletePairing(bool pairing) override;

    ComDispatch *dispatcher() const { return m_dispatch; }
    const QMap<int, Machine *> &orphanMap() const { return m_orphans; }
    const QMap<int, Machine *> &machineMap() const { return m_machines; }
    // The machine of a handle, session first, then orphans; nullptr when none.
    Machine *machineByHandle(int handle) const;

    QQmlListProperty<Machine> orphans();
    QQmlListProperty<Machine> machines();
    QQmlListProperty<PresetInfo> presets();
    Machine *currentMachine() const { return m_currentMachine; }
    bool networkEnabled() const { return m_networkEnabled; }
    bool machinesRefreshed() const { return m_machinesRefreshed; }
    bool connectionLost() const { return m_connectionLost; }
    bool overlaysClearFailed() const { return m_overlaysClearFailed; }
    bool hasIncompletePairing() const { return m_hasIncompletePairing; }
    double appVersion() const;
    double appSubVersion() const;

    void addMachineToSession(Machine *machine);
    void deleteMachine(Machine *machine);
    int newVirtualHandle() const;
    void setCurrentMachine(Machine *machine);

    Q_INVOKABLE void actionAddVirtualMachine();
    Q_INVOKABLE void actionAddOrphanMachineToSession(Machine *machine);
    Q_INVOKABLE void actionSetNetworkEnabled(bool enabled);
    Q_INVOKABLE void actionRequestOfflineOthers();

signals:
    void orphansChanged();
    void machinesChanged();
    void presetsChanged();
    void currentMachineChanged();
    void networkEnabledChanged();
    void machinesRefreshedChanged();
    void connectionLostChanged();
    void overlaysClearFailedChanged();
    void isDonePairingChanged();
    void hasIncompletePairingChanged();
    void networkConflictDetectedChanged();

public slots:
    void onComMessage(ComMessage msg);
    void onMachinesRefreshed() override;
    void checkMachinesConnectionStatus() override;
    void onMachineOverlaysClearedFailed() override;
    void onMachineOverlaysCleared() override;

private slots:
    void onNetworkConflictDetected();
    void onNetworkConflictResolved();

private:
    void completeOrphanAddition(Machine *machine);
    void retireMachine(Machine *machine);

    PresetLibrary m_presetLibrary;
    ComDispatch *m_dispatch;
    QMap<int, Machine *> m_orphans;
    QMap<int, Machine *> m_machines;
    Machine *m_currentMachine = nullptr;
    bool m_networkEnabled = true;
    bool m_networkConflictDetected = false;
    bool m_machinesRefreshed = false;
    bool m_connectionLost = false;
    bool m_overlaysClearFailed = false;
    bool m_isDonePairing = true;
    bool m_hasIncompletePairing = false;
};
