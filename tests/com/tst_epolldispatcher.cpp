// The connections' event loop on epoll, on a thread of its own as the
// dispatcher runs it: timers, posted events, socket notifiers (also those a
// handler disables or deletes), a nested loop, and quitting from outside.
#include <QtTest>

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

#include "epolldispatcher.h"

namespace {
// Long against the test's other delays, so that a sleep and its absence
// are told apart on a loaded machine.
constexpr int coalescingMs = 300;
} // namespace

class TestEpollDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void timersAndPostedEvents();
    void socketNotifiers();
    void handlerDeletesNotifierOfSameSocket();
    void nestedLoop();
    void quitsWhileIdle();
    void coalescedReads();

private:
    // Runs `f` on the thread and returns after it.
    template <typename F>
    void onThread(F f)
    {
        QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
    }

    std::unique_ptr<QThread> m_thread;
    EpollDispatcher *m_dispatcher = nullptr; // the thread's
    QObject *m_context = nullptr; // lives on the thread
    int m_pair[2] = { -1, -1 };
};

void TestEpollDispatcher::init()
{
    m_thread = std::make_unique<QThread>();
    auto *dispatcher = new EpollDispatcher;
    QVERIFY(dispatcher->isValid());
    if (QByteArray(QTest::currentTestFunction()) == "coalescedReads")
        dispatcher->setReadCoalescingMs(coalescingMs);
    m_thread->setEventDispatcher(dispatcher);
    m_dispatcher = dispatcher;
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_pair) == 0);
}

void TestEpollDispatcher::cleanup()
{
    m_thread->quit();
    QVERIFY(m_thread->wait(5000));
    m_thread.reset();
    for (int &fd : m_pair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TestEpollDispatcher::timersAndPostedEvents()
{
    std::atomic<int> singleShots { 0 }, repeats { 0 }, zero { 0 }, posted { 0 };
    QElapsedTimer clock;
    std::atomic<qint64> singleShotAtMs { -1 };
    QTimer *repeating = nullptr;
    onThread([&] {
        clock.start();
        QTimer::singleShot(60, Qt::PreciseTimer, m_context, [&] {
            singleShotAtMs = clock.elapsed();
            ++singleShots;
        });
        repeating = new QTimer(m_context);
        repeating->setInterval(10);
        connect(repeating, &QTimer::timeout, m_context, [&] { ++repeats; });
        repeating->start();
        auto *zeroTimer = new QTimer(m_context);
        zeroTimer->setSingleShot(true);
        zeroTimer->setInterval(0);
        connect(zeroTimer, &QTimer::timeout, m_context, [&] { ++zero; });
        zeroTimer->start();
    });
    for (int i = 0; i < 50; ++i)
        QMetaObject::invokeMethod(m_context, [&] { ++posted; }, Qt::QueuedConnection);
    QTRY_COMPARE(posted.load(), 50);
    QTRY_COMPARE(singleShots.load(), 1);
    QVERIFY2(singleShotAtMs >= 60, qPrintable(QString::number(singleShotAtMs)));
    QTest::qWait(200);
    QCOMPARE(singleShots.load(), 1);
    QCOMPARE(zero.load(), 1);
    int remaining = -2;
    qint64 ranMs = 0;
    onThread([&] {
        remaining = repeating->remainingTime();
        repeating->stop();
        ranMs = clock.elapsed();
    });
    // Never more often than the interval; a loaded machine may miss some.
    const qint64 atMost = ranMs / 10 + 1;
    QVERIFY2(repeats <= atMost && repeats >= atMost / 4,
             qPrintable(QStringLiteral("%1 in %2 ms").arg(repeats.load()).arg(ranMs)));
    QVERIFY(remaining >= 0 && remaining <= 10);
    const int stopped = repeats;
    QTest::qWait(50);
    QCOMPARE(repeats.load(), stopped);
}

void TestEpollDispatcher::socketNotifiers()
{
    std::atomic<int> reads { 0 }, bytes { 0 }, hangUps { 0 };
    QSocketNotifier *notifier = nullptr;
    onThread([&] {
        notifier = new QSocketNotifier(m_pair[0], QSocketNotifier::Read, m_context);
        connect(notifier, &QSocketNotifier::activated, m_context, [&] {
            ++reads;
            char buffer[64];
            const ssize_t n = ::read(m_pair[0], buffer, sizeof buffer);
            if (n > 0)
                bytes += int(n);
            else if (n == 0) {
                ++hangUps;
                notifier->setEnabled(false);
            }
        });
    });
    QCOMPARE(::write(m_pair[1], "abc", 3), ssize_t(3));
    QTRY_COMPARE(bytes.load(), 3);
    // Disabled: data waits, and no call comes for it.
    onThread([&] { notifier->setEnabled(false); });
    const int before = reads;
    QCOMPARE(::write(m_pair[1], "defg", 4), ssize_t(4));
    QTest::qWait(100);
    QCOMPARE(reads.load(), before);
    onThread([&] { notifier->setEnabled(true); });
    QTRY_COMPARE(bytes.load(), 7);
    // The peer hangs up: one more call, which reads the end.
    ::close(m_pair[1]);
    m_pair[1] = -1;
    QTRY_COMPARE(hangUps.load(), 1);
    QTest::qWait(50);
    QCOMPARE(hangUps.load(), 1);
}

void TestEpollDispatcher::handlerDeletesNotifierOfSameSocket()
{
    // A writable socket: both notifiers are due in the same turn, and the
    // first to run deletes the other.
    std::atomic<int> calls { 0 };
    onThread([&] {
        auto *reader = new QSocketNotifier(m_pair[0], QSocketNotifier::Read, m_context);
        auto *writer = new QSocketNotifier(m_pair[0], QSocketNotifier::Write, m_context);
        QPointer<QSocketNotifier> readerGuard(reader), writerGuard(writer);
        const auto first = [&calls, readerGuard, writerGuard] {
            ++calls;
            delete readerGuard.data();
            delete writerGuard.data();
        };
        connect(reader, &QSocketNotifier::activated, m_context, first);
        connect(writer, &QSocketNotifier::activated, m_context, first);
    });
    QCOMPARE(::write(m_pair[1], "x", 1), ssize_t(1));
    QTRY_COMPARE(calls.load(), 1);
    QTest::qWait(50);
    QCOMPARE(calls.load(), 1);
    // The loop goes on.
    std::atomic<bool> alive { false };
    QMetaObject::invokeMethod(m_context, [&] { alive = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(alive.load());
}

void TestEpollDispatcher::nestedLoop()
{
    std::atomic<int> ticks { 0 };
    std::atomic<bool> returned { false };
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            QEventLoop loop;
            QTimer tick;
            connect(&tick, &QTimer::timeout, &loop, [&] {
                if (++ticks == 3)
                    loop.quit();
            });
            tick.start(5);
            loop.exec();
            returned = true;
        },
        Qt::QueuedConnection);
    QTRY_VERIFY(returned.load());
    QCOMPARE(ticks.load(), 3);
}

void TestEpollDispatcher::quitsWhileIdle()
{
    // Nothing to do and no timer: the thread sleeps until told to end.
    QTest::qWait(50);
    QElapsedTimer clock;
    clock.start();
    m_thread->quit();
    QVERIFY(m_thread->wait(2000));
    QVERIFY(clock.elapsed() < 1000);
}

// After a turn that read from a socket, the next arrival on a socket waits
// out the coalescing sleep; a pipe's arrival, a posted call and a timer end
// that sleep at once; an idle thread reads the first arrival at once.
void TestEpollDispatcher::coalescedReads()
{
    int pipe[2] = { -1, -1 };
    QVERIFY(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC) == 0);
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> socketAt { -1 }, pipeAt { -1 }, postedAt { -1 }, timerAt { -1 };
    std::atomic<int> socketReads { 0 };
    onThread([&] {
        auto *socket = new QSocketNotifier(m_pair[0], QSocketNotifier::Read, m_context);
        connect(socket, &QSocketNotifier::activated, m_context, [&] {
            char buffer[64];
            while (::read(m_pair[0], buffer, sizeof buffer) > 0) {
            }
            socketAt = clock.elapsed();
            ++socketReads;
        });
        auto *other = new QSocketNotifier(pipe[0], QSocketNotifier::Read, m_context);
        connect(other, &QSocketNotifier::activated, m_context, [&] {
            char buffer[64];
            while (::read(pipe[0], buffer, sizeof buffer) > 0) {
            }
            pipeAt = clock.elapsed();
        });
    });
    // QCOMPARE and the like return from a lambda: each step hands its
    // figure back through `latency`, and the test stops when one failed.
    const auto sendOnSocket = [&](qint64 &latency) {
        const int before = socketReads;
        const qint64 sentAt = clock.elapsed();
        QCOMPARE(::write(m_pair[1], "x", 1), ssize_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(socketReads > before, 5000);
        latency = socketAt - sentAt;
    };
    qint64 idleLatency = -1;
    sendOnSocket(idleLatency);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(idleLatency < coalescingMs / 2, qPrintable(QString::number(idleLatency)));
    // Right after a read: this one waits for the sleep to end.
    const qint64 readAt = socketAt;
    const qint64 sentAt = clock.elapsed();
    QCOMPARE(::write(m_pair[1], "y", 1), ssize_t(1));
    QTRY_VERIFY_WITH_TIMEOUT(socketReads == 2, 5000);
    QVERIFY2(socketAt - readAt >= coalescingMs * 9 / 10,
             qPrintable(QStringLiteral("%1 ms after the read, sent %2 ms after it")
                            .arg(socketAt - readAt)
                            .arg(sentAt - readAt)));

    // Each of these ends a sleep that has just begun.
    const auto measure = [&](std::atomic<qint64> &at, const std::function<void()> &start, qint64 &latency) {
        at = -1;
        qint64 unused = -1;
        sendOnSocket(unused); // the turn after it sleeps
        if (QTest::currentTestFailed())
            return;
        const qint64 startedAt = clock.elapsed();
        start();
        QTRY_VERIFY_WITH_TIMEOUT(at >= 0, 5000);
        latency = at - startedAt;
    };
    qint64 pipeLatency = -1, postedLatency = -1, timerLatency = -1;
    measure(pipeAt, [&] { QCOMPARE(::write(pipe[1], "z", 1), ssize_t(1)); }, pipeLatency);
    measure(
        postedAt,
        [&] { QMetaObject::invokeMethod(m_context, [&] { postedAt = clock.elapsed(); }, Qt::QueuedConnection); },
        postedLatency);
    measure(
        timerAt,
        [&] {
            QMetaObject::invokeMethod(
                m_context,
                [&] { QTimer::singleShot(20, Qt::PreciseTimer, m_context, [&] { timerAt = clock.elapsed(); }); },
                Qt::QueuedConnection);
        },
        timerLatency);
    if (QTest::currentTestFailed())
        return;
    for (const qint64 latency : { pipeLatency, postedLatency, timerLatency })
        QVERIFY2(latency >= 0 && latency < coalescingMs / 2, qPrintable(QString::number(latency)));
    onThread([&] { qDeleteAll(m_context->findChildren<QSocketNotifier *>()); });
    ::close(pipe[0]);
    ::close(pipe[1]);
}

QTEST_GUILESS_MAIN(TestEpollDispatcher)
#include "tst_epolldispatcher.moc"
