/*
 * Stores batches of samples and events in a SQLite file and deletes old rows. open() creates the
 * connection and brings the tables up to the layout the statements need; until it succeeds, and
 * again after close(), write() and prune() return without doing anything. A batch is written
 * inside one transaction, and its outcome goes out as written() or failed(). Later calls fetch the
 * connection by its name, so open(), write(), prune() and close() must run on the same thread, as
 * Qt ties a connection to the thread that created it.
 */
#include "recorderwriter.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {

// Qt keeps connections in one registry by name, so the number keeps two writers from taking each
// other's connection; atomic, since writers may be constructed on different threads.
std::atomic<int> connectionCount { 0 };

// Logs a failing statement and returns false, which lets open() chain its statements with && and
// stop at the first failure.
bool exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning().noquote() << "recorder:" << sql << "failed:" << q.lastError().text();
    return false;
}

} // namespace

RecorderWriter::RecorderWriter(const QString &path)
    : m_path(path)
    , m_connection(QStringLiteral("recorder-%1").arg(connectionCount++))
{
}

RecorderWriter::~RecorderWriter()
{
    close();
}

void RecorderWriter::registerMetaTypes()
{
    // Queued signals and slots can carry these vectors only once their types are registered.
    qRegisterMetaType<QVector<RecorderSample>>();
    qRegisterMetaType<QVector<RecorderEvent>>();
}

bool RecorderWriter::open()
{
    if (m_open)
        return true;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        emit failed(QStringLiteral("the SQLite driver of Qt SQL is missing"));
        return false;
    }
    // Added here and not in the constructor, which may run on another thread than the one that
    // will use the connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        const QString why = db.lastError().text();
        qWarning().noquote() << "recorder: cannot open" << m_path << ":" << why;
        emit failed(why);
        return false;
    }
    // WAL: readers (the report) never block the writer, and a kill loses at
    // most the batch being written. The samples are kept in the order the
    // history view reads them, by channel and time, with no index beside
    // (a row costs about half what a table and two indexes cost); pruning
    // scans them, once an hour, on this thread.
    bool ok = exec(db, QStringLiteral("PRAGMA journal_mode=WAL"))
        && exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"))
        && exec(db,
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS samples (time_ms INTEGER NOT NULL, handle INTEGER NOT NULL, "
                "channel INTEGER NOT NULL, peak_cdb INTEGER, gain_reduction_cdb INTEGER, "
                "protection INTEGER, PRIMARY KEY (handle, channel, time_ms)) WITHOUT ROWID"))
        && exec(db,
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS events (time_ms INTEGER NOT NULL, end_time_ms INTEGER, "
                "handle INTEGER, machine TEXT, kind TEXT, text TEXT, origin TEXT, log_id INTEGER)"))
        && exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS events_time ON events (time_ms)"));
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the layout in use has to be
    // read from the schema.
    if (ok) {
        // A file of the earlier layout (rows in time order) keeps it, and
        // gets the index by channel the history view needs.
        QSqlQuery layout(db);
        if (layout.exec(
                QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'samples'"))
            && layout.next() && !layout.value(0).toString().contains(QLatin1String("WITHOUT ROWID")))
            ok = exec(db,
                QStringLiteral(
                    "CREATE INDEX IF NOT EXISTS samples_channel ON samples (handle, channel, time_ms)"));
    }
    if (ok) {
        // An event's later end and text find its row by the log's id (with
        // its time: ids start again with each run); earlier files gain it.
        QSqlQuery columns(db);
        bool hasLogId = false;
        // Column 1 of each table_info row is the column's name.
        if (columns.exec(QStringLiteral("PRAGMA table_info(events)"))) {
            while (columns.next())
                hasLogId = hasLogId || columns.value(1).toString() == QLatin1String("log_id");
        }
        if (!hasLogId)
            ok = exec(db, QStringLiteral("ALTER TABLE events ADD COLUMN log_id INTEGER"));
    }
    if (!ok) {
        emit failed(QStringLiteral("cannot prepare the database"));
        db.close();
        return false;
    }
    m_open = true;
    return true;
}

// A sample or a new event that cannot be inserted rolls the whole batch back and ends in failed().
// An update that cannot be executed is only logged, and the rest of the batch goes on.
void RecorderWriter::write(const QVector<RecorderSample> &samples, const QVector<RecorderEvent> &events)
{
    if (!m_open)
        return;
    // The false fetches the connection without trying to open it.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        emit failed(db.lastError().text());
        return;
    }
    QSqlQuery s(db);
    // A second sample of a channel in the same millisecond replaces the first.
    s.prepare(QStringLiteral("INSERT OR REPLACE INTO samples VALUES (?, ?, ?, ?, ?, ?)"));
    for (const RecorderSample &r : samples) {
        s.addBindValue(r.timeMs);
        s.addBindValue(r.handle);
        s.addBindValue(r.channel);
        // Levels are stored as whole hundredths of a dB: -12.34 becomes -1234. ShowHistory divides
        // by 100 again, so both sides must keep this scale.
        s.addBindValue(qRound(r.peakDb * 100));
        s.addBindValue(qRound(r.gainReductionDb * 100));
        s.addBindValue(r.protection);
        if (!s.exec()) {
            qWarning().noquote() << "recorder: a sample was not written:" << s.lastError().text();
            db.rollback();
            emit failed(s.lastError().text());
            return;
        }
    }
    QSqlQuery e(db);
    e.prepare(QStringLiteral("INSERT INTO events (time_ms, end_time_ms, handle, machine, kind, text, origin, "
                             "log_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE events SET end_time_ms = ?, text = ? WHERE log_id = ? AND time_ms = ?"));
    // Events are handled in list order, so an update that follows its own entry in the same batch
    // finds the row already inserted.
    for (const RecorderEvent &r : events) {
        if (r.update) {
            // An end time of 0 means the event still lasts and is stored as NULL.
            u.addBindValue(r.endTimeMs ? QVariant(r.endTimeMs) : QVariant());
            u.addBindValue(r.text);
            u.addBindValue(r.logId);
            u.addBindValue(r.timeMs);
            // An update whose id and time match no row is not an error; it just changes nothing.
            if (!u.exec())
                qWarning().noquote() << "recorder: an event was not updated:" << u.lastError().text();
            continue;
        }
        e.addBindValue(r.timeMs);
        e.addBindValue(r.endTimeMs ? QVariant(r.endTimeMs) : QVariant());
        e.addBindValue(r.handle);
        e.addBindValue(r.machine);
        e.addBindValue(r.kind);
        e.addBindValue(r.text);
        e.addBindValue(r.origin);
        e.addBindValue(r.logId);
        if (!e.exec()) {
            qWarning().noquote() << "recorder: an event was not written:" << e.lastError().text();
            db.rollback();
            emit failed(e.lastError().text());
            return;
        }
    }
    if (!db.commit()) {
        qWarning().noquote() << "recorder: the batch was not committed:" << db.lastError().text();
        db.rollback();
        emit failed(db.lastError().text());
        return;
    }
    // The event count includes the updates, not just the new rows.
    emit written(samples.size(), events.size());
}

// Rows exactly at the cutoff stay. Events are judged by their start time, whatever their end. The
// two deletions are independent: if one fails, it is logged and the other still runs.
void RecorderWriter::prune(qint64 cutoffMs)
{
    if (!m_open)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // A table name cannot be a bound value, so it is put into the text from this fixed list.
    for (const char *table : { "samples", "events" }) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE time_ms < ?").arg(QLatin1String(table)));
        q.addBindValue(cutoffMs);
        if (!q.exec())
            qWarning().noquote() << "recorder: pruning" << table << "failed:" << q.lastError().text();
    }
}

// May be called repeatedly, as the destructor does after an explicit close; open() can then add
// the connection again.
void RecorderWriter::close()
{
    if (!m_open)
        return;
    m_open = false;
    {
        // The inner block ends this handle's life before removeDatabase(), which would otherwise
        // find the connection still in use.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}
