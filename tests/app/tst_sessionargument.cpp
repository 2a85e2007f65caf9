/*
 * Checks how a session argument becomes a clean absolute path: a table pairs arguments with paths,
 * and one function compares them.
 */
#include <QDir>
#include <QtTest>

#include "sessionargument.h"

// The session argument of the command line, as a shell or a file manager gives it.
class TstSessionArgument : public QObject
{
    Q_OBJECT

private slots:
    void sessionPath_data();
    void sessionPath();
};

void TstSessionArgument::sessionPath_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("path");
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("absolute") << "/shows/main.crd" << "/shows/main.crd";
    // Relative names count from the directory the test runs in, so the expected path is built at
    // run time.
    QTest::newRow("relative") << "shows/main.crd" << QDir::current().absoluteFilePath("shows/main.crd");
    // The URL is decoded too: %20 becomes a space.
    QTest::newRow("file url") << "file:///shows/a%20b.crd" << "/shows/a b.crd";
    QTest::newRow("dots") << "/shows/../shows/./main.crd" << "/shows/main.crd";
}

void TstSessionArgument::sessionPath()
{
    QFETCH(QString, argument);
    QFETCH(QString, path);
    QCOMPARE(SessionArgument::sessionPath(argument), path);
}

QTEST_GUILESS_MAIN(TstSessionArgument)
#include "tst_sessionargument.moc"
