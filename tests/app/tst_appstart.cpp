// Starts the real application twice with a private HOME and checks what a
// run leaves behind: the log banners, the crash directory and the window.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "privatenetwork.h"

class TestAppStart : public QObject
{
    Q_OBJECT

private slots:
    void twoRunsOnOneDay();
};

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

QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_appstart.moc"
