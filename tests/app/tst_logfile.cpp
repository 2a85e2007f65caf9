/*
 * Tests the log in two layers. The text rules (line format, version lookup, message shapes) and
 * the folding in LogRepeats run on fixed input with made-up times, so nothing has to wait for a
 * clock. The file tests install LogFile's handler on a temporary directory, log through Qt's
 * normal calls, uninstall it and then read the file back. The handler is global to the process, so
 * each install is paired with an uninstall before the file is examined.
 */
#include "logfile.h"
#include "logrepeats.h"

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
    void shapeOf_data();
    void shapeOf();
    void folding_data();
    void folding();
    void linesPerSecondBounded();
    void handlerFoldsAFlood();

private:
    static QByteArray readAll(const QString &path);
};

namespace {
// What reached the handler installed before the log file's (the terminal's).
QList<QPair<QtMsgType, QString>> s_terminal;
// A message handler is a plain function pointer and can't carry state, which is why the messages
// go into a list at file scope.
void terminalHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    s_terminal.append({ type, message });
}
} // namespace

// A file that can't be opened reads as empty, and the checks on its content then fail.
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
    // The level and time stand before the first line only; the following lines carry no prefix.
    QTest::newRow("multi-line keeps its breaks")
        << int(QtInfoMsg) << "first\nsecond\nthird" << "[Info] 07:05:09 first\nsecond\nthird";
    // Guards against putting the message in before other placeholders are replaced, which would
    // change a text that contains %1 itself.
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
    // Each start writes five lines: the opening banner, the debug line, two for the broken
    // warning, and the closing banner. Two starts give ten, and the split after the last line
    // break adds an empty one.
    QCOMPARE(lines.size(), 2 * 5 + 1);
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression time(QStringLiteral("^\\[(Info|Debug|Warning)\\] \\d\\d:\\d\\d:\\d\\d "));
    for (int start = 0; start < 2; ++start) {
        const int at = start * 5;
        QVERIFY(QString(lines[at]).contains(time));
        QVERIFY(lines[at].startsWith("[Info] "));
        // The banner is inside quotation marks because Qt's debug stream quotes a QString, as it
        // does with "text" in the next check.
        QVERIFY(lines[at].endsWith(" \">>>>>>>>>>>>>>>> New session -- "
                                   + QDate::currentDate().toString(Qt::ISODate).toLatin1() + " <<<<<<<<<<<<<<\""));
        QVERIFY(lines[at + 1].startsWith("[Debug] "));
        QVERIFY(lines[at + 1].endsWith(" \"text\" 42"));
        QVERIFY(lines[at + 2].startsWith("[Warning] "));
        QVERIFY(lines[at + 2].endsWith(" two"));
        // The second half of the two-line warning stands bare, without level or time.
        QCOMPARE(lines[at + 3], QByteArray("lines"));
        QVERIFY(lines[at + 4].endsWith(" \">>>>>>>>>>>>>>>> End of session <<<<<<<<<<<<<<\""));
    }
}

void TestLogFile::warningsAndWorseAlsoReachTheTerminal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    s_terminal.clear();
    // Installed before the log file's handler, so that this one is the previous handler to which
    // warnings are passed on. The handler that was active before is kept and put back at the end.
    const QtMessageHandler testHandler = qInstallMessageHandler(terminalHandler);
    QVERIFY(LogFile::install(dir.path()));
    qDebug() << "a debug line";
    qInfo() << "an info line";
    qWarning() << "a warning line";
    qCritical() << "a critical line";
    LogFile::uninstall();
    qInstallMessageHandler(testHandler);

    // Debug and info are missing here but all four are expected in the file. The terminal gets the
    // plain message without the file's prefix.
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
    // Has a length that is accepted in the next row, which shows that the marker text is needed
    // too.
    QTest::newRow("no marker") << QString(49, 'x') << QString();
    // Sixteen characters of level and time, 25 of marker and a space put the version at index 42.
    // The four characters from there are "1.7 ", with the blank included.
    QTest::newRow("49 characters") << "[Info] 09:15:02 version retrieved locally 1.7 . 2" << "1.7 ";
    QTest::newRow("40 characters") << "[Info] 12:00:00 version retrieved locally 1.7 . 10" << QString();
    // One digit more in the sub version makes 50 characters, and a line of that length gives no
    // version. So the line the running version writes about itself does not mark its own log as
    // old.
    QTest::newRow("50 characters, our own line") << "[Info] 09:15:02 version retrieved locally 1.8 . 10"
                                                 << QString();
    // Here the version starts at index 32. The result is the four characters "1.7 " and then the
    // last character of the line, "0".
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
    // The outcome depends on the exact length of a line, so the samples are measured first. An
    // edit that shifts one of them fails here and not in a puzzling way later.
    QCOMPARE(line49.size(), 49);
    QCOMPARE(line50.size(), 50);
    QCOMPARE(line40.size(), 40);

    QTest::newRow("49: 1.7 is old") << QStringList { "[Info] x", line49 } << true;
    QTest::newRow("50: never matches") << QStringList { line50 } << false;
    // This line yields "1.7 0", which is no number. It reads as 0, lies below any version, and the
    // file is removed.
    QTest::newRow("40: not a number reads 0") << QStringList { line40 } << true;
    // The 1.7 line alone would remove the file, but the later 1.9 line overrides it. The final
    // "other" has no version and does not count.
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
    // Holds the same lines as the log, so it is its name alone that keeps it.
    write("notes.txt"); // not a log file: never touched
    // The name begins like a log file's, but a directory has to stay.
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

    // The order matters: the file must be open for logging when the clean-up runs, as this is what
    // sets it apart from the other day's file.
    QVERIFY(LogFile::install(dir.path()));
    LogFile::removeOldLogFiles(dir.path());
    qInfo() << "still logging";
    LogFile::uninstall();

    QVERIFY(!QFile::exists(otherDay));
    QFile file(today);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The old line still stands first and the new one follows, so the file was neither emptied nor
    // replaced.
    QVERIFY(content.startsWith(oldLine));
    QVERIFY(content.contains("still logging"));
}

void TestLogFile::shapeOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shape");

    QTest::newRow("plain words stay") << "OSC remote control stopped"
                                      << "OSC remote control stopped";
    // Dots and colons separate words, so each part of an address becomes its own mark.
    QTest::newRow("numbers and addresses") << "peer 10.0.0.12:5412 sent 14 bytes"
                                           << "peer #.#.#.#:# sent # bytes";
    QTest::newRow("quoted strings")
        << "OSC write from \"10.0.0.3:9000\" \"/vossa/machine/100/out/4/gain\" \"-9\""
        << "OSC write from \"\" \"\" \"\"";
    // The escaped quote does not end the string; the whole of it is reduced to an empty pair of
    // quotes.
    QTest::newRow("escaped quote inside") << "name \"a\\\"b\" set"
                                          << "name \"\" set";
    // Without a closing quote the rest of the text belongs to the string, and the shape gets a
    // closed pair.
    QTest::newRow("unterminated quote") << "bytes \"\\xFF\\x00"
                                        << "bytes \"\"";
    // It is a digit that makes a word variable: "3f" and "a9" are replaced, while "ff" has none
    // and stays.
    QTest::newRow("hexadecimal words") << "prefix 3f a9 0x1F ff"
                                       << "prefix # # # ff";
    QTest::newRow("words with digits") << "handle0x0102 DSP A"
                                       << "# DSP A";
}

void TestLogFile::shapeOf()
{
    QFETCH(QString, text);
    // QTEST fetches the expected value from the named column itself, which is why only the text is
    // fetched above.
    QTEST(LogRepeats::shapeOf(text), "shape");
}

// Each message is "<ms> <level> <text>" (level d, i or w); each line written
// is "<ms> <text>", the time the line is stamped with, in ms.
void TestLogFile::folding_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("written");

    // Makes count info messages, step ms apart. times(3, 0, 100, "same") gives "0 i same", "100 i
    // same" and "200 i same". A text with a placeholder gets the running number filled in, so that
    // its messages differ.
    const auto times = [](int count, int from, int step, const QString &text) {
        QStringList out;
        for (int n = 0; n < count; ++n)
            out << QStringLiteral("%1 i %2")
                       .arg(from + n * step)
                       .arg(text.contains(QLatin1Char('%')) ? text.arg(n) : text);
        return out;
    };
    const QString refused = QStringLiteral("request from \"10.0.0.2:%1\" ignored");

    QTest::newRow("a burst of five is written as it comes")
        << times(5, 0, 100, "same") + QStringList { "3000 i end" }
        << QStringList { "0 same", "100 same", "200 same", "300 same", "400 same", "3000 end" };
    // Five messages are written as they come. The sixth is held back and shows up as a count of 1,
    // stamped with its own time of 500 ms and not with the moment of writing.
    QTest::newRow("the sixth in a second folds")
        << times(6, 0, 100, "same") + QStringList { "1200 i end" }
        << QStringList { "0 same", "100 same", "200 same", "300 same", "400 same",
               "500 same ... repeated 1 times in the last second", "1200 end" };
    // At 200 ms apart, a second holds the messages at 0, 200, 400, 600 and 800 ms, just the five
    // that are allowed. The expected lines are the messages with the level taken out.
    QTest::newRow("five a second for long is never folded")
        << times(20, 0, 200, "steady") + QStringList { "9000 i end" }
        << times(20, 0, 200, "steady").replaceInStrings(" i ", " ") + QStringList { "9000 end" };
    // A flood: a thousand a second for three seconds, then quiet, then
    // once more: the first second writes its burst and its count, the
    // others one line each, and after a quiet second the message is
    // written again as it comes.
    QTest::newRow("a flood writes one line a second")
        << times(3000, 0, 1, "flood") + QStringList { "6000 i flood" }
        << QStringList { "0 flood", "1 flood", "2 flood", "3 flood", "4 flood",
               "999 flood ... repeated 995 times in the last second",
               "1999 flood ... repeated 1000 times in the last second",
               "2999 flood ... repeated 1000 times in the last second", "6000 flood" };
    // The quoted address is not part of the shape, so all eight count as one message. Numbers 0 to
    // 4 are written, 5 to 7 are folded, and the summary shows the text of the last one.
    QTest::newRow("values differ, the message folds")
        << times(8, 0, 10, refused) + QStringList { "2000 i end" }
        << QStringList { "0 " + refused.arg(0), "10 " + refused.arg(1), "20 " + refused.arg(2),
               "30 " + refused.arg(3), "40 " + refused.arg(4),
               "70 " + refused.arg(7) + " ... repeated 3 times in the last second", "2000 end" };
    QStringList mixed;
    for (int n = 0; n < 7; ++n)
        mixed << QStringLiteral("%1 i alpha").arg(n) << QStringLiteral("%1 i beta").arg(n)
              << QStringLiteral("%1 w alpha").arg(n);
    QStringList mixedWritten;
    for (int n = 0; n < 5; ++n)
        mixedWritten << QStringLiteral("%1 alpha").arg(n) << QStringLiteral("%1 beta").arg(n)
                     << QStringLiteral("%1 alpha").arg(n);
    // Three separate counts run side by side: alpha and beta as info, and alpha as a warning. Each
    // has seven messages, of which five are written and two folded.
    QTest::newRow("other words or another level never fold together") << mixed + QStringList { "1500 i end" }
                                                                      << mixedWritten
            + QStringList { "6 alpha ... repeated 2 times in the last second",
                  "6 beta ... repeated 2 times in the last second",
                  "6 alpha ... repeated 2 times in the last second", "1500 end" };
}

void TestLogFile::folding()
{
    QFETCH(QStringList, messages);
    QFETCH(QStringList, written);

    LogRepeats repeats;
    QStringList out;
    const auto record = [&out](const QVector<LogRepeats::Line> &lines) {
        for (const LogRepeats::Line &line : lines)
            out << QStringLiteral("%1 %2").arg(line.time.msecsSinceStartOfDay()).arg(line.text);
    };
    for (const QString &message : messages) {
        const int ms = message.section(' ', 0, 0).toInt();
        const QChar level = message.section(' ', 1, 1).at(0);
        const QtMsgType type = level == 'w' ? QtWarningMsg : (level == 'd' ? QtDebugMsg : QtInfoMsg);
        // The timer's look between messages changes nothing but when a count is written.
        record(repeats.expire(ms));
        // The running time and the time of day start at the same zero, so a line's stamp turns
        // back into the ms of the message it came from.
        record(repeats.take(type, message.section(' ', 2), ms, QTime(0, 0).addMSecs(ms)));
    }
    // Writes the counts that are still open, which would be lost if nothing came after the last
    // message.
    record(repeats.flush());
    // The summaries of one moment come in no fixed order of their shapes.
    QStringList sortedOut = out;
    QStringList sortedWritten = written;
    std::sort(sortedOut.begin(), sortedOut.end());
    std::sort(sortedWritten.begin(), sortedWritten.end());
    QCOMPARE(sortedOut, sortedWritten);
    // Sorting hides the order of the lines, so the last one is compared as it came.
    QCOMPARE(out.last(), written.last());
}

// Messages that share no shape (words without digits that differ): no more
// than LinesPerSecond lines a second, and one line says how many were not
// written; a fatal message is always written.
void TestLogFile::linesPerSecondBounded()
{
    LogRepeats repeats;
    QVector<LogRepeats::Line> out;
    // Spells the number in letters, lowest place first: 0 is "a", 25 is "z", 26 is "ab". A digit
    // would be replaced in the shape and all the messages would fold into one.
    const auto word = [](int n) {
        QString w;
        for (; n > 0 || w.isEmpty(); n /= 26)
            w += QChar('a' + n % 26);
        return w;
    };
    // All 300 fall within the first second: 100 are written and 200 are only counted.
    for (int n = 0; n < 300; ++n)
        out += repeats.take(QtInfoMsg, QStringLiteral("distinct ") + word(n), n, QTime(0, 0).addMSecs(n));
    out += repeats.take(QtFatalMsg, QStringLiteral("the end"), 300, QTime(0, 0).addMSecs(300));
    out += repeats.expire(1000);
    // The 100 ordinary lines, the fatal message at index 100, and the line that gives the number
    // left out.
    QCOMPARE(out.size(), LogRepeats::LinesPerSecond + 2);
    QCOMPARE(out.at(LogRepeats::LinesPerSecond).text, QStringLiteral("the end"));
    QCOMPARE(out.last().type, QtWarningMsg);
    QCOMPARE(out.last().text,
        QStringLiteral("log: 200 messages not written in the last second (more than 100 lines a second)"));
    // The stamp is that of the last message left out, 299 ms, not the 1000 ms at which the line
    // was made.
    QCOMPARE(out.last().time, QTime(0, 0).addMSecs(299));
}

// Through the installed handler: a flood of one message leaves a few lines,
// whose counts add up to the whole flood.
void TestLogFile::handlerFoldsAFlood()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(LogFile::install(dir.path()));
    constexpr int Flood = 100000;
    // The hexadecimal number is a QByteArray and so is written in quotes, which takes it out of
    // the shape. The messages all differ and still fold.
    for (int n = 0; n < Flood; ++n)
        qInfo() << "WARN: unknown oip_prefix received from" << QByteArray::number(n, 16);
    // The counts still open are written before the banner.
    LogFile::logSessionEnd();
    LogFile::uninstall();

    const QList<QByteArray> lines
        = readAll(dir.filePath(LogFile::fileName(QDate::currentDate()))).split('\n');
    // The number of lines depends on how many seconds the loop takes, so only a generous upper
    // limit is checked.
    QVERIFY2(lines.size() < 100, qPrintable(QString::number(lines.size())));
    QVERIFY(lines.size() >= 2);
    // The file ends with a line break, so the last element of the split is empty and the banner is
    // the one before it.
    QVERIFY2(lines.at(lines.size() - 2).endsWith("End of session <<<<<<<<<<<<<<\""),
        lines.at(lines.size() - 2).constData());
    int total = 0;
    const QRegularExpression count(QStringLiteral(" \\.\\.\\. repeated (\\d+) times in the last second$"));
    for (const QByteArray &line : lines) {
        if (line.isEmpty() || line.contains("End of session"))
            continue;
        QVERIFY2(line.startsWith("[Info] ") && line.contains("unknown oip_prefix"), line.constData());
        const QRegularExpressionMatch match = count.match(QString::fromLatin1(line));
        // A plain line stands for one message and a summary for its number, which includes the
        // message shown in it. If the flood fits into one second, that is 5 + 99995 = 100000.
        total += match.hasMatch() ? match.captured(1).toInt() : 1;
    }
    QCOMPARE(total, Flood);
}

// Nothing here needs a window, so a core application object is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
