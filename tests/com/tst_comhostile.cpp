// The dispatcher and its connections against broken, hostile and flooding
// peers, and against a slow link: host 1 runs the dispatcher (in this
// process, moved into host 1's namespace), host 2 simulates a real processor
// and host 3 a hostile amplifier whose fault modes spoof another device's
// handle, stream garbage or flood the connection.
#include <QtTest>

#include <QProcess>

#include <atomic>
#include <memory>
#include <mutex>

#include "comdispatch.h"
#include "labrig.h"
#include "netlab.h"

namespace {

constexpr quint16 processor = 0x0042; // Pelion on host 2
constexpr quint16 hostile = 0x0666; // ArcoS on host 3

// Every line logged by anything in this process (the connections' threads
// included), counted, and those that match a pattern kept.
std::atomic<int> linesLogged { 0 };
std::mutex keptMutex;
QStringList keptLines;
QString keepPattern;
QtMessageHandler previousHandler = nullptr;

void countLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    ++linesLogged;
    {
        const std::lock_guard<std::mutex> lock(keptMutex);
        if (!keepPattern.isEmpty() && text.contains(keepPattern))
            keptLines.append(text);
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

// The resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

class TestComHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void spoofedReportsAreDropped();
    void garbageIsDroppedWithFewLogLines();
    void floodKeepsMemoryBounded();
    void muteOvertakesWriteBurst();
    void writeRacesLookupAnswers_data();
    void writeRacesLookupAnswers();

private:
    void control(QProcess *sim, const QByteArray &lines);
    // The simulator's stored value of a slot, as it prints it.
    QString deviceValue(QProcess *sim, const QByteArray &handle, const QByteArray &path);
    QList<ComMessage> of(quint16 handle, int type = -1, const QString &name = QString()) const
    {
        return LabRig::messagesOf(m_messages, handle, type, name);
    }
    int countOf(quint16 handle, int type, const QString &name = QString()) const
    {
        return of(handle, type, name).size();
    }
    bool waitConnected(quint16 handle, int times = 1, int timeoutMs = 15000);
    void keepLines(const QString &pattern);

    LabRig m_rig;
    QProcess *m_real = nullptr;
    QProcess *m_hostile = nullptr;
    std::unique_ptr<ComDispatch> m_dispatch;
    QList<ComMessage> m_messages;
};

void TestComHostile::initTestCase()
{
    NetLab::quietWriteLog();
    previousHandler = qInstallMessageHandler(countLines);
    LabRig::Options options;
    options.readyText = "tcp listening";
    QVERIFY2(m_rig.start({ { 0x0042, "Pelion", "Real", 2 }, { 0x0666, "ArcoS", "Stranger", 3 } }, options),
        qPrintable(m_rig.error()));
    m_real = m_rig.simulator(0x0042);
    m_hostile = m_rig.simulator(0x0666);
}

void TestComHostile::cleanupTestCase()
{
    m_dispatch.reset();
    if (m_rig.isStarted())
        QVERIFY(m_rig.simulatorsRunning());
    m_rig.finish();
    qInstallMessageHandler(previousHandler);
}

void TestComHostile::init()
{
    m_messages.clear();
    keepLines(QString());
    m_dispatch = LabRig::recordingDispatch(&m_messages);
    m_dispatch->startNetwork();
    QVERIFY(waitConnected(processor));
    QVERIFY(waitConnected(hostile));
}

void TestComHostile::cleanup()
{
    m_dispatch.reset();
    for (QProcess *sim : { m_real, m_hostile })
        control(sim, "lag 0\ngarbage 0\nflood 0\n");
}

void TestComHostile::control(QProcess *sim, const QByteArray &lines)
{
    QVERIFY(m_rig.command(sim, QString::fromUtf8(lines)));
}

QString TestComHostile::deviceValue(QProcess *sim, const QByteArray &handle, const QByteArray &path)
{
    const QByteArray prefix = "devsim: get " + handle + ' ' + path + " = ";
    const int before = m_rig.lab().output(sim).count(prefix);
    sim->write("get " + handle + ' ' + path + '\n');
    if (!QTest::qWaitFor([&] { return m_rig.lab().output(sim).count(prefix) > before; }, 10000))
        return QString();
    const QByteArray out = m_rig.lab().output(sim);
    const int at = out.lastIndexOf(prefix) + prefix.size();
    return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at))
        .section(QStringLiteral(" hex "), 0, 0)
        .trimmed();
}

bool TestComHostile::waitConnected(quint16 handle, int times, int timeoutMs)
{
    return QTest::qWaitFor([&] { return countOf(handle, ComMessage::Connected) >= times; }, timeoutMs);
}

void TestComHostile::keepLines(const QString &pattern)
{
    const std::lock_guard<std::mutex> lock(keptMutex);
    keepPattern = pattern;
    keptLines.clear();
}

// A peer connected as one device reports values under another device's
// handle (a gain, a mute, a group record): none of it reaches the model, the
// drops cost one log line, and the peer's own reports still arrive.
void TestComHostile::spoofedReportsAreDropped()
{
    keepLines(QStringLiteral("dropped on the connection of"));
    const QStringList paths { "out/1/gain", "in/1/mute", "overlays" };
    control(m_hostile, "set 0x0666 out/1/gain -20\nset 0x0666 in/1/mute true\ngroup 0x0666 1 10 10 1 2\n");
    const int before = m_messages.size();
    QByteArray spoofs;
    for (int round = 0; round < 5; ++round) {
        for (const QString &path : paths)
            spoofs += "spoof 0x0666 0x0042 " + path.toUtf8() + '\n';
    }
    control(m_hostile, spoofs);
    // Behind them on the same connection: the peer's own word.
    m_dispatch->dispatch(ComMessage(hostile, ComMessage::Read, "out/1/gain"));
    QTRY_COMPARE_WITH_TIMEOUT(countOf(hostile, 0, "out/1/gain"), 1, 10000);
    QCOMPARE(of(hostile, 0, "out/1/gain").first().value.toDouble(), -20.0);
    for (const ComMessage &m : m_messages.mid(before)) {
        QVERIFY2(m.handle != processor || !paths.contains(m.name),
            qPrintable(QStringLiteral("%1 reached the model as 0x0042's").arg(m.name)));
    }
    const std::lock_guard<std::mutex> lock(keptMutex);
    QCOMPARE(keptLines.size(), 1);
    QVERIFY2(keptLines.first().contains("handle 66 dropped on the connection of 1638"),
        qPrintable(keptLines.first()));
    QCOMPARE(countOf(hostile, ComMessage::Disconnected), 0);
}

// A peer streaming random bytes as fast as the link takes them is dropped
// well within the silence limit, reconnected like a dead peer, and adds few
// lines to the log; the real device is served all along.
void TestComHostile::garbageIsDroppedWithFewLogLines()
{
    const int streamMs = 5000;
    const int linesBefore = linesLogged.load();
    QElapsedTimer clock;
    clock.start();
    qint64 droppedMs = -1;
    connect(m_dispatch.get(), &ComDispatch::message, this, [&](const ComMessage &m) {
        if (m.handle == hostile && m.type == ComMessage::Disconnected && droppedMs < 0)
            droppedMs = clock.elapsed();
    });
    control(m_hostile, "garbage " + QByteArray::number(streamMs) + '\n');
    QTRY_VERIFY_WITH_TIMEOUT(droppedMs >= 0, 10000);
    QVERIFY2(droppedMs < ComConstants::deadPeerTimeoutMs, qPrintable(QString::number(droppedMs)));
    // The real device answers meanwhile.
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Read, "name"));
    QTRY_COMPARE_WITH_TIMEOUT(of(processor, 0, "name").value(0).value, QVariant("Real"), 10000);
    QTest::qWait(streamMs - int(clock.elapsed()) + 200); // to the end of the stream
    const double seconds = clock.elapsed() / 1000.0;
    const int lines = linesLogged.load() - linesBefore;
    QVERIFY2(lines < 100 * seconds, qPrintable(QStringLiteral("%1 lines in %2 s").arg(lines).arg(seconds)));
    QCOMPARE(countOf(processor, ComMessage::Disconnected), 0);

    // Its next connection, made after the stream began, is a device again.
    const auto connectedNow = [this] {
        return countOf(hostile, ComMessage::Connected) > countOf(hostile, ComMessage::Disconnected);
    };
    QTRY_VERIFY_WITH_TIMEOUT(connectedNow(), 15000);
    m_dispatch->dispatch(ComMessage(hostile, ComMessage::Read, "name"));
    QTRY_COMPARE_WITH_TIMEOUT(of(hostile, 0, "name").value(0).value, QVariant("Stranger"), 10000);
}

// Meter reports at line rate: the memory of this side stays bounded (older
// meter values are dropped for newer ones while the model is behind) and a
// setting changed on the device meanwhile still reaches the model.
void TestComHostile::floodKeepsMemoryBounded()
{
    // Only what this test needs is kept: a list of every meter would be the
    // growth measured.
    disconnect(m_dispatch.get(), &ComDispatch::message, this, nullptr);
    qint64 meters = 0;
    QList<double> gains;
    connect(m_dispatch.get(), &ComDispatch::message, this, [&](const ComMessage &m) {
        if (m.handle != processor)
            return;
        if (m.name.endsWith(QLatin1String("meter")))
            ++meters;
        else if (m.name == QLatin1String("out/1/gain"))
            gains.append(m.value.toDouble());
    });
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Subscribe, "out/1/meter"));
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Subscribe, "out/1/gain"));
    QTRY_VERIFY_WITH_TIMEOUT(meters > 0 && !gains.isEmpty(), 10000);

    const qint64 baseline = residentBytes();
    QVERIFY(baseline > 0);
    qint64 peak = baseline;
    QTimer sample;
    connect(&sample, &QTimer::timeout, this, [&] { peak = qMax(peak, residentBytes()); });
    sample.start(50);
    const int floodMs = 8000;
    const qint64 metersBefore = meters;
    control(m_real, "flood " + QByteArray::number(floodMs) + '\n');
    QTest::qWait(floodMs / 2);
    control(m_real, "set 0x0042 out/1/gain -7.5\n");
    QTRY_VERIFY_WITH_TIMEOUT(gains.contains(-7.5), 10000);
    QTest::qWait(floodMs / 2);
    sample.stop();
    const qint64 grewMb = (peak - baseline) / (1024 * 1024);
    qInfo() << "flood:" << (meters - metersBefore) << "meter reports taken, memory grew by" << grewMb << "MB";
    // Merged while the model is behind, the meters still flow.
    QVERIFY2(meters - metersBefore > 1000, qPrintable(QString::number(meters - metersBefore)));
    QVERIFY2(grewMb < 300, qPrintable(QStringLiteral("grew by %1 MB").arg(grewMb)));
    QCOMPARE(countOf(processor, ComMessage::Disconnected), 0);
}

// 3000 writes of one gain within 3 s (an OSC burst or a fader dragged):
// a mute made right after reaches the device within 100 ms, and the gain
// the device ends with is the last one written.
void TestComHostile::muteOvertakesWriteBurst()
{
    // The device reports the mute once it has it: subscribed.
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Subscribe, "out/2/mute"));
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Write, "out/2/mute", false));
    QTRY_VERIFY_WITH_TIMEOUT(countOf(processor, 0, "out/2/mute") >= 2, 10000);

    const int writes = 3000;
    QElapsedTimer clock;
    clock.start();
    int written = 0;
    QTimer burst;
    burst.setTimerType(Qt::PreciseTimer);
    connect(&burst, &QTimer::timeout, this, [&] {
        // On schedule, one per millisecond on average, whatever the timer did.
        const int due = qMin(writes, int(clock.elapsed()) + 1);
        for (; written < due; ++written) {
            const double gain = written == writes - 1 ? -10.0 : -40.0 + (written % 400) * 0.1;
            m_dispatch->dispatch(ComMessage(processor, ComMessage::Write, "out/1/gain", gain));
        }
        if (written == writes)
            burst.stop();
    });
    burst.start(1);
    QTRY_COMPARE_WITH_TIMEOUT(written, writes, 20000);
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));

    const int mutesBefore = countOf(processor, 0, "out/2/mute");
    QElapsedTimer muteClock;
    muteClock.start();
    qint64 reportedMs = -1;
    connect(m_dispatch.get(), &ComDispatch::message, this, [&](const ComMessage &m) {
        // The echo as it leaves, then the device's report of it.
        if (m.handle == processor && m.name == QLatin1String("out/2/mute") && reportedMs < 0
            && countOf(processor, 0, "out/2/mute") >= mutesBefore + 2)
            reportedMs = muteClock.elapsed();
    });
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Write, "out/2/mute", true));
    QTRY_VERIFY_WITH_TIMEOUT(reportedMs >= 0, 10000);
    qInfo() << "mute reported by the device" << reportedMs << "ms after it was made, behind" << writes
            << "writes";
    QVERIFY2(reportedMs < 100, qPrintable(QString::number(reportedMs)));
    QCOMPARE(of(processor, 0, "out/2/mute").last().value, QVariant(true));

    QTRY_COMPARE_WITH_TIMEOUT(m_dispatch->queuedMessages(), 0, 10000);
    QCOMPARE(deviceValue(m_real, "0x0042", "out/1/gain"), QStringLiteral("-10"));
    QCOMPARE(of(processor, 0, "out/1/gain").last().value.toDouble(), -10.0);
    QCOMPARE(deviceValue(m_real, "0x0042", "out/2/mute"), QStringLiteral("true"));
}

// The subscriptions of a slot are replaced (cancel, subscribe, read) and
// the slot is written while their answers, with the value from before, are
// still on their way over a slow link: the model and the device agree at
// the end, and the old value never comes back after the write's echo.
void TestComHostile::writeRacesLookupAnswers_data()
{
    QTest::addColumn<int>("lagMs");
    QTest::addColumn<int>("writeAfterMs"); // from the lookups to the first write
    QTest::newRow("no lag") << 0 << 0;
    QTest::newRow("lag 40 ms, written at once") << 40 << 0;
    QTest::newRow("lag 200 ms, written after 100 ms") << 200 << 100;
    QTest::newRow("lag 900 ms, written after 600 ms") << 900 << 600;
    QTest::newRow("lag 1800 ms, written after 1200 ms") << 1800 << 1200;
}

void TestComHostile::writeRacesLookupAnswers()
{
    QFETCH(int, lagMs);
    QFETCH(int, writeAfterMs);
    const QString gain = QStringLiteral("out/3/gain");
    control(m_real, "set 0x0042 out/3/gain 0\nlag " + QByteArray::number(lagMs) + '\n');
    const int before = countOf(processor, 0, gain);

    m_dispatch->dispatch(ComMessage(processor, ComMessage::CancelSubscriptions));
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Subscribe, gain));
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Read, gain));
    QTest::qWait(writeAfterMs);
    // A short drag: five values 30 ms apart.
    const QList<double> dragged { -1, -2, -3, -4, -5 };
    for (double value : dragged) {
        m_dispatch->dispatch(ComMessage(processor, ComMessage::Write, gain, value));
        QTest::qWait(30);
    }
    // Answered after everything sent before it.
    m_dispatch->dispatch(ComMessage(processor, ComMessage::Read, "device_handle"));
    const int markers = countOf(processor, 0, "device_handle");
    QTRY_VERIFY_WITH_TIMEOUT(countOf(processor, 0, "device_handle") > markers, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dispatch->queuedMessages(), 0, 10000);
    // A read-back sent after the marker: its answer too.
    QTest::qWait(lagMs + 200);

    QCOMPARE(deviceValue(m_real, "0x0042", gain.toUtf8()), QStringLiteral("-5"));
    const QList<ComMessage> reports = of(processor, 0, gain).mid(before);
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last().value.toDouble(), -5.0);
    // After the first echo, the value from before the writes never shows again.
    bool written = false;
    for (const ComMessage &m : reports) {
        written = written || m.value.toDouble() == -1.0;
        QVERIFY2(!written || m.value.toDouble() != 0.0, "the answer from before the write overwrote it");
    }
}

QTEST_GUILESS_MAIN(TestComHostile)
#include "tst_comhostile.moc"
