#include <QRegularExpression>
#include <QtTest>

#include <memory>

#include "group.h"
#include "input.h"
#include "parametric.h"
#include "labrig.h"
#include "machine.h"
#include "parameter.h"
#include "system.h"

namespace {
// Appended to from the device connections' thread too.
QStringList *logLines = nullptr;
QMutex logMutex;
QtMessageHandler previousHandler = nullptr;

void collectLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // Held for the append only: the inner block releases the mutex before the previous handler
        // runs, so no outside code is called under the lock.
        const QMutexLocker lock(&logMutex);
        if (logLines)
            logLines->append(text);
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

// Compares whole entries, not substrings, so the expected text must match to the space, as in
// "Group  5 is now refreshed" with its two blanks.
bool logged(const QString &line)
{
    const QMutexLocker lock(&logMutex);
    return logLines && logLines->contains(line);
}
} // namespace

// Groups against simulated processors on another host of the test network:
// what a group write leaves in the devices, membership edits under a loaded
// queue, and a group the device already carried when it joined the session.
class TstGroupsNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void fanOutReachesMemberInputsOnly();
    void quickTogglesUnderLoadedQueue();
    void rediscoveredGroupTakesDeviceValues();

private:
    // The value the simulator stores for a slot, as it prints it.
    QString deviceValue(int handle, const QString &path) { return m_rig.deviceValue(handle, path); }
    Machine *joinSession(int handle) { return LabRig::takeIntoSession(m_system.get(), handle); }

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    QStringList m_log;
};

void TstGroupsNetwork::initTestCase()
{
    QVERIFY2(m_rig.start({ { 100, "Pelion", "Proc A" }, { 200, "Pelion", "Proc B" },
                 { 300, "Pelion", "Proc C", 2,
                     R"("groups": [{"group": 5, "position": [65535, 65535], "inputs": [1, 3],
                                            "name": "Drums", "values": {"gain": -4.5, "eq/2/freq": 400}}],
                                "slots": {"in/3/group/5/gain": -1})" } }),
        qPrintable(m_rig.error()));
    QCOMPARE(m_rig.deviceValue(300, "in/1/group/5/gain"), QStringLiteral("-4.5"));
    logLines = &m_log;
    previousHandler = qInstallMessageHandler(collectLog);
}

void TstGroupsNetwork::init()
{
    {
        const QMutexLocker lock(&logMutex);
        m_log.clear();
    }
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 300);
    QVERIFY(LabRig::waitForOrphans(m_system.get(), 3));
}

void TstGroupsNetwork::cleanup()
{
    m_system.reset();
    // The simulator goes back to its starting values for the next case.
    QVERIFY(m_rig.restartDevices());
}

void TstGroupsNetwork::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
    logLines = nullptr;
    m_system.reset();
    m_rig.finish();
}

void TstGroupsNetwork::fanOutReachesMemberInputsOnly()
{
    Machine *a = joinSession(100);
    Machine *b = joinSession(200);
    QVERIFY(a && b);
    // Two groups, so that a write to the wrong group would show. Map keys and module indexes count
    // from 0 while slot paths count from 1: key 1 is "group/2", and module 2 is "in/3".
    m_system->actionAddGroup();
    m_system->actionAddGroup();
    Group *group = m_system->groupMap().value(1);
    QVERIFY(group);
    // Two edits of A's record in a row, then B's.
    a->setModuleMembership(1, 0);
    a->setModuleMembership(1, 2);
    b->setModuleMembership(1, 1);
    QTRY_VERIFY_WITH_TIMEOUT(group->members().size() == 3, 10000);
    QVERIFY(group->hasMember(a, 0) && group->hasMember(a, 2) && group->hasMember(b, 1));

    group->gain()->actionSet(-6.0);
    QTRY_COMPARE_WITH_TIMEOUT(group->gain()->value(), -6.0, 10000);
    const QList<QPair<int, QString>> changed = {{100, "in/1/group/2/gain"}, {100, "in/3/group/2/gain"},
                                                {200, "in/2/group/2/gain"}};
    // The echo comes from the connection as it sends; the device may read it a little later.
    for (const auto &slot : changed)
        QTRY_COMPARE_WITH_TIMEOUT(deviceValue(slot.first, slot.second), QStringLiteral("-6"), 10000);
    const QList<QPair<int, QString>> untouched = {{100, "in/2/group/2/gain"}, {100, "in/4/group/2/gain"},
                                                  {200, "in/1/group/2/gain"}, {200, "in/3/group/2/gain"},
                                                  {100, "in/1/gain"},         {100, "in/1/group/1/gain"}};
    // No polling here: 0 is also the expected value before the write, so a retry would prove
    // nothing more. The list covers other inputs, an input's own gain and the neighbouring group.
    for (const auto &slot : untouched)
        QCOMPARE(deviceValue(slot.first, slot.second), QStringLiteral("0"));

    // Ten characters go in and nine are kept. The device's answer is cut at its first blank, so
    // names used in these checks must not contain one.
    group->name()->actionSet(QStringLiteral("0123456789"));
    QTRY_COMPARE_WITH_TIMEOUT(group->name()->value(), QStringLiteral("012345678"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "group/2/name").section(' ', 0, 0), QStringLiteral("012345678"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(200, "group/2/name").section(' ', 0, 0), QStringLiteral("012345678"), 10000);
}

void TstGroupsNetwork::quickTogglesUnderLoadedQueue()
{
    Machine *a = joinSession(100);
    QVERIFY(a);
    m_system->actionAddGroup();
    Group *group = m_system->groupMap().value(0);
    a->setModuleMembership(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(group->hasMember(a, 0), 10000);

    // Some hundreds of messages ahead of the two clicks.
    for (int i = 0; i < 400; ++i)
        a->writeParameter(QStringLiteral("out/%1/gain").arg(i % 8 + 1), -double(i % 20));
    // Both edits are requested while the displayed membership still lacks them. The second must
    // build on the first; built on what is displayed, it would send a record without module 1.
    group->actionToggleMachineModule(a, 1);
    group->actionToggleMachineModule(a, 3);
    // Connected: nothing changes before the device has the record.
    QVERIFY(!group->hasMember(a, 1) && !group->hasMember(a, 3));
    QTRY_VERIFY_WITH_TIMEOUT(group->hasMember(a, 1) && group->hasMember(a, 3), 20000);
    // Members are now modules 0, 1 and 3, so the bits are 1 + 2 + 8 = 11, the "0b" expected below.
    // Byte 48 starts at hex digit 96, two digits to a byte.
    QVERIFY(group->hasMember(a, 0));
    QVERIFY(a->inputList().at(3)->groupMemberShip().at(0));
    // Byte 48 of the device's record holds group 1's module bits.
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "overlays").section(QStringLiteral("hex "), 1).mid(96, 2),
                              QStringLiteral("0b"), 10000);

    // Leaving: the input's 31 slots are no longer registered, its group
    // slots are neutral again.
    group->gain()->actionSet(-3.0);
    // With -3 in place, the later 0 in the slot of the input that left shows a reset, and the -3
    // still in "in/2" shows that a remaining member is untouched.
    QTRY_COMPARE_WITH_TIMEOUT(group->gain()->value(), -3.0, 10000);
    group->actionToggleMachineModule(a, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!group->hasMember(a, 3), 10000);
    // The closing slash in the prefix keeps groups 10 and up from being counted as group 1.
    int left = 0;
    for (const QString &name : a->parameterNames())
        left += name.startsWith("in/4/group/1/") ? 1 : 0;
    QCOMPARE(left, 0);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/4/group/1/gain"), QStringLiteral("0"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/2/group/1/gain"), QStringLiteral("-3"), 10000);
}

void TstGroupsNetwork::rediscoveredGroupTakesDeviceValues()
{
    Machine *a = joinSession(100);
    QVERIFY(a);
    // Joining as a session built from the network does: no flush, the
    // device's record is applied.
    Machine *c = m_system->orphanMap().value(300);
    QVERIFY(c);
    m_system->addMachineToSession(c);
    // The map and the log are checked right after this call without waiting, so the group must
    // exist when it returns.
    c->updateGroupMembershipFromGroupsMetadata();

    Group *group = m_system->groupMap().value(4);
    QVERIFY(group);
    QCOMPARE(m_system->groupMap().size(), 1);
    QVERIFY(logged(QStringLiteral("create group 5 discovered from network on machine \"Proc C\"")));
    QVERIFY(group->position().x() <= 850 && group->position().y() <= 725);
    // The group's values are compared only once it owns them, after the device's answers have come
    // in.
    QTRY_VERIFY_WITH_TIMEOUT(group->ownsValues(), 15000);
    QVERIFY(logged(QStringLiteral("Group  5 is now refreshed and has 2 members")));
    QCOMPARE(group->name()->value(), QStringLiteral("Drums"));
    QCOMPARE(group->gain()->value(), -4.5);
    QVERIFY(qAbs(group->eqCells().at(1)->freq()->value() - 400) < 5);
    // Written back to every member: input 3's own -1 is replaced.
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(300, "in/3/group/5/gain"), QStringLiteral("-4.5"), 10000);
    // Four hex digits each for x and y: 850 and 725 would give "035202d5". They are compared with
    // digits 32 to 39 of the record, which are bytes 16 to 19.
    const QString position = QStringLiteral("%1%2")
                                 .arg(group->position().x(), 4, 16, QLatin1Char('0'))
                                 .arg(group->position().y(), 4, 16, QLatin1Char('0'));
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(300, "overlays").section(QStringLiteral("hex "), 1).mid(32, 8), position,
                              10000);

    // A machine that joins later receives the group's values.
    a->setModuleMembership(4, 1);
    QTRY_VERIFY_WITH_TIMEOUT(group->hasMember(a, 1), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/2/group/5/gain"), QStringLiteral("-4.5"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "group/5/name").section(' ', 0, 0), QStringLiteral("Drums"), 10000);
}

QTEST_MAIN(TstGroupsNetwork)
#include "tst_groupsnetwork.moc"
