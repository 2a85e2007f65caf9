#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "labrig.h"
#include "machine.h"
#include "netlab.h"
#include "parameter.h"
#include "system.h"
#include "workspaceview.h"

// The application's model on host 1 of a test network, a processor (100)
// and an amplifier (200) simulated on host 2, another instance on host 3 for
// the conflict cases. The cases run in order on the same system and devices.
class TstSystemLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void orphansSubscribeAndRefresh();
    void viewSwitchChangesSubscriptions();
    void silentDeviceDroppedAndBack();
    void networkOffEndsEveryConnection();
    void secondInstanceRaisesConflict();
    void offlineRequestSwitchesNetworkOff();

private:
    struct Stats
    {
        int open = -1;
        int subscribes = -1;
        int cancels = -1;
    };
    Stats stats();
    void panel(const QByteArray &commands);
    QVariant value(int handle, const QString &name) const;
    bool connectedAndRefreshed(int handle) const;

    LabRig m_rig;
    std::unique_ptr<System> m_system;
};

void TstSystemLive::initTestCase()
{
    QVERIFY2(m_rig.start(LabRig::processorAndAmplifier(), LabRig::withHosts(3)), qPrintable(m_rig.error()));
    // Short heartbeat and dead-peer limits, so a silent device goes quickly;
    // a short overlays check, so an orphan joins the session quickly.
    ComClientTiming timing;
    timing.heartbeatIntervalMs = 300;
    timing.deadPeerTimeoutMs = 1000;
    m_system = std::make_unique<System>(nullptr, timing, 200);
}

void TstSystemLive::cleanupTestCase()
{
    m_system.reset();
    m_rig.finish();
}

TstSystemLive::Stats TstSystemLive::stats()
{
    const QMap<QString, int> counts = m_rig.simulatorCounts(100);
    Stats s;
    s.open = counts.value(QStringLiteral("open"), -1);
    s.subscribes = counts.value(QStringLiteral("subscribes"), -1);
    s.cancels = counts.value(QStringLiteral("cancels"), -1);
    return s;
}

// Front-panel changes on the simulated devices; waits until they are done.
void TstSystemLive::panel(const QByteArray &commands)
{
    QVERIFY(m_rig.command(100, QString::fromUtf8(commands)));
}

QVariant TstSystemLive::value(int handle, const QString &name) const
{
    const Machine *m = m_system->machineByHandle(handle);
    const Parameter *p = m ? m->parameter(name) : nullptr;
    return p ? p->value() : QVariant();
}

bool TstSystemLive::connectedAndRefreshed(int handle) const
{
    const Machine *m = m_system->machineByHandle(handle);
    return m && m->connectionStatus() == Machine::Connected && m->isRefreshed();
}

// Each device becomes an orphan, connects, subscribes its list once (the
// cancel first: the subscriptions stay in force) and refreshes.
void TstSystemLive::orphansSubscribeAndRefresh()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_system->orphanMap().size() == 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(connectedAndRefreshed(100) && connectedAndRefreshed(200), 30000);

    int listed = 0;
    for (const Machine *m : m_system->orphanMap()) {
        QVERIFY(m->currentSubscriptions().contains(QStringLiteral("in/1/mute")));
        listed += m->currentSubscriptions().size();
    }
    const Stats s = stats();
    QCOMPARE(s.open, 2);
    QCOMPARE(s.cancels, 2);
    QCOMPARE(s.subscribes, listed);

    // Subscribed slots are reported when they change on the device.
    panel("set 100 in/1/mute 1\nset 200 in/4/mute 1\n");
    QTRY_VERIFY_WITH_TIMEOUT(value(100, "in/1/mute").toBool() && value(200, "in/4/mute").toBool(), 10000);
}

// In the set-up view a session machine follows the input names, in the
// monitoring view the output mutes; a switch reads the newly listed slots.
void TstSystemLive::viewSwitchChangesSubscriptions()
{
    Machine *proc = m_system->orphanMap().value(100);
    QVERIFY(proc);
    QCOMPARE(m_system->workspaceViewId(), int(WorkspaceView::SetupView));
    m_system->actionAddOrphanMachineToSession(proc);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().contains(100), 10000);
    QVERIFY(!m_system->isOrphan(proc));
    QVERIFY(proc->currentSubscriptions().contains(QStringLiteral("in/2/name")));
    QVERIFY(proc->currentSubscriptions().contains(QStringLiteral("overlays")));

    // Reports keep their order: the name arriving proves the mute was not reported.
    panel("set 100 out/2/mute 1\nset 100 in/2/name Marker\n");
    QTRY_COMPARE_WITH_TIMEOUT(value(100, "in/2/name").toString(), QStringLiteral("Marker"), 10000);
    QCOMPARE(value(100, "out/2/mute").toBool(), false);

    const int cancels = stats().cancels;
    m_system->actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    QVERIFY(proc->currentSubscriptions().contains(QStringLiteral("out/2/mute")));
    QVERIFY(!proc->currentSubscriptions().contains(QStringLiteral("in/2/name")));
    QTRY_COMPARE_WITH_TIMEOUT(value(100, "out/2/mute").toBool(), true, 10000);
    QCOMPARE(stats().cancels, cancels + 1);

    panel("set 100 in/2/name Other\nset 100 out/3/mute 1\n");
    QTRY_COMPARE_WITH_TIMEOUT(value(100, "out/3/mute").toBool(), true, 10000);
    QCOMPARE(value(100, "in/2/name").toString(), QStringLiteral("Marker"));

    // Back to the set-up view: the names are followed again.
    m_system->actionSetWorkspaceViewId(WorkspaceView::SetupView);
    QTRY_COMPARE_WITH_TIMEOUT(value(100, "in/2/name").toString(), QStringLiteral("Other"), 10000);
}

// A device that stops answering is dropped by the dead-peer check: the
// orphan goes, the session machine is Disconnected; once it speaks again the
// next announce brings the orphan back and the session machine reconnects.
void TstSystemLive::silentDeviceDroppedAndBack()
{
    Machine *amp = m_system->orphanMap().value(200);
    QVERIFY(amp);
    QSignalSpy ampGone(amp, &QObject::destroyed);
    Machine *proc = m_system->machineMap().value(100);
    QVERIFY(proc);

    panel("mute\n");
    QTRY_VERIFY_WITH_TIMEOUT(ampGone.count() == 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(proc->connectionStatus() == Machine::Disconnected, 15000);

    panel("unmute\n");
    QTRY_VERIFY_WITH_TIMEOUT(connectedAndRefreshed(200), 30000);
    QVERIFY(m_system->isOrphan(m_system->machineByHandle(200)));
    QTRY_VERIFY_WITH_TIMEOUT(proc->isRefreshed() && (proc->connectionStatus() == Machine::Connected
                                                     || proc->connectionStatus() == Machine::ConnectedDirty),
                             30000);
    QCOMPARE(m_system->machineByHandle(100), proc);
}

void TstSystemLive::networkOffEndsEveryConnection()
{
    Machine *proc = m_system->machineMap().value(100);
    QVERIFY(proc);
    m_system->actionSetNetworkEnabled(false);
    QVERIFY(!m_system->networkEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m_system->orphanMap().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(proc->connectionStatus(), Machine::Disconnected, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(stats().open, 0, 10000);

    m_system->actionSetNetworkEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(connectedAndRefreshed(200), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(proc->connectionStatus() != Machine::Disconnected, 30000);
}

void TstSystemLive::secondInstanceRaisesConflict()
{
    QVERIFY(!m_system->networkConflictDetected());
    QProcess *other = m_rig.lab().start(3, QStringLiteral(NDDP_INSTANCE_PROGRAM));
    QTRY_VERIFY_WITH_TIMEOUT(m_system->networkConflictDetected(), 15000);
    QVERIFY(m_system->networkEnabled());
    m_rig.lab().stop(other);
}

void TstSystemLive::offlineRequestSwitchesNetworkOff()
{
    QVERIFY(m_system->networkEnabled());
    QProcess *other = m_rig.lab().start(3, QStringLiteral(NDDP_INSTANCE_PROGRAM), { "--offline" });
    QTRY_VERIFY_WITH_TIMEOUT(!m_system->networkEnabled(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->orphanMap().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_system->machineByHandle(100)->connectionStatus(), Machine::Disconnected, 10000);
    m_rig.lab().stop(other);
}

QTEST_MAIN(TstSystemLive)
#include "tst_systemlive.moc"
