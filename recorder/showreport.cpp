/*
 * Builds the report as one HTML string and turns it into the bytes of a file. html() first has the
 * database reduce the recorder's samples to one peak and one count per output, then walks the
 * machines, the log and the load check and appends to that string. pdf() lays the same HTML out on
 * A4 pages, so both formats carry the same content. The two write functions pass the finished
 * bytes to JsonFile::writeBytes() and log the reason when that fails.
 */
#include "showreport.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextDocument>

#include <atomic>

#include "eventlog.h"
#include "jsonfile.h"
#include "loadcheck.h"
#include "machine.h"
#include "system.h"
#include "systemcheck.h"

namespace {

// An output with no samples has no entry at all, which html() shows as a dash.
struct ChannelFigures
{
    // Overwritten from the query for every entry made, so this start value does not reach the
    // report.
    double peakDb = -1000.0;
    // A count, not a time: html() multiplies it by the sampling interval.
    int limitedSamples = 0;
};

// (handle, channel) -> figures, read from the database on a connection of its own.
QHash<QString, ChannelFigures> readFigures(const QString &path, double limitDb)
{
    QHash<QString, ChannelFigures> figures;
    // No path means no levels: the empty hash makes every output print dashes.
    if (path.isEmpty())
        return figures;
    // Connection names are shared by the whole process, and adding a name twice replaces the first
    // connection. Each call therefore takes a fresh number: "report-0", then "report-1".
    static std::atomic<int> count { 0 };
    const QString name = QStringLiteral("report-%1").arg(count++);
    {
        // The block ends the life of db and the query before removeDatabase() below, which must
        // not run while either still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only also means that a missing file is not created: open() fails and the report
        // goes on without levels.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            // Levels are stored in hundredths of a dB; dividing by 100.0 keeps the fraction, so
            // -1234 becomes -12.34. The comparison gives 0 or 1 per row, so its SUM counts the
            // rows that reach the limit, whatever the sign of the gain reduction.
            q.prepare(QStringLiteral(
                "SELECT handle, channel, MAX(peak_cdb) / 100.0, SUM(ABS(gain_reduction_cdb) >= ?) "
                "FROM samples GROUP BY handle, channel"));
            // The limit in the column's unit: 3.0 dB is bound as 300, so a stored -300 counts and
            // -299 does not.
            q.addBindValue(qRound(limitDb * 100));
            if (q.exec()) {
                while (q.next()) {
                    ChannelFigures f;
                    f.peakDb = q.value(2).toDouble();
                    f.limitedSamples = q.value(3).toInt();
                    // The key is handle and channel as text with one space between, such as "12
                    // 3"; html() must build it the same way to find the entry.
                    figures.insert(q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString(), f);
                }
            }
            db.close();
        } else {
            qWarning().noquote() << "report: the recorder's database cannot be read:" << path;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return figures;
}

// Takes plain text, not markup: the escaping keeps a name with < or & from breaking the table.
QString cell(const QString &text)
{
    return QStringLiteral("<td>") + text.toHtmlEscaped() + QStringLiteral("</td>");
}

} // namespace

namespace ShowReport {

// Writes a section per machine, then the entries tied to none, then the load check. Names and
// texts from the model are escaped by cell() or toHtmlEscaped() before they enter the string; a
// new field needs the same.
QString html(const System &system, const QString &databasePath, double sampleSeconds)
{
    const QHash<QString, ChannelFigures> figures = readFigures(databasePath, 3.0);
    const QList<EventLog::Entry> &entries = system.eventLog()->entries();
    const QList<LoadCheck::Row> &load = system.systemCheck()->results();

    QString out;
    out += QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Show report</title></head><body>");
    out += QStringLiteral("<h1>Show report</h1><p>%1, %2 machines, %3 events</p>")
               .arg(QDateTime::currentDateTime().toString(Qt::ISODate).toHtmlEscaped())
               .arg(system.machineMap().size())
               .arg(entries.size());
    for (const Machine *m : system.machineMap()) {
        // Both strings go in with one arg() call, so a machine name that itself contains "%2" is
        // not filled with the model name.
        out += QStringLiteral("<h2>%1 (%2)</h2>")
                   .arg(m->name().toHtmlEscaped(), m->modelName().toHtmlEscaped());
        out += QStringLiteral("<h3>Outputs</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
                              "<tr><th>Output</th><th>Peak</th><th>Time in limit</th></tr>");
        // Counts from 1 because n is both the printed number and the channel in the key.
        for (int n = 1; n <= m->outputList().size(); ++n) {
            const QString key = QStringLiteral("%1 %2").arg(m->handle()).arg(n);
            const auto it = figures.constFind(key);
            // Dashes keep "nothing recorded" apart from "never limited", which prints 0 s. With
            // samples, 90 limited ones at 0.5 s each give "45 s".
            out += QStringLiteral("<tr>") + cell(QString::number(n))
                + cell(it == figures.cend() ? QStringLiteral("–")
                                            : QStringLiteral("%1 dB").arg(it->peakDb, 0, 'f', 1))
                + cell(it == figures.cend()
                        ? QStringLiteral("–")
                        : QStringLiteral("%1 s").arg(it->limitedSamples * sampleSeconds, 0, 'f', 0))
                + QStringLiteral("</tr>");
        }
        out += QStringLiteral("</table>");
        QString alarms;
        QString events;
        for (const EventLog::Entry &e : entries) {
            if (e.handle != m->handle())
                continue;
            const QString row = QStringLiteral("<tr>") + cell(e.time.toString(Qt::ISODate))
                + cell(e.endTime.isValid() ? e.endTime.toString(Qt::ISODate) : QString()) + cell(e.kind)
                + cell(e.text) + cell(e.origin) + QStringLiteral("</tr>");
            // Alarms land in both tables: Events is the machine's full list, Alarms an extract of
            // it.
            events += row;
            if (e.kind == QLatin1String("alarm"))
                alarms += row;
        }
        // Opens the table but does not close it; the closing tag is added only where there are
        // rows, so an empty list prints "None" without a bare header.
        const QString head
            = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><th>Time</th>"
                             "<th>Until</th><th>Kind</th><th>Event</th><th>Origin</th></tr>");
        out += QStringLiteral("<h3>Alarms</h3>")
            + (alarms.isEmpty() ? QStringLiteral("<p>None</p>") : head + alarms + QStringLiteral("</table>"));
        out += QStringLiteral("<h3>Events</h3>")
            + (events.isEmpty() ? QStringLiteral("<p>None</p>") : head + events + QStringLiteral("</table>"));
    }
    QString general;
    for (const EventLog::Entry &e : entries) {
        if (e.handle < 0)
            general
                += QStringLiteral("<li>%1 %2</li>").arg(e.time.toString(Qt::ISODate), e.text.toHtmlEscaped());
    }
    if (!general.isEmpty())
        out += QStringLiteral("<h2>System</h2><ul>") + general + QStringLiteral("</ul>");
    out += QStringLiteral("<h2>Load check</h2>");
    // An invalid time stands for a check that has not run. A run without rows still prints its
    // summary and an empty table.
    if (!system.systemCheck()->ranAt().isValid()) {
        out += QStringLiteral("<p>Not run</p>");
    } else {
        out += QStringLiteral("<p>%1: %2</p>")
                   .arg(system.systemCheck()->ranAt().toString(Qt::ISODate),
                       system.systemCheck()->summary().toHtmlEscaped());
        out += QStringLiteral(
            "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><th>Machine</th><th>Output</th>"
            "<th>Loudspeaker</th><th>Nominal</th><th>Measured</th><th>Result</th></tr>");
        for (const LoadCheck::Row &r : load) {
            // Zero differs between the two resistances: a nominal 0 prints a dash, while a
            // measured 0 is a reading and prints "0.0 Ω"; only a negative measured value becomes a
            // dash.
            out += QStringLiteral("<tr>") + cell(r.machine) + cell(QString::number(r.output))
                + cell(r.loudspeaker.isEmpty() ? QStringLiteral("–")
                                               : r.loudspeaker + QLatin1Char(' ') + r.variant)
                + cell(r.nominalOhms > 0 ? QStringLiteral("%1 Ω").arg(r.nominalOhms, 0, 'f', 1)
                                         : QStringLiteral("–"))
                + cell(r.measuredOhms >= 0 ? QStringLiteral("%1 Ω").arg(r.measuredOhms, 0, 'f', 1)
                                           : QStringLiteral("–"))
                + cell(LoadCheck::resultText(r.result)) + QStringLiteral("</tr>");
        }
        out += QStringLiteral("</table>");
    }
    out += QStringLiteral("</body></html>\n");
    return out;
}

// Works in memory, so the file is not touched before the whole document exists.
QByteArray pdf(const QString &html)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Show report"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Must come before width() and height() are read below, as both are in dots at this
        // resolution.
        writer.setResolution(150);
        QTextDocument doc;
        doc.setHtml(html);
        // With a page size set, print() keeps the document's own page breaks; without one it would
        // paginate by itself and add margins and page numbers.
        doc.setPageSize(QSizeF(writer.width(), writer.height()));
        doc.print(&writer);
    }
    return bytes;
}

// Time in limit uses html()'s default of one sample per second, which matches the recorder's
// default interval of 1000 ms.
bool writeHtml(const QString &path, const System &system, const QString &databasePath)
{
    QString why;
    if (JsonFile::writeBytes(path, html(system, databasePath).toUtf8(), &why))
        return true;
    qWarning().noquote() << "The show report was not written to" << path << ":" << why;
    return false;
}

bool writePdf(const QString &path, const System &system, const QString &databasePath)
{
    QString why;
    if (JsonFile::writeBytes(path, pdf(html(system, databasePath)), &why))
        return true;
    qWarning().noquote() << "The show report was not written to" << path << ":" << why;
    return false;
}

} // namespace ShowReport
