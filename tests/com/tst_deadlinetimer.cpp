#include <QtTest>

#include <memory>
#include <vector>

#include "deadlinetimer.h"

// The pacing timer: never before its deadline, whether it waits out the last
// moments itself or, with many timers due at once or a deadline that needs
// no precision, leaves them to the kernel.
class TstDeadlineTimer : public QObject
{
    Q_OBJECT

private slots:
    void neverEarly_data();
    void neverEarly();
    void manyTimersAtOnce();
    void stopCancels();
};

void TstDeadlineTimer::neverEarly_data()
{
    QTest::addColumn<qint64>("inNs");
    QTest::addColumn<bool>("precise");
    for (const bool precise : { true, false }) {
        const char *kind = precise ? "precise" : "coarse";
        QTest::addRow("%s, passed", kind) << qint64(-5000000) << precise;
        QTest::addRow("%s, now", kind) << qint64(0) << precise;
        QTest::addRow("%s, inside the lead", kind) << qint64(80000) << precise;
        QTest::addRow("%s, one interval", kind) << qint64(2000000) << precise;
        QTest::addRow("%s, longer", kind) << qint64(30000000) << precise;
    }
}

void TstDeadlineTimer::neverEarly()
{
    QFETCH(qint64, inNs);
    QFETCH(bool, precise);
    DeadlineTimer timer;
    QVERIFY(timer.isFine());
    for (int round = 0; round < 20; ++round) {
        const qint64 deadline = DeadlineTimer::nowNs() + inNs;
        qint64 firedAt = 0;
        const QMetaObject::Connection c
            = connect(&timer, &DeadlineTimer::timeout, this, [&] { firedAt = DeadlineTimer::nowNs(); });
        timer.startAt(deadline, precise);
        QVERIFY(timer.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(firedAt != 0, 5000);
        disconnect(c);
        QVERIFY2(firedAt >= deadline, qPrintable(QStringLiteral("%1 ns early").arg(deadline - firedAt)));
        QVERIFY(!timer.isActive());
    }
}

void TstDeadlineTimer::manyTimersAtOnce()
{
    // More waiting than the busy-wait budget covers: each still fires, on time or late.
    std::vector<std::unique_ptr<DeadlineTimer>> timers;
    std::vector<qint64> deadlines(300);
    int early = 0;
    int fired = 0;
    const qint64 start = DeadlineTimer::nowNs() + 2000000;
    for (int i = 0; i < 300; ++i) {
        timers.push_back(std::make_unique<DeadlineTimer>());
        deadlines[i] = start + qint64(i % 30) * 20000;
        connect(timers.back().get(), &DeadlineTimer::timeout, this, [&, i] {
            ++fired;
            early += DeadlineTimer::nowNs() < deadlines[i];
        });
        timers.back()->startAt(deadlines[i]);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fired, 300, 10000);
    QCOMPARE(early, 0);
}

void TstDeadlineTimer::stopCancels()
{
    DeadlineTimer timer;
    QSignalSpy fired(&timer, &DeadlineTimer::timeout);
    timer.startAt(DeadlineTimer::nowNs() + 1000000);
    timer.stop();
    QVERIFY(!timer.isActive());
    QTest::qWait(50);
    QCOMPARE(fired.count(), 0);
}

QTEST_GUILESS_MAIN(TstDeadlineTimer)
#include "tst_deadlinetimer.moc"
