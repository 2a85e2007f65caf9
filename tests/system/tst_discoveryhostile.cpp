#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "comdispatch.h"
#include "instancelock.h"
#include "machine.h"
#include "labrig.h"
#include "nddp.h"
#include "netlab.h"
#include "system.h"

// Discovery against a hostile or confused network: the model on host 1, a
// processor (100, in the session) and an amplifier (200, an orphan)
// simulated on host 2, a flood or a stranger's requests from host 3, a second
// device claiming handle 100 or another instance on host 4. The cases run in
// order on the same system and devices.
class TstDiscoveryHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void floodOfNewHandles_data();
    void floodOfNewHandles();
    void handleClaimedFromSecondAddress();
    void offlineRequestsOnlyFromInstances();
    void secondLocalInstanceStartsOffline();

private:
    void panel(QProcess *sim, const QByteArray &commands)
    {
        QVERIFY(m_rig.command(sim, QString::fromUtf8(commands)));
    }
    int openConnections(QProcess *sim) { return m_rig.simulatorCount(sim, QStringLiteral("open")); }
    bool back(int handle) const;
    QString host(int n) const { return m_rig.lab().hostAddress(n).toString(); }

    LabRig m_rig;
    QProcess *m_sim = nullptr;
    std::unique_ptr<System> m_system;
    QPointer<Machine> m_proc;
};

namespace {
// VmRSS of this process in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

const QString floodScript = QStringLiteral(NETLAB_DIR "/nddpflood.py");

// The lines each made-up device of a flood logs would fill ctest's output.
QtMessageHandler g_next = nullptr;
void withoutFloodLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("10.77.0.250")) || text.startsWith(QLatin1String("SOCKET ERROR"))
        || text.startsWith(QLatin1String("New orphan machine")))
        return;
    g_next(type, context, text);
}
} // namespace

void TstDiscoveryHostile::initTestCase()
{
    NetLab::quietWriteLog();
    g_next = qInstallMessageHandler(withoutFloodLines);
    // Host 3 floods, host 4 claims a handle of host 2 or runs a second instance.
    QVERIFY2(m_rig.start(LabRig::processorAndAmplifier(), LabRig::withHosts(4)), qPrintable(m_rig.error()));
    m_sim = m_rig.simulator(100);
    // The dead-peer limit and the overlays check as the application has them.
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200);
    QTRY_VERIFY_WITH_TIMEOUT(back(100) && back(200), 30000);
    m_proc = m_system->machineByHandle(100);
    m_system->actionAddOrphanMachineToSession(m_proc);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().contains(100), 10000);
}

void TstDiscoveryHostile::cleanupTestCase()
{
    m_system.reset();
    m_rig.finish();
}

// Its connection is up (a session machine may still be reading the device).
bool TstDiscoveryHostile::back(int handle) const
{
    const Machine *m = m_system->machineByHandle(handle);
    return m && m->connectionStatus() != Machine::Disconnected && m->connectionStatus() != Machine::Virtual;
}

void TstDiscoveryHostile::floodOfNewHandles_data()
{
    QTest::addColumn<int>("maxConnecting");
    QTest::addColumn<int>("seconds");
    QTest::newRow("default limits") << DiscoveryLimits().maxConnecting << 14;
    // Always full of made-up devices: the devices that answered before
    // still come back.
    QTest::newRow("four waiting connections") << 4 << 8;
}

// 10,000 announces a second, each of a new handle at an address where no
// device answers, from one host. Memory stays bounded, the orphans stay
// within their cap, and the real devices that drop out meanwhile are back
// within 5 s. The longest stall of this thread (the GUI thread in the
// application) during the flood is printed.
void TstDiscoveryHostile::floodOfNewHandles()
{
    QFETCH(int, maxConnecting);
    QFETCH(int, seconds);
    DiscoveryLimits limits;
    limits.maxConnecting = maxConnecting;
    m_system->dispatcher()->setDiscoveryLimits(limits);
    const auto restore
        = qScopeGuard([this] { m_system->dispatcher()->setDiscoveryLimits(DiscoveryLimits()); });
    const quint64 droppedBefore = m_system->dispatcher()->nddp()->droppedAnnounces();
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.elapsed();
    qint64 longestStall = 0;
    double peakMiB = residentMiB();
    const double startMiB = peakMiB;
    int mostOrphans = 0;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    connect(&sampler, &QTimer::timeout, this, [&] {
        const qint64 now = clock.elapsed();
        longestStall = qMax(longestStall, now - lastTick);
        lastTick = now;
        peakMiB = qMax(peakMiB, residentMiB());
        mostOrphans = qMax(mostOrphans, m_system->orphanMap().size());
    });
    sampler.start(10);

    QProcess *flood = m_rig.lab().start(3, QStringLiteral("python3"),
        { floodScript, "announce", "--source", host(3), "--rate", "10000", "--seconds",
            QString::number(seconds), "--first", "0x1000", "--count", "60000" });
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(flood).contains("sent"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(flood).count("sent") >= 3, 10000);

    // Both devices drop their connections in the middle of the flood.
    QPointer<Machine> amp = m_system->machineByHandle(200);
    QVERIFY(amp);
    panel(m_sim, "drop\n");
    QTRY_VERIFY_WITH_TIMEOUT(!amp && m_proc->connectionStatus() == Machine::Disconnected, 10000);
    QElapsedTimer away;
    away.start();
    QTRY_VERIFY_WITH_TIMEOUT(back(100) && back(200), 5000);
    const qint64 backMs = away.elapsed();

    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(flood).contains("done"), 30000);
    const int sent
        = m_rig.lab().output(flood).mid(m_rig.lab().output(flood).indexOf("done ") + 5).trimmed().toInt();
    const quint64 dropped = m_system->dispatcher()->nddp()->droppedAnnounces() - droppedBefore;
    qInfo().noquote() << QStringLiteral(
        "flood: %1 announces sent, %2 dropped by discovery; devices back after %3 ms; "
        "longest stall of this thread %4 ms; memory %5 MiB at the start, %6 MiB "
        "at most; %7 orphans at most")
                             .arg(sent)
                             .arg(dropped)
                             .arg(backMs)
                             .arg(longestStall)
                             .arg(startMiB, 0, 'f', 0)
                             .arg(peakMiB, 0, 'f', 0)
                             .arg(mostOrphans);
    QVERIFY2(sent > 5000 * seconds, qPrintable(QString::number(sent)));
    QVERIFY(dropped > quint64(sent) / 2);
    QVERIFY2(peakMiB < 500, qPrintable(QString::number(peakMiB)));
    // The amplifier and the made-up devices still waiting on their connections.
    QVERIFY2(mostOrphans <= maxConnecting + 1, qPrintable(QString::number(mostOrphans)));
    // The made-up devices never answer: their orphans go again.
    QTRY_COMPARE_WITH_TIMEOUT(m_system->orphanMap().size(), 1, 20000);
    QVERIFY(back(100) && back(200));
}

// A second device announces handle 100 from host 4 while the first is heard
// at host 2: the machine stays with host 2, also after its connection drops,
// and shows the clash; the user moves it, and then it is host 4's.
void TstDiscoveryHostile::handleClaimedFromSecondAddress()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_proc->isRefreshed() && back(100), 30000);
    QCOMPARE(m_proc->ipAddress(), host(2));
    QCOMPARE(m_proc->clashAddress(), QString());
    QProcess *impostor = m_rig.addSimulator(4, { { 100, "Pelion", "Impostor" } });
    QVERIFY(impostor);
    QTRY_COMPARE_WITH_TIMEOUT(m_proc->clashAddress(), host(4), 10000);
    QCOMPARE(m_proc->ipAddress(), host(2));

    // The first device drops out for a moment: it comes back at its own address.
    panel(m_sim, "drop\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_proc->connectionStatus(), Machine::Disconnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(back(100), 10000);
    QCOMPARE(m_proc->ipAddress(), host(2));
    QCOMPARE(openConnections(impostor), 0);
    QCOMPARE(m_proc->clashAddress(), host(4));

    // The user decides for the other one.
    m_system->actionAcceptClashAddress(m_proc);
    QTRY_COMPARE_WITH_TIMEOUT(m_proc->ipAddress(), host(4), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(back(100), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(openConnections(impostor), 1, 10000);
    // Now host 2 is the one that also claims it.
    QTRY_COMPARE_WITH_TIMEOUT(m_proc->clashAddress(), host(2), 10000);

    // Gone from host 4 for longer than the hold: host 2's announces take it back.
    m_rig.lab().stop(impostor);
    QTRY_COMPARE_WITH_TIMEOUT(m_proc->ipAddress(), host(2), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(back(100), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_proc->clashAddress(), QString(), 10000);
}

// Set-offline requests from a host that runs no discovery are ignored; from
// another instance the first is followed and says who asked, and once the
// user has turned the network back on the instance's further requests are
// shown and not followed.
void TstDiscoveryHostile::offlineRequestsOnlyFromInstances()
{
    Nddp *nddp = m_system->dispatcher()->nddp();
    const quint64 ignored = nddp->ignoredOfflineRequests();
    QProcess *stranger = m_rig.lab().start(
        3, QStringLiteral("python3"), { floodScript, "offline", "--source", host(3), "--rate", "200" });
    QTRY_VERIFY_WITH_TIMEOUT(nddp->ignoredOfflineRequests() >= ignored + 20, 10000);
    m_rig.lab().stop(stranger);
    QVERIFY(m_system->networkEnabled());
    QCOMPARE(m_system->offlineRequestedBy(), QString());

    QSignalSpy enabled(m_system.get(), &System::networkEnabledChanged);
    QProcess *other = m_rig.lab().start(4, QStringLiteral(NDDP_INSTANCE_PROGRAM), { "--offline" });
    QTRY_VERIFY_WITH_TIMEOUT(!m_system->networkEnabled(), 15000);
    QCOMPARE(m_system->offlineRequestedBy(), host(4));
    QTRY_COMPARE_WITH_TIMEOUT(m_proc->connectionStatus(), Machine::Disconnected, 10000);

    // The user overrules it: the other instance's next requests are shown only.
    m_system->actionSetNetworkEnabled(true);
    QCOMPARE(m_system->offlineRequestedBy(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_system->offlineRequestedBy(), host(4), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(other).count("conflictDetected") >= 1, 10000);
    QVERIFY(m_system->networkEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(back(100) && back(200), 30000);
    QVERIFY(m_system->networkEnabled());
    // Once the other instance is gone, so is its request.
    m_rig.lab().stop(other);
    QTRY_COMPARE_WITH_TIMEOUT(m_system->offlineRequestedBy(), QString(), 15000);
}

// A second instance on this computer finds the lock held and starts
// offline; turning its network on takes the lock, and the first, finding
// it lost, goes offline and says so.
void TstDiscoveryHostile::secondLocalInstanceStartsOffline()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    {
        // Where no lock file can be made, nobody is kept offline.
        InstanceLock nowhere(runtime.filePath(QStringLiteral("missing/vossa-cardela.lock")));
        System alone(nullptr, ComClientTiming(), 200, SystemTiming(), &nowhere);
        QVERIFY(alone.networkEnabled());
        QVERIFY(!alone.localInstanceConflict());
    }
    const QString path = runtime.filePath(QStringLiteral("vossa-cardela.lock"));
    InstanceLock firstLock(path);
    InstanceLock secondLock(path);
    System first(nullptr, ComClientTiming(), 200, SystemTiming(), &firstLock);
    QVERIFY(first.networkEnabled());
    QVERIFY(!first.localInstanceConflict());
    QVERIFY(firstLock.isHeld());

    System second(nullptr, ComClientTiming(), 200, SystemTiming(), &secondLock);
    QVERIFY(!second.networkEnabled());
    QVERIFY(second.localInstanceConflict());
    QVERIFY(!secondLock.isHeld());
    QVERIFY(firstLock.isHeld());

    second.actionSetNetworkEnabled(true);
    QVERIFY(second.networkEnabled());
    QVERIFY(!second.localInstanceConflict());
    QVERIFY(secondLock.isHeld());
    QVERIFY(!firstLock.isHeld());
    QTRY_VERIFY_WITH_TIMEOUT(!first.networkEnabled(), 10000);
    QVERIFY(first.localInstanceConflict());
    QTRY_VERIFY_WITH_TIMEOUT(second.machineByHandle(100) && second.machineByHandle(200), 20000);
}

QTEST_MAIN(TstDiscoveryHostile)
#include "tst_discoveryhostile.moc"
