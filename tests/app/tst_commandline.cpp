// The command line of vossa-cardela: what the parser makes of it, and the
// real program answering --version, --help and a wrong option without any
// display.

#include <QProcess>
#include <QtTest>

#include "commandline.h"

// Needed to keep an action in a table column and fetch it back.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void programWithoutDisplay_data();
    void programWithoutDisplay();
    void oscPort_data();
    void oscPort();
};

// Rows for parse. The screenshot, waitDevices and session columns are compared for Run, and
// message for the other actions, so the columns that do not apply hold fillers.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("screenshot");
    QTest::addColumn<int>("waitDevices");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("message"); // a part of the text

    using A = CommandLine::Action;
    const QString none;
    QTest::newRow("nothing") << QStringList() << QStringList() << A::Run << none << 0 << none << none;
    QTest::newRow("session file") << QStringList { "show.crd" } << QStringList() << A::Run << none << 0
                                  << "show.crd" << none;
    QTest::newRow("screenshot and wait")
        << QStringList { "--screenshot", "/tmp/a.png", "--screenshot-wait-devices", "3" } << QStringList() << A::Run
        << "/tmp/a.png" << 3 << none << none;
    QTest::newRow("screenshot with =") << QStringList { "--screenshot=/tmp/b.png" } << QStringList() << A::Run
                                       << "/tmp/b.png" << 0 << none << none;
    // The environment can stand in for both options: ORPHANS=2 arrives as waitDevices 2.
    QTest::newRow("environment as before")
        << QStringList() << QStringList { "VOSSA_CARDELA_SCREENSHOT=/tmp/e.png", "VOSSA_CARDELA_SCREENSHOT_ORPHANS=2" }
        << A::Run << "/tmp/e.png" << 2 << none << none;
    // Both sources differ in path and count, so a mix would show: the expected result is
    // /tmp/o.png with 1, not /tmp/e.png or 2.
    QTest::newRow("options win over the environment")
        << QStringList { "--screenshot", "/tmp/o.png", "--screenshot-wait-devices", "1" }
        << QStringList { "VOSSA_CARDELA_SCREENSHOT=/tmp/e.png", "VOSSA_CARDELA_SCREENSHOT_ORPHANS=2" } << A::Run
        << "/tmp/o.png" << 1 << none << none;
    // A bad count here still gives Run with 0 devices and a warning, while the same mistake on the
    // command line, as with "three" below, gives Fail.
    QTest::newRow("bad count in the environment is ignored")
        << QStringList() << QStringList { "VOSSA_CARDELA_SCREENSHOT_ORPHANS=many" } << A::Run << none << 0 << none
        << none;
    // The values "offscreen" and "Fusion" stand as words of their own. Taken for positional
    // arguments, they would count as further session files and the line would be refused; only
    // s.crd may remain.
    QTest::newRow("framework options pass")
        << QStringList { "-platform", "offscreen", "-style", "Fusion", "-reverse", "-qmljsdebugger=port:1234", "s.crd" }
        << QStringList() << A::Run << none << 0 << "s.crd" << none;
    QTest::newRow("version") << QStringList { "--version" } << QStringList() << A::ShowVersion << none << 0 << none
                             << "Vossa Cardela 1.8.10\n";
    QTest::newRow("version, short") << QStringList { "-v" } << QStringList() << A::ShowVersion << none << 0 << none
                                    << "Vossa Cardela 1.8.10\n";
    QTest::newRow("help") << QStringList { "--help" } << QStringList() << A::ShowHelp << none << 0 << none
                          << "--screenshot-wait-devices <n>";
    QTest::newRow("help wins over a session") << QStringList { "x.crd", "-h" } << QStringList() << A::ShowHelp << none
                                              << 0 << none << "[file]";
    QTest::newRow("unknown option") << QStringList { "--colour" } << QStringList() << A::Fail << none << 0 << none
                                    << "vossa-cardela: Unknown option 'colour'.";
    // An absent value and an empty one, as in the next row, are refused with different messages.
    QTest::newRow("missing value") << QStringList { "--screenshot" } << QStringList() << A::Fail << none << 0 << none
                                   << "Missing value after '--screenshot'.";
    QTest::newRow("empty file name") << QStringList { "--screenshot=" } << QStringList() << A::Fail << none << 0
                                     << none << "--screenshot needs a file name";
    QTest::newRow("count not a number")
        << QStringList { "--screenshot", "a.png", "--screenshot-wait-devices", "three" } << QStringList() << A::Fail
        << none << 0 << none << "needs a count of devices, not 'three'";
    // The "-1" is taken as the value of the option although it starts with a dash, so the
    // complaint is about the count and not about an unknown option.
    QTest::newRow("negative count")
        << QStringList { "--screenshot", "a.png", "--screenshot-wait-devices", "-1" } << QStringList() << A::Fail
        << none << 0 << none << "needs a count of devices";
    QTest::newRow("two session files") << QStringList { "a.crd", "b.crd" } << QStringList() << A::Fail << none << 0
                                       << none << "only one session file";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, screenshot);
    QFETCH(int, waitDevices);
    QFETCH(QString, session);
    QFETCH(QString, message);

    QProcessEnvironment env;
    // Splits at the first '=' only: section 0 is the name, and everything after it is the value,
    // so a value may contain '=' itself.
    for (const QString &entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    // Has to be announced before parse runs. The row also fails if this exact warning does not
    // come.
    if (QTest::currentDataTag() == QLatin1String("bad count in the environment is ignored"))
        QTest::ignoreMessage(QtWarningMsg,
                             "VOSSA_CARDELA_SCREENSHOT_ORPHANS is not a count, not waiting for devices: \"many\"");
    // The first entry is the program name, as in a real argument list. The environment is handed
    // in, so variables set for the test process itself do not reach the parser.
    const CommandLine line = CommandLine::parse(QStringList { "/usr/bin/vossa-cardela" } + arguments, env);
    QCOMPARE(line.action, action);
    // Help and version end with 0 like a normal run; a refused line gives 2.
    QCOMPARE(line.exitCode(), action == CommandLine::Action::Fail ? 2 : 0);
    if (action == CommandLine::Action::Run) {
        QCOMPARE(line.screenshotPath, screenshot);
        QCOMPARE(line.screenshotWaitDevices, waitDevices);
        QCOMPARE(line.sessionFile, session);
    } else {
        QVERIFY2(line.text.contains(message), qPrintable(line.text));
    }
    // The text ends at the full stop, without a line break. The program's error output, compared
    // in programWithoutDisplay, has one after it.
    if (action == CommandLine::Action::Fail)
        QVERIFY(line.text.endsWith(QLatin1String("Try 'vossa-cardela --help' for more information.")));
}

// The form of the out column picks the comparison: an empty text means no output at all, a text
// ending in a line break must match exactly, and anything else, like the help row, need only occur
// in the output.
void TestCommandLine::programWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("version") << QStringList { "--version" } << 0 << "Vossa Cardela 1.8.10\n" << QString();
    QTest::newRow("help") << QStringList { "--help" } << 0 << "--screenshot <file>" << QString();
    QTest::newRow("unknown option") << QStringList { "--frobnicate" } << 2 << QString()
                                    << "vossa-cardela: Unknown option 'frobnicate'.\nTry 'vossa-cardela --help' for "
                                       "more information.\n";
}

// Starts the real binary and reads its exit code and both output streams, which covers the path
// from the parsed line to the process's answer that parse cannot see.
void TestCommandLine::programWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment stays, as the program may need it to start. QT_QPA_PLATFORM goes
    // too, because a value such as offscreen would hide that the program wants a display.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QLatin1String(name));
    app.setProcessEnvironment(env);
    // CARDELA_APP_BINARY has to be defined as a string literal at compile time.
    app.start(QStringLiteral(CARDELA_APP_BINARY), arguments);
    // Also false when the program could not be started, so a wrong path fails here and not in the
    // comparisons.
    QVERIFY(app.waitForFinished(30000));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), exitCode);
    const QString stdOut = QString::fromLocal8Bit(app.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(app.readAllStandardError());
    if (out.isEmpty())
        QCOMPARE(stdOut, QString());
    else if (out.endsWith(QLatin1Char('\n')))
        QCOMPARE(stdOut, out);
    else
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    // Compared in full, so a stray warning fails the version and help rows, where nothing is
    // expected.
    QCOMPARE(stdErr, err);
}

// Port 0 in the result means that no port was given. That is why "--osc-port 0" is refused: it
// could not be told apart from an absent option.
void TestCommandLine::oscPort_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port"); // -1: the line is refused

    QTest::newRow("not given") << QStringList() << 0;
    QTest::newRow("port") << QStringList { "--osc-port", "9300" } << 9300;
    QTest::newRow("with a session") << QStringList { "--osc-port=9210", "show.crd" } << 9210;
    QTest::newRow("zero") << QStringList { "--osc-port", "0" } << -1;
    // One above 65535, the highest port there is.
    QTest::newRow("too large") << QStringList { "--osc-port", "65536" } << -1;
    QTest::newRow("not a number") << QStringList { "--osc-port", "osc" } << -1;
}

void TestCommandLine::oscPort()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    const CommandLine line = CommandLine::parse(QStringList { "vossa-cardela" } + arguments, QProcessEnvironment());
    // Negative marks a refused line. The port is not compared then, only the action and the
    // message that names the allowed range.
    if (port < 0) {
        QCOMPARE(line.action, CommandLine::Action::Fail);
        QVERIFY2(line.text.contains(QLatin1String("--osc-port needs a UDP port from 1 to 65535")), qPrintable(line.text));
        return;
    }
    QCOMPARE(line.action, CommandLine::Action::Run);
    QCOMPARE(line.oscPort, port);
}

// Creates a QCoreApplication only, so the test itself runs without a display as well.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
