// Discovery on a private test network: host 1 runs the discovery service (in
// this process, moved into host 1's namespace), hosts 2 and 3 run device
// simulators, host 4 plays a second instance of the application.
#include <QtTest>

#include <QNetworkInterface>
#include <QProcess>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <memory>

#include "nddp.h"
#include "labrig.h"
#include "netlab.h"

class TestNddpNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void announcesFromSimulators();
    void conflictWithSecondInstance();
    void offlineRequestFromSecondInstance();
    void stopDuringConflictResolvesAtOnce();
    void badDatagramsAreIgnored();
    void burstHandledWithinBudgetPerTurn_data();
    void burstHandledWithinBudgetPerTurn();
    void offlineRequestOnlyFromInstances_data();
    void offlineRequestOnlyFromInstances();
    void expectedHandlesGoFirstAndNewOnesAreRateLimited();

private:
    // A raw sender on host 4: the socket keeps host 4's namespace after the
    // test moves back to host 1.
    bool bindRawSender(QUdpSocket *raw);
    QProcess *startSecondInstance(const QStringList &args = {});
    static QHash<quint16, NddpMessage> lastByHandle(const QSignalSpy &spy, QHash<quint16, int> *counts = nullptr);

    LabRig m_rig;
    QProcess *m_secondInstance = nullptr;
};

void TestNddpNetwork::initTestCase()
{
    // Host 4 runs a second instance.
    LabRig::Options options;
    options.hosts = 4;
    QVERIFY2(m_rig.start({ { 0x1234, "SkuaL", "Stage left", 2, R"("firmware": "0x0103")" },
                             { 0x0042, "PelionF", "Front fill", 3, R"("firmware": "0x0207")" } },
                 options),
        qPrintable(m_rig.error()));
}

void TestNddpNetwork::cleanupTestCase()
{
    m_rig.finish();
}

void TestNddpNetwork::cleanup()
{
    if (m_secondInstance)
        m_rig.lab().stop(m_secondInstance);
    m_secondInstance = nullptr;
}

QProcess *TestNddpNetwork::startSecondInstance(const QStringList &args)
{
    m_secondInstance = m_rig.lab().start(4, QStringLiteral(NDDP_INSTANCE_PROGRAM), args);
    return m_secondInstance;
}

bool TestNddpNetwork::bindRawSender(QUdpSocket *raw)
{
    if (!m_rig.lab().enter(4))
        return false;
    const bool bound = raw->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    raw->setMulticastInterface(QNetworkInterface::interfaceFromName(QStringLiteral("eth0")));
    return m_rig.lab().enter(1) && bound;
}

QHash<quint16, NddpMessage> TestNddpNetwork::lastByHandle(const QSignalSpy &spy, QHash<quint16, int> *counts)
{
    QHash<quint16, NddpMessage> result;
    for (const QList<QVariant> &args : spy) {
        const NddpMessage msg = args.at(0).value<NddpMessage>();
        result.insert(msg.handle, msg);
        if (counts)
            ++(*counts)[msg.handle];
    }
    return result;
}

void TestNddpNetwork::announcesFromSimulators()
{
    Nddp nddp;
    QSignalSpy messages(&nddp, &Nddp::message);
    QSignalSpy conflicts(&nddp, &Nddp::conflictDetected);
    nddp.start();

    // Both devices answer every round: wait for three announces of each.
    QHash<quint16, int> counts;
    QTRY_VERIFY_WITH_TIMEOUT((counts.clear(), lastByHandle(messages, &counts), counts.value(0x1234) >= 3
                              && counts.value(0x0042) >= 3),
                             20000);

    const QHash<quint16, NddpMessage> seen = lastByHandle(messages);
    QCOMPARE(seen.size(), 2);
    const NddpMessage amp = seen.value(0x1234);
    QCOMPARE(amp.ipAddress, m_rig.lab().hostAddress(2));
    QCOMPARE(amp.model, QStringLiteral("ArcoL"));
    QCOMPARE(amp.firmwareVersion(), quint16(0x0103));
    QCOMPARE(amp.oemName, QStringLiteral("Stage left"));
    const NddpMessage processor = seen.value(0x0042);
    QCOMPARE(processor.ipAddress, m_rig.lab().hostAddress(3));
    QCOMPARE(processor.model, QStringLiteral("PelionF"));
    QCOMPARE(processor.firmwareVersion(), quint16(0x0207));
    QCOMPARE(processor.oemName, QStringLiteral("Front fill"));

    // Our own requests came back through multicast loopback all along.
    QCOMPARE(conflicts.count(), 0);
}

void TestNddpNetwork::conflictWithSecondInstance()
{
    Nddp nddp;
    QSignalSpy detected(&nddp, &Nddp::conflictDetected);
    QSignalSpy resolved(&nddp, &Nddp::conflictResolved);
    QElapsedTimer clock;
    clock.start();
    qint64 lastDetectedMs = -1;
    qint64 resolvedMs = -1;
    connect(&nddp, &Nddp::conflictDetected, this, [&] { lastDetectedMs = clock.elapsed(); });
    connect(&nddp, &Nddp::conflictResolved, this, [&] { resolvedMs = clock.elapsed(); });
    nddp.start();
    QProcess *other = startSecondInstance();

    QVERIFY(detected.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(detected.count() >= 3, 10000); // repeated, once per round of the other instance
    QCOMPARE(resolved.count(), 0);

    // The other side sees us too.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(other).contains("conflictDetected"), 10000);

    m_rig.lab().stop(other);
    const int detectedAtStop = detected.count();
    QVERIFY(resolved.wait(20000));
    QVERIFY(detected.count() <= detectedAtStop + 1);
    QCOMPARE(resolved.count(), 1);
    // Resolved by the conflict timeout, counted from the last request heard:
    // not sooner (the timer may round to its millisecond), and not much later.
    const qint64 quietMs = resolvedMs - lastDetectedMs;
    QVERIFY2(quietMs >= ComConstants::nddpConflictTimeoutMs - 1, qPrintable(QString::number(quietMs)));
    QVERIFY2(quietMs <= ComConstants::nddpConflictTimeoutMs + 250, qPrintable(QString::number(quietMs)));
}

void TestNddpNetwork::offlineRequestFromSecondInstance()
{
    Nddp nddp;
    QSignalSpy offline(&nddp, &Nddp::offlineRequestedByOther);
    QSignalSpy resolved(&nddp, &Nddp::conflictResolved);
    QSignalSpy messages(&nddp, &Nddp::message);
    // As the application does: a set-offline request switches the network
    // off from inside the receive handling.
    connect(&nddp, &Nddp::offlineRequestedByOther, &nddp, &Nddp::stop);
    nddp.start();
    startSecondInstance({ "--offline" });

    QVERIFY(offline.wait(10000));
    QCOMPARE(offline.count(), 1);
    QCOMPARE(resolved.count(), 1);
    m_rig.lab().stop(m_secondInstance);

    // The sockets went once control was back in the event loop; a new start
    // opens fresh ones and hears the devices again.
    disconnect(&nddp, &Nddp::offlineRequestedByOther, &nddp, &Nddp::stop);
    messages.clear();
    nddp.start();
    QTRY_VERIFY_WITH_TIMEOUT(lastByHandle(messages).size() == 2, 10000);
}

void TestNddpNetwork::stopDuringConflictResolvesAtOnce()
{
    Nddp nddp;
    QSignalSpy detected(&nddp, &Nddp::conflictDetected);
    QSignalSpy resolved(&nddp, &Nddp::conflictResolved);
    nddp.start();
    startSecondInstance();
    QVERIFY(detected.wait(10000));
    QCOMPARE(resolved.count(), 0);

    nddp.stop();
    QCOMPARE(resolved.count(), 1);
}

void TestNddpNetwork::badDatagramsAreIgnored()
{
    Nddp nddp;
    QSignalSpy messages(&nddp, &Nddp::message);
    QSignalSpy detected(&nddp, &Nddp::conflictDetected);
    QSignalSpy offline(&nddp, &Nddp::offlineRequestedByOther);
    nddp.start();

    QUdpSocket raw;
    QVERIFY(bindRawSender(&raw));

    const QHostAddress group(QStringLiteral("239.254.10.2"));
    const auto send = [&](const QByteArray &datagram) {
        QCOMPARE(raw.writeDatagram(datagram, group, 6002), qint64(datagram.size()));
    };
    send(QByteArray());
    send("$");
    send(QByteArray("$DDPWUC") + QByteArray(7, '\0')); // 14 bytes: too short to count
    send("$DDPSETOFFLINE");                           // 14 bytes
    send(QByteArray("$DDPIAH") + QByteArray(27, '\0')); // 34 bytes
    QRandomGenerator random(4711);
    for (int i = 0; i < 50; ++i) {
        QByteArray noise(int(random.bounded(1, 600)), Qt::Uninitialized);
        for (char &c : noise)
            c = char(random.bounded(256));
        if (i % 2)
            noise.replace(0, 7, "$DDPIAH"); // announces with random lengths and texts
        send(noise);
    }
    QByteArray hugeLengths(40, char(0xFF));
    hugeLengths.replace(0, 7, "$DDPIAH");
    send(hugeLengths);
    // Datagrams of one sender arrive in order: once this raises the conflict,
    // everything above has been through the receiver.
    send(QByteArray("$DDPWUC") + QByteArray(8, '\0'));

    QVERIFY(detected.wait(10000));
    QCOMPARE(detected.count(), 1);
    QCOMPARE(offline.count(), 0);
    const QHash<quint16, NddpMessage> seen = lastByHandle(messages);
    QVERIFY(seen.contains(0xFFFF));
    QCOMPARE(seen.value(0xFFFF).oemName.size(), 40 - 22);
    QCOMPARE(seen.value(0xFFFF).firmwareVersion(), quint16(0));
    // The devices are still heard.
    QTRY_VERIFY_WITH_TIMEOUT(lastByHandle(messages).contains(0x1234), 10000);
}

void TestNddpNetwork::burstHandledWithinBudgetPerTurn_data()
{
    QTest::addColumn<int>("costMs");
    QTest::addColumn<bool>("sharesTurns");
    // Each new device costs its handler a while (a machine to make).
    QTest::newRow("new devices") << 3 << false;
    // Announces of devices already known cost next to nothing.
    QTest::newRow("known devices") << 0 << true;
}

void TestNddpNetwork::burstHandledWithinBudgetPerTurn()
{
    // A round of a large network arrives at once. Where each announce costs
    // its handler a while, the handler's own queued work (the connections'
    // reports, in the application) must run between two announces, not after
    // the whole round; cheap announces share a turn of the event loop; and
    // nothing of the round may be lost.
    QFETCH(int, costMs);
    QFETCH(bool, sharesTurns);
    Nddp nddp;
    QUdpSocket raw;
    QVERIFY(bindRawSender(&raw));

    constexpr int burst = 40;
    constexpr quint16 firstHandle = 0x5000;
    QStringList events;
    QObject context;
    connect(&nddp, &Nddp::message, &context, [&](const NddpMessage &msg) {
        if (msg.handle < firstHandle || msg.handle >= firstHandle + burst)
            return;
        const int n = msg.handle - firstHandle;
        events << QStringLiteral("announce %1").arg(n);
        if (costMs > 0)
            QThread::msleep(n == 0 ? 100 : costMs);
        QMetaObject::invokeMethod(
            &context, [&events, n] { events << QStringLiteral("work %1").arg(n); }, Qt::QueuedConnection);
    });
    nddp.start();

    // All are sent before the loop runs again: they wait together.
    NddpMessage announce;
    announce.model = QStringLiteral("ArcoS");
    announce.oemName = QStringLiteral("Burst");
    const QHostAddress group(QStringLiteral("239.254.10.2"));
    for (int i = 0; i < burst; ++i) {
        announce.handle = quint16(firstHandle + i);
        const QByteArray datagram = announce.toAnnounce();
        QCOMPARE(raw.writeDatagram(datagram, group, 6002), qint64(datagram.size()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(events.filter(QRegularExpression("^work ")).size(), burst, 10000);

    const QStringList announces = events.filter(QRegularExpression("^announce "));
    QCOMPARE(announces.size(), burst);
    for (int n = 0; n < burst; ++n)
        QCOMPARE(announces.at(n), QStringLiteral("announce %1").arg(n));
    const auto indexOf = [&events](const char *kind, int n) {
        return events.indexOf(QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(n));
    };
    if (sharesTurns) {
        // One a turn would put work 0 right after announce 1.
        QVERIFY2(indexOf("announce", 3) < indexOf("work", 0), qPrintable(events.join(", ")));
        return;
    }
    // At most one more announce before the work that one queued.
    for (int n = 0; n + 2 < burst; ++n)
        QVERIFY2(indexOf("work", n) < indexOf("announce", n + 2), qPrintable(events.join(", ")));
}

void TestNddpNetwork::offlineRequestOnlyFromInstances_data()
{
    QTest::addColumn<bool>("sendsDiscovery");
    QTest::addColumn<bool>("honoured");
    // Anyone can send the 15 bytes: a host that runs no discovery is no instance.
    QTest::newRow("stranger") << false << false;
    QTest::newRow("instance") << true << true;
}

void TestNddpNetwork::offlineRequestOnlyFromInstances()
{
    QFETCH(bool, sendsDiscovery);
    QFETCH(bool, honoured);
    Nddp nddp;
    QSignalSpy offline(&nddp, &Nddp::offlineRequestedByOther);
    QSignalSpy detected(&nddp, &Nddp::conflictDetected);
    QSignalSpy messages(&nddp, &Nddp::message);
    nddp.start();
    QUdpSocket raw;
    QVERIFY(bindRawSender(&raw));
    const QHostAddress group(QStringLiteral("239.254.10.2"));
    if (sendsDiscovery) {
        QCOMPARE(raw.writeDatagram(NddpMessage::discoveryRequest(), group, 6002), qint64(15));
        QVERIFY(detected.wait(10000));
    }
    for (int i = 0; i < 5; ++i)
        QCOMPARE(raw.writeDatagram(NddpMessage::offlineRequest(), group, 6002), qint64(15));
    // Datagrams of one sender are handled in order: an announce sent last
    // tells that the requests have been through.
    NddpMessage marker;
    marker.handle = 0x7777;
    marker.model = QStringLiteral("ArcoS");
    const QByteArray announce = marker.toAnnounce();
    QCOMPARE(raw.writeDatagram(announce, group, 6002), qint64(announce.size()));
    QTRY_VERIFY_WITH_TIMEOUT(lastByHandle(messages).contains(0x7777), 10000);
    if (honoured) {
        QVERIFY(offline.count() >= 1);
        QCOMPARE(offline.first().at(0).toString(), m_rig.lab().hostAddress(4).toString());
        QCOMPARE(nddp.ignoredOfflineRequests(), quint64(0));
    } else {
        QCOMPARE(offline.count(), 0);
        // Copies still waiting are not queued again.
        QVERIFY(nddp.ignoredOfflineRequests() >= 1);
    }
}

void TestNddpNetwork::expectedHandlesGoFirstAndNewOnesAreRateLimited()
{
    // A flood of new handles from one sender, then the announce of a device
    // the owner expects: it is handled ahead of the waiting flood, and of the
    // flood only the sender's allowance a second gets through.
    Nddp nddp;
    constexpr quint16 expected = 0x0101;
    nddp.setExpectedCheck([](quint16 handle) { return handle == expected; });
    nddp.setNewHandlesPerSenderPerSecond(16);
    QStringList order;
    QSet<quint16> newHandles;
    connect(&nddp, &Nddp::message, this, [&](const NddpMessage &msg) {
        if (msg.handle == expected || (msg.handle >= 0x4000 && msg.handle < 0x4000 + 500)) {
            order << QString::number(msg.handle, 16);
            if (msg.handle != expected)
                newHandles.insert(msg.handle);
        }
    });
    nddp.start();
    QUdpSocket raw;
    QVERIFY(bindRawSender(&raw));
    const QHostAddress group(QStringLiteral("239.254.10.2"));
    NddpMessage announce;
    announce.model = QStringLiteral("ArcoS");
    for (int i = 0; i < 500; ++i) {
        announce.handle = quint16(0x4000 + i);
        const QByteArray datagram = announce.toAnnounce();
        QCOMPARE(raw.writeDatagram(datagram, group, 6002), qint64(datagram.size()));
    }
    announce.handle = expected;
    const QByteArray datagram = announce.toAnnounce();
    QCOMPARE(raw.writeDatagram(datagram, group, 6002), qint64(datagram.size()));
    QTRY_VERIFY_WITH_TIMEOUT(order.contains(QString::number(expected, 16)), 10000);
    // Taken in within one or two reads: at most the allowance of one
    // second came before it.
    QVERIFY2(order.indexOf(QString::number(expected, 16)) <= 16, qPrintable(order.join(' ')));
    QTRY_VERIFY_WITH_TIMEOUT(nddp.droppedAnnounces() >= 500 - 2 * 16, 10000);
    QVERIFY2(newHandles.size() <= 2 * 16, qPrintable(QString::number(newHandles.size())));
}

QTEST_GUILESS_MAIN(TestNddpNetwork)
#include "tst_nddpnetwork.moc"
