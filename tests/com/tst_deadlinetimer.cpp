#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

#include <time.h>

#include "deadlinetimer.h"

// The pacing timer: never before its deadline, whether it waits out the last
// moments itself or, with many timers due at once or a deadline that needs
// no precision, leaves them to the kernel. And the clock's local time of day.
class TstDeadlineTimer : public QObject
{
    Q_OBJECT

private slots:
    void neverEarly_data();
    void neverEarly();
    void manyTimersAtOnce();
    void stopCancels();
    void timeOfDayAt_data();
    void timeOfDayAt();
    void timeOfDayIsLocal();
};

void TstDeadlineTimer::timeOfDayAt_data()
{
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<int>("offsetS");
    QTest::addColumn<QTime>("expected");
    // 2027-01-03 23:30:15.250 UTC.
    const qint64 late = QDateTime(QDate(2027, 1, 3), QTime(23, 30, 15, 250), Qt::UTC).toMSecsSinceEpoch();
    QTest::addRow("UTC") << late << 0 << QTime(23, 30, 15, 250);
    QTest::addRow("ahead, into the next day") << late << 3600 << QTime(0, 30, 15, 250);
    QTest::addRow("half an hour ahead") << late << 19800 << QTime(5, 0, 15, 250);
    QTest::addRow("behind") << late << -5 * 3600 << QTime(18, 30, 15, 250);
    // 1969-12-31 23:00:00 UTC, before the epoch.
    QTest::addRow("before the epoch") << qint64(-3600 * 1000) << 0 << QTime(23, 0);
    QTest::addRow("behind, into the day before") << qint64(1000) << -3600 << QTime(23, 0, 1);
}

void TstDeadlineTimer::timeOfDayAt()
{
    QFETCH(qint64, utcMs);
    QFETCH(int, offsetS);
    QFETCH(QTime, expected);
    QCOMPARE(DeadlineTimer::timeOfDayAt(utcMs, offsetS), expected);
}

void TstDeadlineTimer::timeOfDayIsLocal()
{
    // In a zone away from UTC, on a thread of its own so that its kept
    // offset is its own; taken twice, the second from the kept offset.
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "IST-5:30");
    ::tzset();
    QStringList failures;
    std::thread([&failures] {
        for (int i = 0; i < 2; ++i) {
            const QTime before = QTime::currentTime();
            const QTime t = DeadlineTimer::timeOfDay();
            const QTime after = QTime::currentTime();
            // Around midnight they may straddle it: then only the distance counts.
            const bool inOrder = before > after || (before.addMSecs(-1) <= t && t <= after.addMSecs(1));
            const int distance = qAbs(before.msecsTo(t));
            if (!inOrder || (distance > 2000 && distance < 86398000))
                failures << QStringLiteral("%1 between %2 and %3").arg(t.toString("hh:mm:ss.zzz"),
                                before.toString("hh:mm:ss.zzz"), after.toString("hh:mm:ss.zzz"));
        }
    }).join();
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    ::tzset();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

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
