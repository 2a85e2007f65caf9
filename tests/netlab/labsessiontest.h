#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

#include "labdevice.h"
#include "labrig.h"

class System;
struct SystemTiming;

// The frame of a lab test case whose tests share one rig and each take a
// session of their own: initTestCase() puts the standard paths in test mode
// (what the session writes lands in a test folder) and starts the rig with
// the case's devices; each test's init() makes its System with newSystem(),
// its cleanup() drops it; cleanupTestCase() drops any left before the rig.
class LabSessionTest : public QObject
{
    Q_OBJECT

protected:
    explicit LabSessionTest(const QVector<LabDevice> &devices);
    ~LabSessionTest() override;

    // A System with the patient connection timing of the labs.
    void newSystem(const SystemTiming &timing);

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    QTemporaryDir m_dir;

protected slots:
    void initTestCase();
    void cleanupTestCase();

private:
    QVector<LabDevice> m_devices;
};
