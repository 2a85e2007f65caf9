/*
 * Arms DeadlineTimer objects with absolute nanosecond deadlines built from nowNs() and reads the
 * same clock again when timeout arrives. The waiting macros run the event loop in which the signal
 * is received. Lateness is tolerated up to the generous test timeouts; a signal before its
 * deadline is a failure.
 */
#include <QtTest>

#include <memory>
#include <vector>

#include "deadlinetimer.h"

// The pacing timer: never before its deadline, whether it waits out the last
// moments itself or, with many timers due at once, leaves them to the kernel.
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
    QTest::newRow("passed") << qint64(-5000000);
    QTest::newRow("now") << qint64(0);
    QTest::newRow("inside the lead") << qint64(80000);
    QTest::newRow("one interval") << qint64(2000000);
    QTest::newRow("longer") << qint64(30000000);
}

void TstDeadlineTimer::neverEarly()
{
    QFETCH(qint64, inNs);
    DeadlineTimer timer;
    QVERIFY(timer.isFine());
    for (int round = 0; round < 20; ++round) {
        const qint64 deadline = DeadlineTimer::nowNs() + inNs;
        // Zero means not fired yet, which the wait below polls for.
        qint64 firedAt = 0;
        const QMetaObject::Connection c
            = connect(&timer, &DeadlineTimer::timeout, this, [&] { firedAt = DeadlineTimer::nowNs(); });
        timer.startAt(deadline);
        // Holds even for a deadline already passed, so startAt() may not emit timeout before it
        // returns.
        QVERIFY(timer.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(firedAt != 0, 5000);
        // The handler refers to this round's firedAt, so it must go before the next round reuses
        // the timer.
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
        // Thirty deadlines 20 µs apart, ten timers on each: i = 31 gets start + 20000 ns, and the
        // last lies 580 µs after start.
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
    // Fifty times the 1 ms deadline, so an uncancelled timer would show up.
    QTest::qWait(50);
    QCOMPARE(fired.count(), 0);
}

QTEST_GUILESS_MAIN(TstDeadlineTimer)
#include "tst_deadlinetimer.moc"
