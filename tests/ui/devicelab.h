#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <memory>

#include "comclient.h"
#include "labrig.h"

class NetLab;
class QProcess;
class System;

// The window tests' first lab, kept for the tests written against it: a
// LabRig whose devices (a simulator's JSON list) all run in one simulator on
// host 2, the test on host 1. New tests use LabRig itself (rig()).
class DeviceLab
{
public:
    DeviceLab();
    ~DeviceLab();
    DeviceLab(const DeviceLab &) = delete;
    DeviceLab &operator=(const DeviceLab &) = delete;

    // False (with the reason in `error`) when the network or the simulator
    // did not come up; `readyText` is what the simulator prints once it
    // serves everything the test needs ("listening" when empty).
    bool start(const QString &simulator, const QByteArray &devices, const QStringList &simulatorArgs,
        QString *error, const QByteArray &readyText = {});
    // Leaves the network and removes it, the simulator included.
    void finish() { m_rig.finish(); }

    LabRig &rig() { return m_rig; }
    QHostAddress deviceAddress() const;
    QByteArray simulatorOutput() const;
    bool command(const QString &line);
    QString deviceValue(int handle, const QString &path);
    QVariant readFromDevice(int handle, const QString &model, const QString &slot);
    static QVariant readFromDevice(
        const QHostAddress &address, int handle, const QString &model, const QString &slot)
    {
        return LabRig::readFromDevice(address, handle, model, slot);
    }
    bool restartDevices() { return m_rig.restartDevices(); }

    static ComClientTiming labTiming() { return LabRig::labTiming(); }
    static std::unique_ptr<System> newSystem(const ComClientTiming &timing = labTiming())
    {
        return LabRig::newSystem(timing);
    }

private:
    int firstHandle() const;

    LabRig m_rig;
};
