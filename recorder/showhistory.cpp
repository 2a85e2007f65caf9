/*
 * Reads one channel's rows from the recorder's database and thins them for drawing. Changing the
 * path, handle or channel only announces the new selection; the points stay those of the last
 * successful load until actionLoad() runs. Success and failure both end in loaded(), so a listener
 * has to look at the error text or the return value to tell them apart.
 */
#include "showhistory.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <limits>

namespace {

// Gives each reader a connection name of its own in Qt's shared registry.
std::atomic<int> readerCount { 0 };

// 0 stands for no time and gives an empty text; other times are shown in local time.
QString clockText(qint64 ms)
{
    return ms ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")) : QString();
}

} // namespace

ShowHistory::ShowHistory(QObject *parent)
    : QObject(parent)
    , m_connection(QStringLiteral("history-%1").arg(readerCount++))
{
}

ShowHistory::~ShowHistory()
{
    // The connection exists only if a load got as far as adding it.
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

void ShowHistory::setDatabasePath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit selectionChanged();
}

void ShowHistory::setHandle(int handle)
{
    if (handle == m_handle)
        return;
    m_handle = handle;
    emit selectionChanged();
}

void ShowHistory::setChannel(int channel)
{
    if (channel == m_channel)
        return;
    m_channel = channel;
    emit selectionChanged();
}

QString ShowHistory::startText() const
{
    return clockText(startMs());
}

QString ShowHistory::endText() const
{
    return clockText(endMs());
}

bool ShowHistory::actionLoad()
{
    // Leaves the old points in place, yet emits loaded(), because that is the signal the error
    // property notifies with.
    const auto fail = [this](const QString &why) {
        qWarning().noquote() << "history: cannot read" << m_path << ":" << why;
        m_error = why;
        emit loaded();
        return false;
    };
    // Opening a missing file would create an empty database.
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return fail(QStringLiteral("no show has been recorded"));
    {
        QSqlDatabase db = QSqlDatabase::contains(m_connection)
            ? QSqlDatabase::database(m_connection, false)
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        // The connection is kept between loads; a new path takes effect only after the old file is
        // closed.
        if (db.databaseName() != m_path) {
            db.close();
            db.setDatabaseName(m_path);
        }
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.isOpen() && !db.open())
            return fail(db.lastError().text());
        QSqlQuery q(db);
        // The rows are read once from first to last, so the query need not cache them.
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT time_ms, peak_cdb, gain_reduction_cdb FROM samples "
                                 "WHERE handle = ? AND channel = ? ORDER BY time_ms"));
        q.addBindValue(m_handle);
        q.addBindValue(m_channel);
        if (!q.exec())
            return fail(q.lastError().text());
        QVector<qint64> times;
        QVector<double> levels, reductions;
        while (q.next()) {
            times.append(q.value(0).toLongLong());
            levels.append(q.value(1).toInt() / 100.0);
            // The sign is dropped, so a larger number means more reduction and qMax() below finds
            // the strongest.
            reductions.append(std::abs(q.value(2).toInt()) / 100.0);
        }
        m_times.clear();
        m_levels.clear();
        m_gainReductions.clear();
        // Levels are mostly negative, so a start of 0 would win over them; minus infinity loses to
        // the first level. Without rows the peak is 0.
        m_peakDb = levels.isEmpty() ? 0.0 : -std::numeric_limits<double>::infinity();
        m_maxGainReductionDb = 0.0;
        // Into at most maxPoints stretches of equal length, each its loudest.
        const int n = times.size();
        // Rounded up so that the limit holds: 4500 rows give 6499 / 2000 = 3 rows a stretch and
        // 1500 points, while 2000 rows or fewer stay one to a point.
        const int per = (n + maxPoints - 1) / maxPoints;
        for (int i = 0; i < n; i += qMax(per, 1)) {
            const int end = qMin(n, i + qMax(per, 1));
            double level = levels.at(i), reduction = reductions.at(i);
            for (int k = i + 1; k < end; ++k) {
                level = qMax(level, levels.at(k));
                reduction = qMax(reduction, reductions.at(k));
            }
            // A point takes the time of its stretch's first row, while its level and reduction may
            // come from different rows. With 4500 rows the last point, and so endMs(), has the
            // time of row 4497, counted from 0.
            m_times.append(times.at(i));
            m_levels.append(level);
            m_gainReductions.append(reduction);
            m_peakDb = qMax(m_peakDb, level);
            m_maxGainReductionDb = qMax(m_maxGainReductionDb, reduction);
        }
    }
    m_error.clear();
    emit loaded();
    return true;
}
