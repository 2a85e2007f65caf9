// Starts the real application with a private HOME and checks what a
// run leaves behind (the log banners, the crash directory, the window) and
// that a show named on the command line is open in its first frame.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "instancelock.h"
#include "machine.h"
#include "privatenetwork.h"
#include "system.h"

class TestAppStart : public QObject
{
    Q_OBJECT

private slots:
    void twoRunsOnOneDay();
    void opensTheShowGivenOnTheCommandLine();
    void secondInstanceOnOneComputerStartsOffline();

private:
    // Runs the application once with a private HOME until it has saved its
    // first frame to `shot`; false when it did not start or end cleanly.
    // With `runtimeDir`, that is its runtime directory.
    static bool runOnce(const QTemporaryDir &home, const QString &shot, const QStringList &arguments,
        const QString &runtimeDir = QString());
    static QString todaysLog(const QTemporaryDir &home);
};

bool TestAppStart::runOnce(
    const QTemporaryDir &home, const QString &shot, const QStringList &arguments, const QString &runtimeDir)
{
    QFile::remove(shot);
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.remove("VOSSA_CARDELA_SCREENSHOT");
    if (!runtimeDir.isEmpty())
        env.insert("XDG_RUNTIME_DIR", runtimeDir);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(CARDELA_APP_BINARY), QStringList {"--screenshot", shot} + arguments);
    if (!app.waitForStarted() || !app.waitForFinished(60000))
        return false;
    return app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
}

void TestAppStart::twoRunsOnOneDay()
{
    // The application starts discovery.
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the main window needs an X display (./test provides one)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString shot = home.filePath("window.png");

    for (int run = 0; run < 2; ++run) {
        QFile::remove(shot);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("VOSSA_CARDELA_SCREENSHOT", shot);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(CARDELA_APP_BINARY), QStringList());
        QVERIFY(app.waitForStarted());
        QVERIFY2(app.waitForFinished(60000), "the application did not close after its screenshot");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);

        const QImage image(shot);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 800 && image.height() >= 600);
    }

    const QDir dataDir(home.filePath(".local/share/Vossa/Vossa Cardela"));
    QVERIFY(dataDir.exists("crashes"));
    QFile log(dataDir.filePath("log-" + QDate::currentDate().toString(Qt::ISODate) + ".txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());

    const QString start = QStringLiteral("\">>>>>>>>>>>>>>>> New session -- %1 <<<<<<<<<<<<<<\"")
                              .arg(QDate::currentDate().toString(Qt::ISODate));
    const QString end = QStringLiteral("\">>>>>>>>>>>>>>>> End of session <<<<<<<<<<<<<<\"");
    QCOMPARE(text.count(start), 2);
    QCOMPARE(text.count(end), 2);
    // Each run says which renderer draws its views.
    QCOMPARE(text.count(QStringLiteral("Views drawn ")), 2);
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QVERIFY(QRegularExpression("^\\[Info\\] \\d\\d:\\d\\d:\\d\\d " + QRegularExpression::escape(start) + "$")
                .match(lines.first())
                .hasMatch());
    // The model is destroyed after the end banner and may still log (the
    // session settings it writes), but no run starts after the last banner.
    QVERIFY2(text.lastIndexOf(end) > text.lastIndexOf(start), qPrintable(lines.last()));
    QVERIFY(text.indexOf(start) < text.indexOf(end));
    QVERIFY(text.lastIndexOf(start) > text.indexOf(end));
}

void TestAppStart::opensTheShowGivenOnTheCommandLine()
{
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the main window needs an X display (./test provides one)");
    QTemporaryDir home;
    QVERIFY(home.isValid());

    // A show prepared offline: two virtual machines far apart on the workspace.
    const QString show = home.filePath("show.crd");
    {
        System system(nullptr);
        system.actionAddVirtualMachine();
        system.actionAddVirtualMachine();
        QCOMPARE(system.machineMap().size(), 2);
        const QList<Machine *> machines = system.machineMap().values();
        machines.at(0)->actionSetPosition(QPoint(100, 120));
        machines.at(1)->actionSetPosition(QPoint(700, 120));
        system.actionSaveCurrentSession(show);
        QVERIFY(system.isSaved());
    }

    const QString empty = home.filePath("empty.png");
    const QString opened = home.filePath("opened.png");
    QVERIFY(runOnce(home, empty, {}));
    QVERIFY(runOnce(home, opened, {show}));

    const QDir dataDir(home.filePath(".local/share/Vossa/Vossa Cardela"));
    QFile log(dataDir.filePath("log-" + QDate::currentDate().toString(Qt::ISODate) + ".txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    QCOMPARE(text.count(QStringLiteral("Loading session from file:  \"%1\"").arg(show)), 1);

    // The machines are drawn where the show placed them: the window differs
    // from the empty workspace's at both places, 600 pixels apart.
    const QImage a = QImage(empty).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(opened).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!a.isNull() && a.size() == b.size());
    QVector<bool> changed(b.width());
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x)
            changed[x] = changed[x] || a.pixel(x, y) != b.pixel(x, y);
    }
    QList<int> tiles; // where each run of changed columns starts, gaps of 100 apart
    int lastChanged = -1000;
    for (int x = 0; x < b.width(); ++x) {
        if (!changed[x])
            continue;
        if (x - lastChanged > 100)
            tiles.append(x);
        lastChanged = x;
    }
    // The menu column on the left may change too (the session's name); the
    // last two runs are the machines.
    QVERIFY2(tiles.size() >= 2, qPrintable(QString::number(tiles.size())));
    const int first = tiles.at(tiles.size() - 2);
    const int second = tiles.last();
    QVERIFY2(qAbs(second - first - 600) <= 20, qPrintable(QStringLiteral("%1 .. %2").arg(first).arg(second)));
}

QString TestAppStart::todaysLog(const QTemporaryDir &home)
{
    QFile log(home.filePath(
        ".local/share/Vossa/Vossa Cardela/log-" + QDate::currentDate().toString(Qt::ISODate) + ".txt"));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

// The real application started while another instance on this computer
// holds the network starts with its network off, and says so in its log.
void TestAppStart::secondInstanceOnOneComputerStartsOffline()
{
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the main window needs an X display (./test provides one)");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString runtime = home.filePath("runtime");
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString offline = QStringLiteral("Another instance of the application runs on this computer");

    // Alone on the computer: the network starts, and the lock goes with the run.
    QVERIFY(runOnce(home, home.filePath("alone.png"), {}, runtime));
    QVERIFY(!todaysLog(home).contains(offline));
    QVERIFY(!QFile::exists(runtime + "/vossa-cardela.lock"));

    // This test holds the lock as a first instance would.
    InstanceLock first(runtime + "/vossa-cardela.lock");
    QVERIFY(first.tryAcquire());
    QVERIFY(runOnce(home, home.filePath("second.png"), {}, runtime));
    const QString text = todaysLog(home);
    QCOMPARE(text.count(offline), 1);
    QVERIFY(!text.mid(text.indexOf(offline)).contains(QStringLiteral("Starting the network")));
    QVERIFY(first.isHeld());
}

QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_appstart.moc"
