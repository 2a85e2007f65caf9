#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <memory>

#include "comclient.h"

class NetLab;
class QProcess;
class System;

// The window tests' private network: the simulator runs on host 2 with the
// devices of a JSON list, the test itself (the window and its System) on
// host 1. Values are read back from the simulator, and front-panel changes
// and faults are given to it, on its command input.
class DeviceLab
{
public:
    DeviceLab();
    ~DeviceLab();
    DeviceLab(const DeviceLab &) = delete;
    DeviceLab &operator=(const DeviceLab &) = delete;

    // False (with the reason in `error`) when the network or the simulator
    // did not come up; `readyText` is what the simulator prints once it
    // serves everything the test needs (its device port when empty).
    bool start(const QString &simulator, const QByteArray &devices, const QStringList &simulatorArgs,
        QString *error, const QByteArray &readyText = {});
    // Leaves the network and removes it, the simulator included.
    void finish();

    QHostAddress deviceAddress() const;
    QByteArray simulatorOutput() const;
    // Runs a simulator command ("set 100 out/1/gain -7", "refuse on", ...);
    // true once the simulator acknowledged it.
    bool command(const QString &line);
    // The value the simulated device stores, as the simulator prints it.
    QString deviceValue(int handle, const QString &path);
    // A slot read over a connection of its own, decoded as the application
    // decodes it (records included); invalid when the device did not answer.
    QVariant readFromDevice(int handle, const QString &model, const QString &slot);
    // The same from any simulated device: its own connection, one read.
    static QVariant readFromDevice(const QHostAddress &address, int handle, const QString &model,
                                   const QString &slot);
    // Every device back at its starting values, reachable again.
    bool restartDevices();

    // The connection timers of the labs: a lost device is noticed in 1.5 s.
    static ComClientTiming labTiming();
    // A System with those timers (or the given ones).
    static std::unique_ptr<System> newSystem(const ComClientTiming &timing = labTiming());

private:
    std::unique_ptr<NetLab> m_lab;
    QProcess *m_sim = nullptr;
    QTemporaryFile m_devices;
};
