#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "labrig.h"
#include "machine.h"
#include "netlab.h"
#include "parameter.h"
#include "slotmap.h"
#include "system.h"

// A processor and an amplifier simulated on another host of the test
// network: discovery makes them orphans, their connections come up, and each
// refresh reads every refreshable slot of the device. A third host plays a
// second instance of the application.
class TstSystemNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void orphansRefreshFromDevices();
    void conflictFlagFollowsOtherInstance();

private:
    LabRig m_rig;
};

void TstSystemNetwork::initTestCase()
{
    QVERIFY2(m_rig.start(LabRig::processorAndAmplifier(), LabRig::withHosts(3)), qPrintable(m_rig.error()));
    // Front-panel changes made before the application connects (no System yet).
    QVERIFY(m_rig.command(100, "set 100 in/1/gain -7\nset 200 out/3/delay 2.5"));
}

void TstSystemNetwork::cleanupTestCase()
{
    m_rig.finish();
}

void TstSystemNetwork::orphansRefreshFromDevices()
{
    System system;
    // Which parameters the device delivered a value for, per handle.
    QHash<int, QSet<QString>> delivered;
    QSet<Machine *> watched;
    connect(&system, &System::orphansChanged, this, [&] {
        for (Machine *m : system.orphanMap()) {
            if (watched.contains(m))
                continue;
            watched.insert(m);
            for (const QString &name : m->parameterNames()) {
                Parameter *p = m->parameter(name);
                connect(p, &Parameter::refreshed, this, [&delivered, m, name] { delivered[m->handle()].insert(name); });
            }
        }
    });

    QTRY_VERIFY_WITH_TIMEOUT(system.orphanMap().size() == 2, 20000);
    for (Machine *m : system.orphanMap())
        QTRY_VERIFY_WITH_TIMEOUT(m->connectionStatus() == Machine::Connected && m->isRefreshed(), 30000);

    for (Machine *m : system.orphanMap()) {
        const SlotMap &map = SlotMap::slotMapForModel(m->modelName());
        int read = 0;
        for (const QString &name : m->parameterNames()) {
            if (!Machine::isRefreshableParameter(name) || !map.slotByName(name).isValid())
                continue;
            QVERIFY2(delivered.value(m->handle()).contains(name),
                     qPrintable(QStringLiteral("%1 %2").arg(m->modelName(), name)));
            ++read;
        }
        QVERIFY(read > 100);
        QCOMPARE(m->ipAddress(), m_rig.lab().hostAddress(2).toString());
    }
    Machine *proc = system.orphanMap().value(100);
    Machine *amp = system.orphanMap().value(200);
    QVERIFY(proc && amp);
    QCOMPARE(proc->modelName(), QStringLiteral("Pelion"));
    QCOMPARE(amp->modelName(), QStringLiteral("ArcoS"));
    QCOMPARE(proc->name(), QStringLiteral("Proc"));
    QCOMPARE(proc->parameter(QStringLiteral("in/1/gain"))->value().toDouble(), -7.0);
    QCOMPARE(amp->parameter(QStringLiteral("out/3/delay"))->value().toDouble(),
             SlotMap::slotMapForModel(QStringLiteral("ArcoS"))
                 .slotByName(QStringLiteral("out/3/delay"))
                 .decode(SlotMap::slotMapForModel(QStringLiteral("ArcoS"))
                             .slotByName(QStringLiteral("out/3/delay"))
                             .encode(2.5))
                 .toDouble());
    QVERIFY(system.machinesRefreshed());

    // A write on the connected processor reaches the device and comes back.
    proc->writeParameter(QStringLiteral("out/2/mute"), true);
    QTRY_VERIFY_WITH_TIMEOUT(proc->parameter(QStringLiteral("out/2/mute"))->value().toBool(), 10000);
}

void TstSystemNetwork::conflictFlagFollowsOtherInstance()
{
    System system;
    QSignalSpy flag(&system, &System::networkConflictDetectedChanged);
    QProcess *other = m_rig.lab().start(3, QStringLiteral(NDDP_INSTANCE_PROGRAM));
    QTRY_VERIFY_WITH_TIMEOUT(system.networkConflictDetected(), 15000);

    // Asking the others to go offline reaches the other instance; this one stays on.
    system.actionRequestOfflineOthers();
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(other).contains("offlineRequestedByOther"), 10000);
    QVERIFY(system.networkEnabled());

    // Once it is silent the conflict times out.
    m_rig.lab().stop(other);
    QTRY_VERIFY_WITH_TIMEOUT(!system.networkConflictDetected(), 20000);
    QVERIFY(flag.count() >= 2);
}

QTEST_MAIN(TstSystemNetwork)
#include "tst_systemnetwork.moc"
