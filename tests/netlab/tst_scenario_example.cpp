// A scenario on the net lab, as short as a new one can be: a processor and an
// amplifier on hosts of their own, the amplifier's cable pulled mid-show. The
// processor plays on, the amplifier is shown lost and comes back with the
// value it had. (docs/DEVELOPING.md walks through it.)
#include <QtTest>

#include "labrig.h"
#include "machine.h"
#include "slotmetatypes.h"
#include "system.h"

class TstScenarioExample : public QObject
{
    Q_OBJECT

private slots:
    // As the application does at start-up: records compare by content.
    void initTestCase() { registerSlotMetaTypes(); }
    void cutOffAmplifierLeavesProcessorPlaying();
};

void TstScenarioExample::cutOffAmplifierLeavesProcessorPlaying()
{
    LabRig rig;
    QVERIFY2(rig.start({ { 100, "Pelion", "Stage" }, { 200, "ArcoL", "Subs", 3 } }), qPrintable(rig.error()));
    auto system = LabRig::newSystem();
    Machine *proc = LabRig::takeIntoSession(system.get(), 100);
    Machine *amp = LabRig::takeIntoSession(system.get(), 200);
    QVERIFY(proc && amp);
    amp->writeParameter("out/2/gain", -4.0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.readFromDevice(200, "out/2/gain").toDouble(), -4.0, 10000);

    QVERIFY(rig.setHostLinked(3, false)); // the fault: the amplifier's host leaves the network
    QTRY_COMPARE_WITH_TIMEOUT(amp->connectionStatus(), Machine::Disconnected, 15000);
    proc->writeParameter("in/1/gain", -6.0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.readFromDevice(100, "in/1/gain").toDouble(), -6.0, 10000);
    QCOMPARE(proc->connectionStatus(), Machine::Connected);

    QVERIFY(rig.setHostLinked(3, true));
    QTRY_VERIFY_WITH_TIMEOUT(amp->isRefreshed() && amp->connectionStatus() == Machine::Connected, 40000);
    QCOMPARE(rig.readFromDevice(200, "out/2/gain").toDouble(), -4.0);
}

QTEST_GUILESS_MAIN(TstScenarioExample)
#include "tst_scenario_example.moc"
