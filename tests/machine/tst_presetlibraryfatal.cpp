/*
 * Runs the helper program once per row, with files that load and files that cannot be opened.
 * run_data() gives the arguments, the expected exit code and a piece of the expected text. run()
 * starts a new process each time, since a fatal message ends the program that gives it.
 */
#include <QtTest>

#include <QProcess>

// The library's resources are required: a program that cannot open them stops
// with a fatal message. Checked from outside, on a helper program that links
// only the machine library (which must therefore carry the resources itself).
class TestPresetLibraryFatal : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

namespace {

const QString kMissing = QStringLiteral("/nonexistent/cardela/missing.json");
const QString kSourceBank = QStringLiteral(CARDELA_PRESETS_DIR "/preset_bank.json");
constexpr int kFatalExitCode = 70;

} // namespace

void TestPresetLibraryFatal::run_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    QTest::newRow("resources carried") << QStringList { "load" } << 0 << "presets 16";
    QTest::newRow("defaults carried") << QStringList { "defaults" } << 0 << "outputs 109";
    QTest::newRow("no bank") << QStringList { "load", kMissing } << kFatalExitCode
                             << "fatal: Could not open preset bank";
    // The bank given here is the one in the source directory, so the failure comes from the second
    // file.
    QTest::newRow("no preset defaults") << QStringList { "load", kSourceBank, kMissing } << kFatalExitCode
                                        << "fatal: Could not open preset defaults file";
    QTest::newRow("no default values") << QStringList { "defaults", kMissing } << kFatalExitCode
                                       << "fatal: Could not open default values file";
}

void TestPresetLibraryFatal::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    QProcess tool;
    tool.setProgram(QStringLiteral(CARDELA_PRESET_TOOL));
    tool.setArguments(arguments);
    tool.start();
    // Also returns false when the program could not be started.
    QVERIFY2(tool.waitForFinished(60000), qPrintable(tool.errorString()));
    // The fatal cases must end in an ordinary exit with code 70; an abort would count as a crash.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    const QString text = QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
    QVERIFY2(text.contains(output), qPrintable(text));
    QCOMPARE(tool.exitCode(), exitCode);
}

QTEST_GUILESS_MAIN(TestPresetLibraryFatal)
#include "tst_presetlibraryfatal.moc"
