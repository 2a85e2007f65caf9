/*
 * Starts one lab rig for a whole test case and gives the running test a System of its own,
 * dropping that session before the rig it works against is finished.
 */
#include "labsessiontest.h"

#include <QStandardPaths>
#include <QtTest>

#include "system.h"

LabSessionTest::LabSessionTest(const QVector<LabDevice> &devices)
    : m_devices(devices)
{
}

LabSessionTest::~LabSessionTest() = default;

void LabSessionTest::newSystem(const SystemTiming &timing)
{
    m_system = std::make_unique<System>(nullptr, LabRig::patientTiming(), 200, timing);
}

void LabSessionTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_rig.start(m_devices), qPrintable(m_rig.error()));
}

void LabSessionTest::cleanupTestCase()
{
    m_system.reset();
    m_rig.finish();
}
