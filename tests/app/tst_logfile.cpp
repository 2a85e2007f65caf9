#include "logfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLogFile : public QObject
{
    Q_OBJECT

private slots:
    void formatLine_data();
    void formatLine();
    void handlerWritesEveryLevelAndAppends();
    void warningsAndWorseAlsoReachTheTerminal();
    void versionFromLine_data();
    void versionFromLine();
    void removeOldLogFiles_data();
    void removeOldLogFiles();
    void removeOldLogFilesKeepsOpenLog();

private:
    static QByteArray readAll(const QString &path);
};

namespace {
// What reached the handler installed before the log file's (the terminal's).
QList<QPair<QtMsgType, QString>> s_terminal;
void terminalHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    s_terminal.append({ type, message });
}
} // namespace

QByteArray TestLogFile::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestLogFile::formatLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    QTest::newRow("debug") << int(QtDebugMsg) << "a b" << "[Debug] 07:05:09 a b";
    QTest::newRow("info") << int(QtInfoMsg) << "\"x\" 3" << "[Info] 07:05:09 \"x\" 3";
    QTest::newRow("warning") << int(QtWarningMsg) << "w" << "[Warning] 07:05:09 w";
    QTest::newRow("critical") << int(QtCriticalMsg) << "c" << "[Critical] 07:05:09 c";
    QTest::newRow("fatal") << int(QtFatalMsg) << "f" << "[Fatal] 07:05:09 f";
    QTest::newRow("multi-line keeps its breaks")
        << int(QtInfoMsg) << "first\nsecond\nthird" << "[Info] 07:05:09 first\nsecond\nthird";
    QTest::newRow("percent signs are not placeholders") << int(QtInfoMsg) << "%1 %2" << "[Info] 07:05:09 %1 %2";
}

void TestLogFile::formatLine()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(LogFile::formatLine(QtMsgType(type), QTime(7, 5, 9), message), expected);
}

void TestLogFile::handlerWritesEveryLevelAndAppends()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(LogFile::fileName(QDate::currentDate()));
    QVERIFY(path.endsWith(QStringLiteral("log-%1.txt").arg(QDate::currentDate().toString("yyyy-MM-dd"))));

    // Two starts on the same day share one file.
    for (int start = 0; start < 2; ++start) {
        QVERIFY(LogFile::install(dir.path()));
        LogFile::logSessionStart();
        qDebug() << QStringLiteral("text") << 42;
        qWarning() << "two\nlines";
        LogFile::logSessionEnd();
        LogFile::uninstall();
    }

    const QList<QByteArray> lines = readAll(path).split('\n');
    QCOMPARE(lines.size(), 2 * 5 + 1);
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression time(QStringLiteral("^\\[(Info|Debug|Warning)\\] \\d\\d:\\d\\d:\\d\\d "));
    for (int start = 0; start < 2; ++start) {
        const int at = start * 5;
        QVERIFY(QString(lines[at]).contains(time));
        QVERIFY(lines[at].startsWith("[Info] "));
        QVERIFY(lines[at].endsWith(" \">>>>>>>>>>>>>>>> New session -- "
                                   + QDate::currentDate().toString(Qt::ISODate).toLatin1() + " <<<<<<<<<<<<<<\""));
        QVERIFY(lines[at + 1].startsWith("[Debug] "));
        QVERIFY(lines[at + 1].endsWith(" \"text\" 42"));
        QVERIFY(lines[at + 2].startsWith("[Warning] "));
        QVERIFY(lines[at + 2].endsWith(" two"));
        QCOMPARE(lines[at + 3], QByteArray("lines"));
        QVERIFY(lines[at + 4].endsWith(" \">>>>>>>>>>>>>>>> End of session <<<<<<<<<<<<<<\""));
    }
}

void TestLogFile::warningsAndWorseAlsoReachTheTerminal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    s_terminal.clear();
    const QtMessageHandler testHandler = qInstallMessageHandler(terminalHandler);
    QVERIFY(LogFile::install(dir.path()));
    qDebug() << "a debug line";
    qInfo() << "an info line";
    qWarning() << "a warning line";
    qCritical() << "a critical line";
    LogFile::uninstall();
    qInstallMessageHandler(testHandler);

    const QList<QPair<QtMsgType, QString>> expected {
        { QtWarningMsg, QStringLiteral("a warning line") }, { QtCriticalMsg, QStringLiteral("a critical line") } };
    QCOMPARE(s_terminal, expected);
    const QByteArray file = readAll(dir.filePath(LogFile::fileName(QDate::currentDate())));
    for (const char *text : { "a debug line", "an info line", "a warning line", "a critical line" })
        QVERIFY2(file.contains(text), text);
}

void TestLogFile::versionFromLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("version");

    const QString prefix40 = "[Info] 09:15:02 version retrieved local"; // 39 characters
    QTest::newRow("no marker") << QString(49, 'x') << QString();
    QTest::newRow("49 characters") << "[Info] 09:15:02 version retrieved locally 1.7 . 2" << "1.7 ";
    QTest::newRow("40 characters") << "[Info] 12:00:00 version retrieved locally 1.7 . 10" << QString();
    QTest::newRow("50 characters, our own line") << "[Info] 09:15:02 version retrieved locally 1.8 . 10"
                                                 << QString();
    QTest::newRow("40 exactly") << "version retrieved locally ----- 1.7 . 10" << "1.7 0";
}

void TestLogFile::versionFromLine()
{
    QFETCH(QString, line);
    QFETCH(QString, version);
    QCOMPARE(LogFile::versionFromLine(line), version);
}

void TestLogFile::removeOldLogFiles_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("removed");

    const QString line49 = "[Info] 09:15:02 version retrieved locally 1.7 . 2";
    const QString line50 = "[Info] 09:15:02 version retrieved locally 1.8 . 10";
    const QString line40 = "version retrieved locally ----- 1.7 . 10";
    const QString line49new = "[Info] 09:15:02 version retrieved locally 1.9 . 2";
    QCOMPARE(line49.size(), 49);
    QCOMPARE(line50.size(), 50);
    QCOMPARE(line40.size(), 40);

    QTest::newRow("49: 1.7 is old") << QStringList { "[Info] x", line49 } << true;
    QTest::newRow("50: never matches") << QStringList { line50 } << false;
    QTest::newRow("40: not a number reads 0") << QStringList { line40 } << true;
    QTest::newRow("last matching line counts") << QStringList { line49, line49new, "other" } << false;
    QTest::newRow("last matching line counts, old") << QStringList { line49new, line49 } << true;
    QTest::newRow("no version line") << QStringList { "[Info] 09:15:02 hello" } << false;
}

void TestLogFile::removeOldLogFiles()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [&](const QString &name) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines.join('\n').toLatin1() + '\n');
    };
    write("log-2020-01-01.txt");
    write("notes.txt"); // not a log file: never touched
    QDir(dir.path()).mkdir("log-dir");

    LogFile::removeOldLogFiles(dir.path());

    QCOMPARE(!QFile::exists(dir.filePath("log-2020-01-01.txt")), removed);
    QVERIFY(QFile::exists(dir.filePath("notes.txt")));
    QVERIFY(QDir(dir.filePath("log-dir")).exists());
}

// An old version ran earlier today: its lines are in the file this process
// now appends to, which stays; the same lines in another day's file do not.
void TestLogFile::removeOldLogFilesKeepsOpenLog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray oldLine = "[Info] 09:15:02 version retrieved locally 1.7 . 2\n";
    const QString today = dir.filePath(LogFile::fileName(QDate::currentDate()));
    const QString otherDay = dir.filePath(LogFile::fileName(QDate::currentDate().addDays(-3)));
    for (const QString &path : {today, otherDay}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(oldLine);
    }

    QVERIFY(LogFile::install(dir.path()));
    LogFile::removeOldLogFiles(dir.path());
    qInfo() << "still logging";
    LogFile::uninstall();

    QVERIFY(!QFile::exists(otherDay));
    QFile file(today);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.startsWith(oldLine));
    QVERIFY(content.contains("still logging"));
}

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
