#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

#include "comclient.h"
#include "labdevice.h"

class ComDispatch;
class Machine;
class NetLab;
class QProcess;
class QTemporaryFile;
class System;

// The network tests' rig: simulated devices on the hosts of a private test
// network (NetLab), the test itself (its System, its window) on host 1.
//
//     LabRig rig;
//     QVERIFY2(rig.start({ { 100, "Pelion" }, { 200, "ArcoL", "Subs", 3 } }), qPrintable(rig.error()));
//     auto system = LabRig::newSystem();
//     Machine *proc = LabRig::takeIntoSession(system.get(), 100);
//     proc->writeParameter("in/1/gain", -6.0);
//     QTRY_COMPARE_WITH_TIMEOUT(rig.readFromDevice(100, "in/1/gain").toDouble(), -6.0, 10000);
//     QVERIFY(rig.command(200, "mute")); // a fault: the amplifier falls silent
//
// The waits inside are generous (a loaded machine is slow); a helper that
// gives up says why in a warning and returns nullptr, false or an invalid
// value, for the test's own QVERIFY.
class LabRig
{
public:
    struct Options
    {
        // Lab hosts; 0: as many as the devices' hosts need (at least 2).
        int hosts = 0;
        // The simulator program; empty: the one built with the tests.
        QString simulator;
        // More arguments for every simulator, and for the one of a host.
        QStringList simulatorArgs;
        QMap<int, QStringList> hostArgs;
        // The whole command line of a host's simulator, instead of a device
        // list (for the tests of the simulator's own options); the devices
        // given for that host say which handles it serves.
        QMap<int, QStringList> hostCommandLine;
        // What a simulator prints once it serves everything the test needs
        // (for every host, or for one).
        QByteArray readyText = QByteArrayLiteral("listening");
        QMap<int, QByteArray> hostReadyText;
        // Runs on the lab before any simulator starts (more links, say);
        // false, with the reason, fails the start.
        std::function<bool(NetLab &lab, QString *error)> prepare;
        // Leaves the test on the machine's side of the lab (no host entered).
        bool stayOutside = false;
        // Keeps the info line of every write out of the output
        // (NetLab::quietWriteLog); off for a test that reads those lines.
        bool quietWrites = true;
    };

    LabRig();
    ~LabRig();
    LabRig(const LabRig &) = delete;
    LabRig &operator=(const LabRig &) = delete;

    // Builds the lab, starts one simulator for each host that serves
    // devices, waits until each is ready and enters host 1. False (with the
    // reason in `error`) when any of it failed; what was built is removed.
    bool start(const QVector<LabDevice> &devices, QString *error, const Options &options);
    bool start(const QVector<LabDevice> &devices, QString *error) { return start(devices, error, Options()); }
    // The same, with the reason kept for error().
    bool start(const QVector<LabDevice> &devices, const Options &options)
    {
        return start(devices, &m_error, options);
    }
    bool start(const QVector<LabDevice> &devices) { return start(devices, &m_error, Options()); }
    // Why the last start failed.
    QString error() const { return m_error; }
    // Leaves the lab and removes it, the simulators included.
    void finish();

    // Rigs that several tests play:
    // a processor (100, "Proc") and an amplifier (ArcoS, 200, "Amp") in one
    // simulator on host 2,
    static QVector<LabDevice> processorAndAmplifier();
    // a processor (100), an amplifier (ArcoL, 200) and a second processor
    // (300), named DevN, each in a simulator of its own on hosts 2 to 4, so
    // one can be cut off alone.
    static QVector<LabDevice> threeOnOwnHosts();
    // the remote controls' show: a processor (100, "Proc"), a second one
    // (101, "Spare") and an amplifier (ArcoS, 200, "Amp") on host 2, with
    // host 3 for the remote's clients (start it with withHosts(3)).
    static QVector<LabDevice> remoteShow();
    // Options with that many lab hosts.
    static Options withHosts(int hosts);
    // True while every simulator of the rig still runs (none crashed).
    bool simulatorsRunning() const;

    NetLab &lab() { return *m_lab; }
    const NetLab &lab() const { return *m_lab; }
    bool isStarted() const { return bool(m_lab); }
    const QVector<LabDevice> &devices() const { return m_devices; }
    int hostOf(int handle) const;
    QHostAddress address(int handle) const;
    // The simulator serving the device (or host), and all it printed.
    QProcess *simulator(int handle) const;
    QProcess *hostSimulator(int host) const;
    QByteArray output(int handle) const;

    // Starts one more simulator on a host, for devices of its own (another
    // device claiming a handle of the rig, a stranger) and waits until it
    // is ready; nullptr when it did not start. The rig's handles keep
    // naming their first simulators: this one is reached by its process.
    QProcess *addSimulator(int host, const QVector<LabDevice> &devices, const QStringList &args = {});

    // --- The devices' side, through their simulators.
    // Runs a simulator command ("set 100 out/1/gain -7", "mute", "refuse on",
    // "lag 400", ...; several lines one after the other) on the device's
    // simulator: true once each was acknowledged.
    bool command(int handle, const QString &lines);
    // The same on every simulator, and on one simulator by its process.
    bool commandAll(const QString &lines);
    bool command(QProcess *simulator, const QString &lines);
    // Hands the lines to the device's simulator without waiting: for a fault
    // whose effect the test waits on itself, from the moment it is given.
    void send(int handle, const QString &lines);
    // Every device back at its starting values and reachable again.
    bool restartDevices();
    // Takes a host off the network (its link down) or back on.
    bool setHostLinked(int host, bool linked);
    // The value the device stores, as its simulator prints it.
    QString deviceValue(int handle, const QString &path);
    // The simulator's answer to "<question> <handle> <path>" ("get": the
    // value stored, "subscribed": how many connections subscribe to the
    // slot); empty without one.
    QString ask(int handle, const QString &question, const QString &path);
    // The same for several slots at once, keyed by path.
    QMap<QString, QString> deviceValues(int handle, const QStringList &paths, int ms = 30000);
    // A slot read over a connection of its own, decoded as the application
    // decodes it (records included); invalid when the device did not answer.
    QVariant readFromDevice(int handle, const QString &slot) const;
    static QVariant readFromDevice(
        const QHostAddress &address, int handle, const QString &model, const QString &slot);
    // A counter of the device's simulator ("sets": the writes it has taken
    // so far, "open": its connections now; see its `stats`), -1 without answer.
    int simulatorCount(int handle, const QString &counter)
    {
        return simulatorCount(simulator(handle), counter);
    }
    int simulatorCount(QProcess *simulator, const QString &counter)
    {
        return simulatorCounts(simulator).value(counter, -1);
    }
    // Every counter of one `stats` answer, by name (empty without one).
    QMap<QString, int> simulatorCounts(QProcess *simulator);
    QMap<QString, int> simulatorCounts(int handle) { return simulatorCounts(simulator(handle)); }
    int deviceSets(int handle) { return simulatorCount(handle, QStringLiteral("sets")); }

    // --- The session's side.
    // The connection timers of the labs: a lost device is noticed in 1.5 s.
    static ComClientTiming labTiming();
    // A dead-peer limit of 20 s: a device silenced while a test needs it
    // stays connected.
    static ComClientTiming patientTiming();
    static std::unique_ptr<System> newSystem(const ComClientTiming &timing = labTiming());
    // The device's orphan once connected and refreshed (read afresh at every
    // look: a device that seemed dead on a busy machine comes back as a new one).
    static Machine *readyOrphan(System *system, int handle, int ms = 30000);
    // True once there are exactly `count` orphans, each connected and refreshed.
    static bool waitForOrphans(System *system, int count, int ms = 40000);
    // The device's machine (orphan or in the session), refreshed, with a
    // connection (with or without a conflict).
    static bool isSettled(const System *system, int handle);
    // The orphan taken into the session, once it is there and refreshed.
    static Machine *takeIntoSession(System *system, int handle, int ms = 30000);
    // For the tests of the connections alone: a dispatcher (discovery not
    // started) whose every message is appended to `messages`, and those of
    // one device, of one type (-1: any) and slot (empty: any).
    static std::unique_ptr<ComDispatch> recordingDispatch(QList<ComMessage> *messages);
    static QList<ComMessage> messagesOf(
        const QList<ComMessage> &messages, quint16 handle, int type = -1, const QString &name = QString());
    // The values the device answers for these slots on the session's own
    // connection (in order behind everything the session sent before).
    static QMap<QString, QVariant> readThroughSession(
        System *system, int handle, const QStringList &names, int ms = 20000);

private:
    struct Simulator;
    Simulator *simulatorOf(int handle) const;
    QProcess *startSimulator(int host, const QVector<LabDevice> &devices, const QStringList &args,
        const QByteArray &readyText, QString *error);

    std::unique_ptr<NetLab> m_lab;
    QVector<LabDevice> m_devices;
    std::vector<std::unique_ptr<Simulator>> m_simulators;
    QString m_program;
    QString m_error;
};
