// A device that falls silent on a connection that stays open (heartbeats
// still patient) just as a refresh waits for its closing answer: the
// refresh reads again a few times, then gives the connection up, so the
// machine is shown lost and connects afresh instead of staying Refreshing.
#include <QPointer>
#include <QtTest>

#include <memory>

#include "labrig.h"
#include "machine.h"
#include "machinetiming.h"
#include "sessiontestsupport.h"
#include "slotmetatypes.h"
#include "system.h"

using SessionTest::LogCapture;

class TstRefreshSilence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void silentRefreshEndsLost_data();
    void silentRefreshEndsLost();

private:
    static constexpr int ProcHandle = 100;

    LabRig m_rig;
    std::unique_ptr<System> m_system;
};

void TstRefreshSilence::initTestCase()
{
    registerSlotMetaTypes();
    QVERIFY2(m_rig.start({ { ProcHandle, "Pelion", "Stage", 2 } }), qPrintable(m_rig.error()));
}

void TstRefreshSilence::cleanupTestCase()
{
    m_system.reset();
    m_rig.finish();
}

void TstRefreshSilence::init()
{
    // A dead peer takes 20 s to notice: far longer than the refresh waits.
    m_system = LabRig::newSystem(LabRig::patientTiming());
    MachineTiming timing;
    timing.refreshAnswerTimeoutMs = 2000;
    timing.refreshAnswerRetries = 2;
    m_system->setMachineTiming(timing);
}

void TstRefreshSilence::cleanup()
{
    m_system.reset();
    QVERIFY(m_rig.command(ProcHandle, "unmute"));
}

void TstRefreshSilence::silentRefreshEndsLost_data()
{
    QTest::addColumn<QString>("refresh");
    // The comparison of a session machine whose device connects again.
    QTest::newRow("comparison") << "comparison";
    // An orphan's refresh (the network list, a session taken from the network).
    QTest::newRow("orphan") << "orphan";
    // The user's Apply: the push waits for its closing answer.
    QTest::newRow("apply") << "apply";
}

void TstRefreshSilence::silentRefreshEndsLost()
{
    QFETCH(QString, refresh);
    LogCapture log;
    QPointer<Machine> machine;
    if (refresh == QLatin1String("orphan")) {
        machine = LabRig::readyOrphan(m_system.get(), ProcHandle);
        QVERIFY(machine);
        QVERIFY(m_rig.command(ProcHandle, "mute"));
        machine->refresh();
        QVERIFY(!machine->isRefreshed());
        // Given up, the orphan goes from the list; its device comes back as a new one.
        QTRY_VERIFY_WITH_TIMEOUT(!machine || !m_system->isOrphan(machine), 15000);
    } else {
        machine = LabRig::takeIntoSession(m_system.get(), ProcHandle);
        QVERIFY(machine);
        auto lost = std::make_shared<bool>(false);
        connect(machine, &Machine::connectionStatusChanged, this, [machine, lost] {
            if (machine->connectionStatus() == Machine::Disconnected)
                *lost = true;
        });
        if (refresh == QLatin1String("comparison")) {
            // Silent the moment the comparison starts reading.
            auto fired = std::make_shared<bool>(false);
            connect(machine, &Machine::connectionStatusChanged, this, [this, machine, fired] {
                if (!*fired && machine->connectionStatus() == Machine::Refreshing) {
                    *fired = true;
                    m_rig.send(ProcHandle, QStringLiteral("mute\n"));
                }
            });
            QVERIFY(m_rig.command(ProcHandle, "drop"));
            QTRY_VERIFY_WITH_TIMEOUT(*fired, 30000);
            *lost = false; // the drop's own
        } else {
            QVERIFY(m_rig.command(ProcHandle, "mute"));
            machine->actionResolveConflictApply();
            QCOMPARE(machine->connectionStatus(), Machine::ResolvingConflicts);
        }
        // Shown lost; the device may well connect again at once.
        QTRY_VERIFY_WITH_TIMEOUT(*lost, 15000);
    }
    QVERIFY(log.contains("reading again ( 2 of 2 )"));
    QVERIFY(log.contains("gives up its connection to device 100"));

    // Speaking again, the device connects afresh and is read in full.
    QVERIFY(m_rig.command(ProcHandle, "unmute"));
    if (refresh == QLatin1String("orphan")) {
        QVERIFY(LabRig::readyOrphan(m_system.get(), ProcHandle));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(
            machine->connectionStatus() == Machine::Connected && machine->isRefreshed(), 40000);
    }
}

QTEST_GUILESS_MAIN(TstRefreshSilence)
#include "tst_refreshsilence.moc"
