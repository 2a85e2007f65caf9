/*
 * Checks a collector that waits until each of a group of parameters has received a value, signals
 * refreshed once and then deletes itself. Values reach the parameters through a connected test
 * lease or directly through setValue. The collector is created with new, and a QPointer shows
 * whether it still exists.
 */
#include <QtTest>

#include "machineparameter.h"
#include "refreshcollect.h"
#include "testleases.h"

class TestRefreshCollect : public QObject
{
    Q_OBJECT

private slots:
    void firesOnceAfterEveryParameter();
    void incompleteStaysConnected();
};

void TestRefreshCollect::firesOnceAfterEveryParameter()
{
    ConnectedTestLease lease;
    MachineParameter<double> a(&lease, QStringLiteral("out/1/gain"));
    MachineParameter<bool> b(&lease, QStringLiteral("out/1/mute"));
    MachineParameter<QString> c(&lease, QStringLiteral("out/1/name"));

    // The test never deletes the collector. The guard becomes null on its own when the object
    // goes.
    auto *collect = new RefreshCollect({&a, &b, &c});
    QPointer<RefreshCollect> guard(collect);
    QSignalSpy done(collect, &RefreshCollect::refreshed);

    // Repeated and unchanged values of the first two count once each.
    lease.deliver(QStringLiteral("out/1/gain"), -3.0);
    lease.deliver(QStringLiteral("out/1/gain"), -3.0);
    lease.deliver(QStringLiteral("out/1/mute"), false);
    lease.deliver(QStringLiteral("out/1/gain"), 1.0);
    // Four deliveries have arrived, but the name is still missing, so the number of deliveries
    // does not matter, only which parameters were reached.
    QCOMPARE(done.count(), 0);

    lease.deliver(QStringLiteral("out/1/name"), QStringLiteral("Top"));
    QCOMPARE(done.count(), 1);

    // Later values reach no collector, which then deletes itself.
    lease.deliver(QStringLiteral("out/1/name"), QStringLiteral("Sub"));
    lease.deliver(QStringLiteral("out/1/mute"), true);
    QCOMPARE(done.count(), 1);
    // The deletion needs the event loop, which QTRY_VERIFY keeps running while it waits.
    QTRY_VERIFY(guard.isNull());
}

void TestRefreshCollect::incompleteStaysConnected()
{
    ConnectedTestLease lease;
    MachineParameter<double> a(&lease, QStringLiteral("in/1/gain"));
    MachineParameter<double> b(&lease, QStringLiteral("in/2/gain"));
    auto *collect = new RefreshCollect({&a, &b});
    QPointer<RefreshCollect> guard(collect);
    QSignalSpy done(collect, &RefreshCollect::refreshed);

    a.setValue(1.0);
    // Carries out deferred deletions that are already queued. If the collector had scheduled its
    // own after the first value, the guard would be null on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard.isNull());
    // The missing second value completes the group, so the early check did not disturb the
    // collector.
    b.setValue(2.0);
    QCOMPARE(done.count(), 1);
    QTRY_VERIFY(guard.isNull());
}

QTEST_GUILESS_MAIN(TestRefreshCollect)
#include "tst_refreshcollect.moc"
