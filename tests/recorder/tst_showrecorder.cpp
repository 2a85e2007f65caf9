#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "comclient.h"
#include "eventlog.h"
#include "health.h"
#include "machine.h"
#include "recorderwriter.h"
#include "showhistory.h"
#include "showrecorder.h"
#include "system.h"

// The show recorder with virtual machines: rows per channel and tick, the
// events, the retention, a database that cannot be opened, and a recording
// process killed mid-show whose committed rows are read back.
class TstShowRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oneRowPerChannelPerTick();
    void retentionDropsOldRows();
    void retentionChangedWhileRecording_data();
    void retentionChangedWhileRecording();
    void unopenableDatabaseRefused();
    void historyThinsKeepingPeaks();
    void earlierLayoutKeptAndIndexed();
    void laterEndsOfEventsAreWritten();
    void survivesBeingKilled();
    void reportFromARunningRecorder();

private:
    // A read-only look at the database from its own connection.
    struct Reader
    {
        explicit Reader(const QString &path)
        {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            db.setDatabaseName(path);
            db.open();
        }
        ~Reader()
        {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        }
        QVariant one(const QString &sql)
        {
            QSqlQuery q(db);
            return q.exec(sql) && q.next() ? q.value(0) : QVariant();
        }
        QSqlDatabase db;
    };
    static int channelCount(const System &system);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<System> m_system;
};

void TstShowRecorder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200);
    m_system->actionAddVirtualMachine();
    m_system->actionAddVirtualMachine();
}

void TstShowRecorder::cleanup()
{
    m_system.reset();
    m_dir.reset();
}

int TstShowRecorder::channelCount(const System &system)
{
    int n = 0;
    for (const Machine *m : system.machineMap())
        n += m->inputList().size() + m->outputList().size();
    return n;
}

// 60 ticks (a second each in a show, shortened here): every tick has one row
// per channel of every session machine, and the events are there too.
void TstShowRecorder::oneRowPerChannelPerTick()
{
    const QString path = m_dir->filePath(QStringLiteral("show.sqlite"));
    RecorderTiming timing;
    timing.sampleIntervalMs = 20;
    timing.commitIntervalMs = 150;
    ShowRecorder recorder(m_system.get(), path, 30, timing);
    QVERIFY(recorder.start());
    m_system->eventLog()->add(
        QStringLiteral("alarm"), m_system->machineMap().first(), QStringLiteral("alarm 3 raised"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.samplesTaken() >= 60, 20000);
    recorder.stop();
    const qint64 ticks = recorder.samplesTaken();
    const int channels = channelCount(*m_system);
    QCOMPARE(channels, 2 * (4 + 8));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.samplesWritten(), ticks * channels, 10000);

    Reader r(path);
    QVERIFY(r.db.isOpen());
    QCOMPARE(r.one("SELECT COUNT(*) FROM samples").toLongLong(), ticks * channels);
    QCOMPARE(r.one("SELECT COUNT(DISTINCT time_ms) FROM samples").toLongLong(), ticks);
    // No tick with a missing or a doubled channel.
    QCOMPARE(r.one("SELECT COUNT(*) FROM (SELECT time_ms FROM samples GROUP BY time_ms HAVING COUNT(*) != "
                  + QString::number(channels) + ")")
                 .toInt(),
        0);
    QCOMPARE(r.one("SELECT COUNT(*) FROM (SELECT DISTINCT handle, channel FROM samples)").toInt(), channels);
    QCOMPARE(
        r.one("SELECT text FROM events WHERE kind = 'alarm'").toString(), QStringLiteral("alarm 3 raised"));
    QCOMPARE(r.one("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
}

void TstShowRecorder::retentionDropsOldRows()
{
    const QString path = m_dir->filePath(QStringLiteral("show.sqlite"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        RecorderWriter writer(path);
        QVERIFY(writer.open());
        RecorderSample old;
        old.timeMs = now - 40LL * 24 * 3600 * 1000;
        old.channel = 1;
        RecorderSample recent = old;
        recent.timeMs = now - 2LL * 24 * 3600 * 1000;
        RecorderEvent oldEvent;
        oldEvent.timeMs = old.timeMs;
        oldEvent.text = QStringLiteral("last month");
        writer.write({ old, recent }, { oldEvent });
    }
    ShowRecorder recorder(m_system.get(), path, 30);
    QVERIFY(recorder.start());
    recorder.stop(); // waits for the writer: the prune ran before the close
    Reader r(path);
    QCOMPARE(r.one("SELECT COUNT(*) FROM samples").toInt(), 1);
    QCOMPARE(r.one("SELECT COUNT(*) FROM events").toInt(), 0);
}

// A shorter retention set while recording (from the preferences) prunes at
// once, a longer one keeps what is there; the bounds hold.
void TstShowRecorder::retentionChangedWhileRecording_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("kept"); // of rows 0.5, 3, 10 and 100 days old
    QTest::addColumn<int>("retention"); // as it stands afterwards

    QTest::newRow("a week") << 7 << 2 << 7;
    QTest::newRow("two days") << 2 << 1 << 2;
    QTest::newRow("a year") << 365 << 4 << 365;
    QTest::newRow("beyond a year: a year") << 5000 << 4 << 365;
    QTest::newRow("zero: one day") << 0 << 1 << 1;
    QTest::newRow("negative: one day") << -3 << 1 << 1;
}

void TstShowRecorder::retentionChangedWhileRecording()
{
    QFETCH(int, days);
    QFETCH(int, kept);
    QFETCH(int, retention);
    const QString path = m_dir->filePath(QStringLiteral("show.sqlite"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = 24LL * 3600 * 1000;
    {
        RecorderWriter writer(path);
        QVERIFY(writer.open());
        QVector<RecorderSample> rows;
        for (double age : { 0.5, 3.0, 10.0, 100.0 }) {
            RecorderSample r;
            r.timeMs = now - qint64(age * day);
            r.channel = 1;
            rows.append(r);
        }
        writer.write(rows, {});
    }
    RecorderTiming timing;
    timing.sampleIntervalMs = 60000; // no rows of its own meanwhile
    ShowRecorder recorder(m_system.get(), path, ShowRecorder::maxRetentionDaysValue, timing);
    QSignalSpy changed(&recorder, &ShowRecorder::retentionDaysChanged);
    QVERIFY(recorder.start());
    recorder.actionSetRetentionDays(days);
    QCOMPARE(recorder.retentionDays(), retention);
    QCOMPARE(changed.count(), retention == ShowRecorder::maxRetentionDaysValue ? 0 : 1);
    recorder.waitForWriter();
    {
        Reader r(path);
        QCOMPARE(r.one("SELECT COUNT(*) FROM samples").toInt(), kept);
    }
    recorder.stop();
}

void TstShowRecorder::unopenableDatabaseRefused()
{
    ShowRecorder recorder(m_system.get(), m_dir->filePath(QStringLiteral("no/such/dir/show.sqlite")));
    QVERIFY(!recorder.start());
    QVERIFY(!recorder.isRunning());
}

// A recording process killed with SIGKILL: every commit it reported is in
// the database when it is opened again, whole ticks only, and intact.
// A long show read back for the history view: thinned to its bound, each
// point the loudest of its stretch (a one-second spike survives), in time
// order; another channel has no rows, and a missing file is not created.
void TstShowRecorder::historyThinsKeepingPeaks()
{
    const QString path = m_dir->filePath(QStringLiteral("show.sqlite"));
    const int seconds = 5 * ShowHistory::maxPoints + 7;
    {
        RecorderWriter writer(path);
        QVERIFY(writer.open());
        QVector<RecorderSample> rows;
        for (int s = 0; s < seconds; ++s) {
            for (int channel : { -1, 3 }) {
                RecorderSample r;
                r.timeMs = 1000000 + s * 1000LL;
                r.handle = 9;
                r.channel = channel;
                r.peakDb = s == 4321 ? 2.5 : -40.0;
                r.gainReductionDb = s == 777 ? 11.25 : 0.0;
                rows.append(r);
            }
        }
        writer.write(rows, {});
    }
    ShowHistory history;
    history.setDatabasePath(path);
    history.setHandle(9);
    history.setChannel(3);
    QVERIFY(history.actionLoad());
    QVERIFY(history.count() <= ShowHistory::maxPoints);
    QVERIFY(history.count() >= ShowHistory::maxPoints / 2);
    QCOMPARE(history.peakDb(), 2.5);
    QCOMPARE(history.maxGainReductionDb(), 11.25);
    QCOMPARE(history.startMs(), 1000000LL);
    QVERIFY(std::is_sorted(history.times().cbegin(), history.times().cend()));
    QCOMPARE(history.levels().size(), history.count());
    QVERIFY(history.error().isEmpty());

    history.setChannel(4);
    QVERIFY(history.actionLoad());
    QCOMPARE(history.count(), 0);

    const QString missing = m_dir->filePath(QStringLiteral("none.sqlite"));
    history.setDatabasePath(missing);
    QVERIFY(!history.actionLoad());
    QVERIFY(!history.error().isEmpty());
    QVERIFY(!QFile::exists(missing));
}

// A file recorded by the earlier layout (rows in time order, a time index)
// is written on as it is, and gains the index the history view reads by.
void TstShowRecorder::earlierLayoutKeptAndIndexed()
{
    const QString path = m_dir->filePath(QStringLiteral("old.sqlite"));
    {
        Reader r(path);
        QSqlQuery q(r.db);
        QVERIFY(q.exec("CREATE TABLE samples (time_ms INTEGER NOT NULL, handle INTEGER, channel INTEGER, "
                       "peak_cdb INTEGER, gain_reduction_cdb INTEGER, protection INTEGER)"));
        QVERIFY(q.exec("CREATE INDEX samples_time ON samples (time_ms)"));
        QVERIFY(q.exec("INSERT INTO samples VALUES (1000, 5, 2, -1200, 0, 0)"));
    }
    {
        RecorderWriter writer(path);
        QVERIFY(writer.open());
        RecorderSample r;
        r.timeMs = 2000;
        r.handle = 5;
        r.channel = 2;
        r.peakDb = -6.0;
        writer.write({ r }, {});
    }
    {
        Reader r(path);
        QCOMPARE(r.one("SELECT COUNT(*) FROM samples").toInt(), 2);
        QCOMPARE(r.one("SELECT COUNT(*) FROM sqlite_master WHERE name = 'samples_channel'").toInt(), 1);
        QVERIFY(
            !r.one("SELECT sql FROM sqlite_master WHERE name = 'samples'").toString().contains("WITHOUT"));
    }
    ShowHistory history;
    history.setDatabasePath(path);
    history.setHandle(5);
    history.setChannel(2);
    QVERIFY(history.actionLoad());
    QCOMPARE(history.count(), 2);
    QCOMPARE(history.peakDb(), -6.0);
}

// An alarm cleared after it was written gets its end and its text in the
// record too, as the log shows it; an entry updated before its batch went
// is written once, as it stands.
void TstShowRecorder::laterEndsOfEventsAreWritten()
{
    const QString path = m_dir->filePath(QStringLiteral("show.sqlite"));
    RecorderTiming timing;
    timing.sampleIntervalMs = 60000;
    timing.commitIntervalMs = 60000; // flushed by hand
    ShowRecorder recorder(m_system.get(), path, 30, timing);
    QVERIFY(recorder.start());
    Machine *machine = m_system->machineMap().first();
    emit machine->health()->alarmRaised(7);
    recorder.flush();
    recorder.waitForWriter();
    emit machine->health()->alarmCleared(7);
    for (double v : { -1.0, -2.0, -3.0 })
        emit machine->deviceEdited(QStringLiteral("in/1/gain"), 0.0, v);
    recorder.stop();
    Reader r(path);
    QCOMPARE(r.one("SELECT COUNT(*) FROM events").toInt(), 3); // raised, cleared, the front panel
    QVERIFY(r.one("SELECT end_time_ms FROM events WHERE text LIKE 'alarm 7 raised%'").toLongLong() > 0);
    QVERIFY2(r.one("SELECT text FROM events WHERE text LIKE 'alarm 7 raised%'")
                 .toString()
                 .startsWith(QLatin1String("alarm 7 raised, cleared after")),
        qPrintable(r.one("SELECT text FROM events WHERE text LIKE 'alarm 7 raised%'").toString()));
    QCOMPARE(r.one("SELECT text FROM events WHERE kind = 'front panel'").toString(),
        QStringLiteral("in/1/gain 0 -> -3"));
}

void TstShowRecorder::survivesBeingKilled()
{
    const QString path = m_dir->filePath(QStringLiteral("show.sqlite"));
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(RECORDER_HELPER), { path });
    QVERIFY(helper.waitForStarted());
    qint64 committed = 0;
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += helper.readAllStandardOutput();
            const QList<QByteArray> lines = out.trimmed().split('\n');
            if (lines.last().startsWith("committed "))
                committed = lines.last().mid(10).toLongLong();
            return lines.size() >= 5;
        },
        30000));
    helper.kill();
    QVERIFY(helper.waitForFinished());
    QVERIFY(committed > 0);

    Reader r(path);
    QVERIFY(r.db.isOpen());
    QCOMPARE(r.one("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    const qint64 rows = r.one("SELECT COUNT(*) FROM samples").toLongLong();
    QVERIFY2(rows >= committed, qPrintable(QStringLiteral("%1 rows, %2 committed").arg(rows).arg(committed)));
    QCOMPARE(
        r.one("SELECT COUNT(*) FROM (SELECT time_ms FROM samples GROUP BY time_ms HAVING COUNT(*) != 24)")
            .toInt(),
        0);
}

// The report asked for mid-show holds what was sampled until then.
void TstShowRecorder::reportFromARunningRecorder()
{
    RecorderTiming timing;
    timing.sampleIntervalMs = 20;
    timing.commitIntervalMs = 60000; // nothing committed on its own: the export does it
    ShowRecorder recorder(m_system.get(), m_dir->filePath(QStringLiteral("show.sqlite")), 30, timing);
    QVERIFY(recorder.start());
    Machine *first = m_system->machineMap().first();
    m_system->eventLog()->add(QStringLiteral("alarm"), first, QStringLiteral("alarm 6 raised"));
    QTRY_VERIFY(recorder.samplesTaken() >= 5);
    const QString path = m_dir->filePath(QStringLiteral("report.html"));
    QVERIFY(recorder.actionExportReport(QUrl::fromLocalFile(path).toString()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains(QStringLiteral("alarm 6 raised")));
    // Virtual machines' meters rest at their floor: a peak is there for every output.
    QVERIFY2(html.contains(QStringLiteral("<tr><td>8</td><td>-")), qPrintable(html.left(2000)));
    QVERIFY(!html.contains(QStringLiteral("<tr><td>8</td><td>–</td>")));
    QVERIFY(!recorder.actionExportReport(m_dir->filePath(QStringLiteral("no/dir/report.html"))));
}

QTEST_GUILESS_MAIN(TstShowRecorder)
#include "tst_showrecorder.moc"
