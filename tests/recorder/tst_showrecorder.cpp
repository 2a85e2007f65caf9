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
#include "machine.h"
#include "recorderwriter.h"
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
    void unopenableDatabaseRefused();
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

void TstShowRecorder::unopenableDatabaseRefused()
{
    ShowRecorder recorder(m_system.get(), m_dir->filePath(QStringLiteral("no/such/dir/show.sqlite")));
    QVERIFY(!recorder.start());
    QVERIFY(!recorder.isRunning());
}

// A recording process killed with SIGKILL: every commit it reported is in
// the database when it is opened again, whole ticks only, and intact.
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
