/*
 * Checks the report built from a recorder database and a session's event log, by searching the
 * HTML text and the raw PDF bytes. Each test makes its own temporary folder and virtual session,
 * so the two share no state and can run in either order. Data goes in through RecorderWriter and
 * the event log, and comes out through ShowReport.
 */
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "comclient.h"
#include "eventlog.h"
#include "machine.h"
#include "recorderwriter.h"
#include "showreport.h"
#include "system.h"
#include "systemcheck.h"

// The post-show report from a session of virtual machines, a recorder
// database written beforehand and the event log: every event is in it, the
// peaks and the time in limit per output, the load check; HTML and PDF
// written and read back, and a failed write reported.
class TstShowReport : public QObject
{
    Q_OBJECT

private slots:
    void reportHoldsTheLogAndTheFigures();
    void pdfWrittenAndRefusedWhereItCannotBe();
};

void TstShowReport::reportHoldsTheLogAndTheFigures()
{
    QTemporaryDir dir;
    System system(nullptr, ComClientTiming(), 200);
    system.actionAddVirtualMachine();
    system.actionAddVirtualMachine();
    Machine *first = system.machineMap().first();
    const QString db = dir.filePath(QStringLiteral("show.sqlite"));
    {
        // The block ends the writer before the report reads the same file.
        RecorderWriter writer(db);
        QVERIFY(writer.open());
        QVector<RecorderSample> samples;
        for (int t = 0; t < 10; ++t) {
            RecorderSample s;
            s.timeMs = 1000 * t;
            s.handle = first->handle();
            s.channel = 2;
            // Only the sample at t = 4 is raised, so the output's peak must come out as -2.5 dB,
            // not -20; samples 0 to 5 carry the reduction, which at one second apart gives the 6 s
            // expected below.
            s.peakDb = t == 4 ? -2.5 : -20.0;
            s.gainReductionDb = t < 6 ? -4.0 : 0.0; // six seconds in limit
            samples.append(s);
        }
        writer.write(samples, {});
    }
    EventLog *log = system.eventLog();
    log->add(QStringLiteral("alarm"), first, QStringLiteral("alarm 4 raised"));
    log->add(QStringLiteral("clip"), first, QStringLiteral("output 2 clips <hard>"));
    log->add(QStringLiteral("session"), nullptr, QStringLiteral("session saved"), QStringLiteral("window"));
    system.systemCheck()->actionRun();

    const QString html = ShowReport::html(system, db);
    // Goes over the whole log, so any entries the session or the load check added by themselves
    // must be in the report too.
    for (const EventLog::Entry &e : log->entries())
        QVERIFY2(html.contains(e.text.toHtmlEscaped()), qPrintable(e.text));
    QVERIFY(html.contains(QStringLiteral("output 2 clips &lt;hard&gt;")));
    QVERIFY(html.contains(QStringLiteral("<td>2</td><td>-2.5 dB</td><td>6 s</td>")));
    QVERIFY(html.contains(QStringLiteral("<h2>Load check</h2><p>")));
    QVERIFY(html.contains(system.systemCheck()->summary()));
    QVERIFY(html.contains(QStringLiteral("<h3>Alarms</h3><table")));

    // Without a database the report still holds the log.
    const QString bare = ShowReport::html(system, dir.filePath(QStringLiteral("none.sqlite")));
    QVERIFY(bare.contains(QStringLiteral("alarm 4 raised")));
    // This figure comes from the samples alone, so it must vanish with the database.
    QVERIFY(!bare.contains(QStringLiteral("-2.5 dB")));

    const QString path = dir.filePath(QStringLiteral("report.html"));
    QVERIFY(ShowReport::writeHtml(path, system, db));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("output 2 clips &lt;hard&gt;")));
}

void TstShowReport::pdfWrittenAndRefusedWhereItCannotBe()
{
    QTemporaryDir dir;
    System system(nullptr, ComClientTiming(), 200);
    system.actionAddVirtualMachine();
    system.eventLog()->add(
        QStringLiteral("alarm"), system.machineMap().first(), QStringLiteral("alarm 9 raised"));
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(ShowReport::writePdf(path, system, QString()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.size() > 1000);
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    // The folder no/dir was not created, so the file cannot be opened for writing.
    QVERIFY(!ShowReport::writePdf(dir.filePath(QStringLiteral("no/dir/report.pdf")), system, QString()));
}

// The platform plugin is chosen while QGuiApplication is constructed, so the variable must be set
// before it. Without DISPLAY, a QT_QPA_PLATFORM value already set is overwritten.
int main(int argc, char **argv)
{
    // Fonts for the PDF, with or without a display.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TstShowReport test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_showreport.moc"
