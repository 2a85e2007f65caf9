#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>
#include <vector>

#include "machine.h"
#include "netlab.h"
#include "slotmetatypes.h"
#include "comdispatch.h"
#include "system.h"
#include "workspaceview.h"

// Many session machines and the network switch: the model on host 1, the
// devices (all six models) simulated by two simulators on hosts 2 and 3.
// Switched off and on again, every machine reconnects, reads its device and
// finds it as the session left it: none may come back Online != Offline,
// which would have the engineer apply or load values on a running device
// for nothing.
class TstNetworkSwitchMany : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void switchedOffAndOnFindsNoConflict();

private:
    // Every session machine reconnected and read: none left refreshing.
    bool allBack() const;
    QStringList dirtyMachines() const;
    void tellSims(const QByteArray &command);

    std::unique_ptr<NetLab> m_lab;
    std::vector<std::unique_ptr<QTemporaryFile>> m_deviceFiles;
    QList<QProcess *> m_sims;
    std::unique_ptr<System> m_system;
    int m_deviceCount = 0;
};

void TstNetworkSwitchMany::initTestCase()
{
    NetLab::quietWriteLog();
    ComMessage::registerMetaType();
    registerSlotMetaTypes();
    m_deviceCount = qEnvironmentVariableIsSet("CARDELA_SWITCH_DEVICES")
        ? qEnvironmentVariableIntValue("CARDELA_SWITCH_DEVICES")
        : 24;
    m_lab = std::make_unique<NetLab>();
    QString why;
    QVERIFY2(m_lab->setUp(3, &why) == NetLab::SetUp::Ready, qPrintable(why));

    static const char *const models[] = { "Pelion", "PelionF", "ArcoS", "ArcoL", "ArcoSF", "ArcoLF" };
    for (int sim = 0; sim < 2; ++sim) {
        QJsonArray devices;
        for (int i = sim; i < m_deviceCount; i += 2) {
            const int handle = 0x100 + i;
            devices.append(QJsonObject { { "model", QString::fromLatin1(models[i % 6]) },
                { "handle", handle }, { "name", QStringLiteral("Dev%1").arg(handle) } });
        }
        m_deviceFiles.push_back(std::make_unique<QTemporaryFile>());
        QVERIFY(m_deviceFiles.back()->open());
        m_deviceFiles.back()->write(QJsonDocument(devices).toJson());
        m_deviceFiles.back()->flush();
        QProcess *process = m_lab->start(
            2 + sim, QStringLiteral(DEVSIM_PROGRAM), { "--devices", m_deviceFiles.back()->fileName() });
        QVERIFY(process);
        m_sims.append(process);
    }
    QVERIFY(m_lab->enter(1));
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200);

    QTRY_VERIFY_WITH_TIMEOUT(m_system->orphanMap().size() == m_deviceCount, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const Machine *m : m_system->orphanMap()) {
                if (m->connectionStatus() != Machine::Connected || !m->isRefreshed())
                    return false;
            }
            return true;
        }(),
        120000);
    const QList<Machine *> orphans = m_system->orphanMap().values();
    for (Machine *m : orphans)
        m_system->actionAddOrphanMachineToSession(m);
    QTRY_COMPARE_WITH_TIMEOUT(m_system->machineMap().size(), m_deviceCount, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(allBack(), 120000);
    QCOMPARE(dirtyMachines(), QStringList());
    // As during a show: the monitoring view, every meter streaming.
    m_system->actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    QTRY_COMPARE_WITH_TIMEOUT(m_system->dispatcher()->queuedMessages(), 0, 120000);
}

void TstNetworkSwitchMany::cleanupTestCase()
{
    m_system.reset();
    if (m_lab)
        m_lab->leave();
    m_lab.reset();
}

bool TstNetworkSwitchMany::allBack() const
{
    for (const Machine *m : m_system->machineMap()) {
        if (!m->isRefreshed()
            || (m->connectionStatus() != Machine::Connected
                && m->connectionStatus() != Machine::ConnectedDirty))
            return false;
    }
    return true;
}

QStringList TstNetworkSwitchMany::dirtyMachines() const
{
    QStringList dirty;
    for (const Machine *m : m_system->machineMap()) {
        if (m->connectionStatus() == Machine::ConnectedDirty)
            dirty << m->name();
    }
    return dirty;
}

void TstNetworkSwitchMany::tellSims(const QByteArray &command)
{
    for (QProcess *sim : m_sims) {
        sim->write(command);
        QVERIFY(sim->waitForBytesWritten(5000));
    }
}

// The devices are silent for a moment as the machines come back (a device
// busy, or what it said lost on the way): the first answers of the first
// machines to reconnect never come. Those machines read again what went
// unanswered, and none is judged in conflict on a value it never heard.
void TstNetworkSwitchMany::switchedOffAndOnFindsNoConflict()
{
    const int cycles = qEnvironmentVariableIsSet("CARDELA_SWITCH_CYCLES")
        ? qEnvironmentVariableIntValue("CARDELA_SWITCH_CYCLES")
        : 2;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        m_system->actionSetNetworkEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const Machine *m : m_system->machineMap()) {
                    if (m->connectionStatus() != Machine::Disconnected)
                        return false;
                }
                return true;
            }(),
            30000);
        tellSims("mute\n");
        bool unmuting = false;
        QObject context;
        for (Machine *m : m_system->machineMap()) {
            connect(m, &Machine::connectionStatusChanged, &context, [&, m] {
                if (unmuting || m->connectionStatus() != Machine::Refreshing)
                    return;
                unmuting = true;
                QTimer::singleShot(100, &context, [&] { tellSims("unmute\n"); });
            });
        }
        m_system->actionSetNetworkEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(allBack(), 180000);
        QVERIFY(unmuting);
        const QStringList dirty = dirtyMachines();
        QVERIFY2(dirty.isEmpty(),
            qPrintable(QStringLiteral("cycle %1: %2 of %3 machines in conflict: %4")
                           .arg(cycle + 1)
                           .arg(dirty.size())
                           .arg(m_deviceCount)
                           .arg(dirty.join(QLatin1Char(' ')))));
    }
}

QTEST_MAIN(TstNetworkSwitchMany)
#include "tst_networkswitchmany.moc"
