#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "machine.h"
#include "presetinfo.h"
#include "system.h"

// The system's base: message routing to machines and orphans, virtual
// machines and their places. Runs with the real dispatcher (in the test
// namespace), fed through onComMessage as the dispatcher would.
class TstSystem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ComMessage::registerMetaType(); }
    void init() { m_system.reset(new System); }
    void cleanup() { m_system.reset(); }

    void loadsPresetLibrary();
    void virtualMachinesNamesHandlesPlaces();
    void candidatePositions_data();
    void candidatePositions();
    void orphanLifecycle();
    void sessionMachineDisconnects();
    void unexpectedMessage();
    void connectedOrphanAndRefreshedFlag();

private:
    Machine *addVirtualAt(const QPoint &p)
    {
        m_system->actionAddVirtualMachine();
        Machine *m = m_system->machineMap().last();
        m->actionSetPosition(p);
        return m;
    }

    QScopedPointer<System> m_system;
};

void TstSystem::loadsPresetLibrary()
{
    QVERIFY(!m_system->presetLibrary().presets().isEmpty());
    QVERIFY(m_system->presetLibrary().presetByName(QStringLiteral("FLAT")));
    QVERIFY(m_system->networkEnabled());
    QCOMPARE(m_system->appVersion(), 1.8);
    QCOMPARE(m_system->appSubVersion(), 10.0);
}

void TstSystem::virtualMachinesNamesHandlesPlaces()
{
    QSignalSpy changed(m_system.data(), &System::machinesChanged);
    m_system->actionAddVirtualMachine();
    m_system->actionAddVirtualMachine();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_system->machineMap().keys(), (QList<int>{65536, 65537}));
    Machine *first = m_system->machineMap().value(65536);
    Machine *second = m_system->machineMap().value(65537);
    QCOMPARE(first->name(), QStringLiteral("Machine 1"));
    QCOMPARE(first->position(), QPoint(250, 50));
    QCOMPARE(first->modelName(), QStringLiteral("Pelion"));
    QCOMPARE(first->connectionStatus(), Machine::Virtual);
    QCOMPARE(second->name(), QStringLiteral("Machine 2"));
    QCOMPARE(second->position(), QPoint(250, 125));

    // A gap in the handles is filled; the name counts the virtual machines.
    m_system->actionAddVirtualMachine();
    m_system->deleteMachine(second);
    m_system->actionAddVirtualMachine();
    QCOMPARE(m_system->machineMap().keys(), (QList<int>{65536, 65537, 65538}));
    QCOMPARE(m_system->machineMap().value(65537)->name(), QStringLiteral("Machine 3"));
}

void TstSystem::candidatePositions_data()
{
    QTest::addColumn<QList<QPoint>>("taken");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("empty") << QList<QPoint>{} << QPoint(250, 50);
    QTest::newRow("near second row") << QList<QPoint>{{250, 50}, {260, 110}} << QPoint(250, 200);
    QTest::newRow("far away") << QList<QPoint>{{1000, 50}} << QPoint(250, 50);
    QList<QPoint> firstColumn;
    for (int y = 50; y <= 725; y += 75)
        firstColumn << QPoint(250, y);
    QTest::newRow("first column full") << firstColumn << QPoint(450, 50);
    QList<QPoint> all;
    for (int x = 250; x <= 850; x += 200) {
        for (int y = 50; y <= 725; y += 75)
            all << QPoint(x, y);
    }
    QTest::newRow("all full") << all << QPoint(250, 50);
}

void TstSystem::candidatePositions()
{
    QFETCH(QList<QPoint>, taken);
    QFETCH(QPoint, expected);
    for (const QPoint &p : taken)
        addVirtualAt(p);
    QCOMPARE(m_system->findCandidatePosition(), expected);
}

void TstSystem::orphanLifecycle()
{
    QSignalSpy orphansChanged(m_system.data(), &System::orphansChanged);
    m_system->onComMessage(ComMessage(42, ComMessage::Write, QStringLiteral("model_name"), QStringLiteral("ArcoSF")));
    QCOMPARE(orphansChanged.count(), 1);
    QPointer<Machine> orphan = m_system->orphanMap().value(42);
    QVERIFY(orphan);
    QVERIFY(m_system->isOrphan(orphan));
    QCOMPARE(orphan->modelName(), QStringLiteral("ArcoSF"));
    QCOMPARE(orphan->outputList().size(), 4);
    QCOMPARE(orphan->connectionStatus(), Machine::Disconnected);

    m_system->onComMessage(ComMessage(42, ComMessage::Write, QStringLiteral("name"), QStringLiteral("Amp 7")));
    m_system->onComMessage(ComMessage(42, ComMessage::Write, QStringLiteral("ip_address"), QStringLiteral("10.0.0.7")));
    QCOMPARE(orphan->name(), QStringLiteral("Amp 7"));
    QCOMPARE(orphan->ipAddress(), QStringLiteral("10.0.0.7"));

    m_system->onComMessage(ComMessage(42, ComMessage::Disconnected));
    QCOMPARE(orphansChanged.count(), 2);
    QVERIFY(m_system->orphanMap().isEmpty());
    QTRY_VERIFY(!orphan);
}

void TstSystem::sessionMachineDisconnects()
{
    QSignalSpy lost(m_system.data(), &System::connectionLostChanged);
    m_system->onComMessage(ComMessage(8, ComMessage::Write, QStringLiteral("model_name"), QStringLiteral("Pelion")));
    Machine *m = m_system->orphanMap().value(8);
    // Taken into the session once its (disconnected) overlays check passes.
    QSignalSpy orphansChanged(m_system.data(), &System::orphansChanged);
    QTest::ignoreMessage(QtInfoMsg, "Can't clear overlays because of a disconnection");
    m_system->actionAddOrphanMachineToSession(m);
    QVERIFY(!m_system->machineMap().contains(8));
    QTRY_VERIFY_WITH_TIMEOUT(m_system->machineMap().contains(8), 15000);
    QVERIFY(m_system->orphanMap().isEmpty());
    QCOMPARE(orphansChanged.count(), 1);
    QVERIFY(!m_system->overlaysClearFailed());
    QCOMPARE(m->position(), QPoint(250, 50));

    m_system->onComMessage(ComMessage(8, ComMessage::Connected));
    QCOMPARE(m->connectionStatus(), Machine::Refreshing);
    m_system->onComMessage(ComMessage(8, ComMessage::Disconnected));
    QCOMPARE(m->connectionStatus(), Machine::Disconnected);
    QCOMPARE(m_system->machineMap().value(8), m);
    QVERIFY(m_system->connectionLost());
    QVERIFY(lost.count() >= 2);
}

void TstSystem::unexpectedMessage()
{
    QTest::ignoreMessage(QtInfoMsg, "Unexpected message  0");
    m_system->onComMessage(ComMessage(77, ComMessage::Write, QStringLiteral("firmware_version"), 1391));
    QVERIFY(m_system->orphanMap().isEmpty());
    QVERIFY(m_system->machineMap().isEmpty());
}

void TstSystem::connectedOrphanAndRefreshedFlag()
{
    QSignalSpy refreshed(m_system.data(), &System::machinesRefreshedChanged);
    m_system->onComMessage(ComMessage(5, ComMessage::Write, QStringLiteral("model_name"), QStringLiteral("Pelion")));
    Machine *orphan = m_system->orphanMap().value(5);
    m_system->onComMessage(ComMessage(5, ComMessage::Connected));
    QCOMPARE(orphan->connectionStatus(), Machine::Connected);
    QVERIFY(!orphan->isRefreshed());
    m_system->onComMessage(ComMessage(5, ComMessage::Write, QStringLiteral("device_handle"), QByteArray(2, '\0')));
    QVERIFY(orphan->isRefreshed());
    QVERIFY(m_system->machinesRefreshed());
    QCOMPARE(refreshed.count(), 1);
}

QTEST_MAIN(TstSystem)
#include "tst_system.moc"
