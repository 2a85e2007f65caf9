/*
 * Runs the update check against a web server in the same process and compares the results with a
 * table. Settings point AutoUpdate at that server, a message handler collects log lines in s_log,
 * and UrlCatcher stands in for the browser, so outcome, log, local file, message box and opened
 * page can be read after one call. Server, catcher and log live on from row to row, and init
 * empties what they recorded. The server must listen before a base URL is built, because its port
 * is picked only then.
 */
#include "autoupdate.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "startup.h"

namespace {

// A small web server on 127.0.0.1 with fixed answers by path; a path it does
// not know answers 404, a silent one is never answered.
class TestWebServer : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray location;
        bool silent = false;
    };

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TestWebServer::onNewConnection);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }

    QHash<QByteArray, Answer> answers;
    QList<QByteArray> requested;

private:
    void onNewConnection()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Moves the socket from the QTcpServer to this object. It is not deleted on
            // disconnect, so its pointer, the key in m_buffers, is not reused by a later
            // connection.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    }

    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A request can arrive in pieces, so nothing is answered until the blank line that ends
        // the headers is in the buffer.
        if (!buffer.contains("\r\n\r\n"))
            return;
        // From "GET /same/vossa-cardela/version.json HTTP/1.1" this takes the second word. With no
        // second word, value(1) gives an empty path instead of reading past the end.
        const QByteArray path = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        requested.append(path);
        const Answer answer = answers.value(path, Answer { 404, "not here", QByteArray(), false });
        // The socket stays open with nothing sent, so the client's own timeout has to end the
        // wait.
        if (answer.silent)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Test\r\n"
            + "Content-Type: application/json\r\nConnection: close\r\n"
            + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        if (!answer.location.isEmpty())
            response += "Location: " + answer.location + "\r\n";
        socket->write(response + "\r\n" + answer.body);
        // Closes after the pending bytes are written, so the answer is not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Catches what would open in the web browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Global because a Qt message handler is a plain function and carries no object.
QStringList s_log;
QtMessageHandler s_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_log.append(message);
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

// Both arguments go in as raw JSON: 1.8 and 11 give {"version": 1.8, "sub_version": 11}, while a
// version passed with its own quotes becomes a JSON string, as the "text" answer needs.
QByteArray published(const QByteArray &version, const QByteArray &subVersion)
{
    return "{\"version\": " + version + ", \"sub_version\": " + subVersion + "}";
}

} // namespace

// Lets an outcome travel in a QVariant, both as a column of the check table and as the argument
// recorded by QSignalSpy.
Q_DECLARE_METATYPE(AutoUpdate::Outcome)

class TestAutoUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void isNewer_data();
    void isNewer();
    void check_data();
    void check();
    void turnedOff();

private:
    TestWebServer m_server;
    UrlCatcher m_urls;
};

void TestAutoUpdate::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // A system proxy could otherwise take the requests away from 127.0.0.1.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QVERIFY(m_server.listen());
    // The handler is called by its name, so open has to stay a slot that takes a QUrl.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    s_previousHandler = qInstallMessageHandler(captureMessage);

    const QByteArray doc = "/vossa-cardela/version.json";
    m_server.answers.insert("/same" + doc, { 200, published("1.8", "10"), {}, false });
    m_server.answers.insert("/sub" + doc, { 200, published("1.8", "11"), {}, false });
    m_server.answers.insert("/minor" + doc, { 200, published("1.9", "0"), {}, false });
    m_server.answers.insert("/older" + doc, { 200, published("1.79", "99"), {}, false });
    m_server.answers.insert("/text" + doc, { 200, published("\"1.9\"", "0"), {}, false });
    m_server.answers.insert("/array" + doc, { 200, "[]", {}, false });
    m_server.answers.insert("/garbage" + doc, { 200, "<html>", {}, false });
    // The target is a path without a host, which the client resolves against the address it asked.
    m_server.answers.insert("/moving" + doc, { 302, QByteArray(), "/moved/version.json", false });
    m_server.answers.insert("/moved/version.json", { 200, published("1.9", "0"), {}, false });
    m_server.answers.insert("/silent" + doc, { 200, QByteArray(), {}, true });
}

// Runs before each row. Without it a base URL or a switched-off check stored by one row would
// steer the next, and old log lines would upset the count in check.
void TestAutoUpdate::init()
{
    QSettings settings(QLatin1String(Startup::organizationName), QLatin1String(Startup::applicationName));
    settings.clear();
    m_urls.opened.clear();
    m_server.requested.clear();
    s_log.clear();
}

void TestAutoUpdate::cleanupTestCase()
{
    qInstallMessageHandler(s_previousHandler);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestAutoUpdate::isNewer_data()
{
    QTest::addColumn<double>("version");
    QTest::addColumn<int>("subVersion");
    QTest::addColumn<bool>("newer");

    QTest::newRow("1.8.10 is this one") << 1.8 << 10 << false;
    QTest::newRow("1.8.11") << 1.8 << 11 << true;
    QTest::newRow("1.8.9") << 1.8 << 9 << false;
    QTest::newRow("1.9.0") << 1.9 << 0 << true;
    // Versions compare as decimal numbers, not part by part: 1.79 is less than 1.8, so the sub
    // version 99 does not matter.
    QTest::newRow("1.79.99 is below 1.8") << 1.79 << 99 << false;
    QTest::newRow("2.0.0") << 2.0 << 0 << true;
}

void TestAutoUpdate::isNewer()
{
    QFETCH(double, version);
    QFETCH(int, subVersion);
    QFETCH(bool, newer);
    QCOMPARE(AutoUpdate::isNewer(version, subVersion), newer);
}

void TestAutoUpdate::check_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<AutoUpdate::Outcome>("outcome");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("answer"); // the button clicked in the box, if one is shown

    using O = AutoUpdate::Outcome;
    QTest::newRow("1.8.10 up to date")
        << "same" << O::UpToDate << "retrieved published version.json, app is up-to-date"
        << "";
    QTest::newRow("1.8.11 newer, download") << "sub" << O::NewerAvailable << "A new app version is available"
                                            << "Download latest version";
    QTest::newRow("1.9.0 newer, ignore") << "minor" << O::NewerAvailable << "A new app version is available"
                                         << "Ignore";
    QTest::newRow("1.79.99 up to date")
        << "older" << O::UpToDate << "retrieved published version.json, app is up-to-date"
        << "";
    QTest::newRow("version as text") << "text" << O::Invalid
                                     << "published version.json does not have a valid 'version' field"
                                     << "";
    QTest::newRow("an array") << "array" << O::Invalid
                              << "invalid version.json file retrieved from the network"
                              << "";
    QTest::newRow("not JSON") << "garbage" << O::Invalid
                              << "invalid version.json file retrieved from the network"
                              << "";
    // No answer is stored for this site, so the server falls back to its 404.
    QTest::newRow("404") << "missing" << O::Failed << "Error retrieving published version.json"
                         << "";
    QTest::newRow("redirect followed") << "moving" << O::NewerAvailable << "A new app version is available"
                                       << "Download latest version";
    QTest::newRow("never answers") << "silent" << O::Failed << "no answer for"
                                   << "";
}

void TestAutoUpdate::check()
{
    QFETCH(QString, site);
    QFETCH(AutoUpdate::Outcome, outcome);
    QFETCH(QString, logged);
    QFETCH(QString, answer);

    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    {
        // The block ends the QSettings object, which writes its changes, before the checker is
        // built.
        QSettings settings(QLatin1String(Startup::organizationName), QLatin1String(Startup::applicationName));
        settings.setValue(AutoUpdate::baseUrlKey, m_server.baseUrl(site));
    }
    AutoUpdateTiming timing;
    // Far below the 10000 ms allowed further down, so the silent row ends by this timeout and not
    // by the test's own.
    timing.transferTimeoutMs = 500;
    AutoUpdate update(dataDir.path(), timing);
    QSignalSpy checked(&update, &AutoUpdate::checked);

    // The event loop keeps running while the answer is awaited.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);

    update.checkForUpdate();
    // The call returns before there is a result; the signal arrives once the event loop runs in
    // the next line.
    QCOMPARE(checked.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 10000);
    QCOMPARE(checked.first().first().value<AutoUpdate::Outcome>(), outcome);
    // filter looks for a part of a message and exactly one may match, while the check after it
    // needs a whole message equal to its text.
    QVERIFY2(s_log.filter(logged).size() == 1, qPrintable(s_log.join('\n')));
    QVERIFY(s_log.contains(QStringLiteral("version retrieved locally 1.8 . 10")));
    // The first request counts: in the redirect row that is the /moving path, and
    // /moved/version.json comes second.
    QCOMPARE(m_server.requested.value(0), "/" + site.toLatin1() + "/vossa-cardela/version.json");
    // A 10 ms ticker could fire about 50 times in the 500 ms timeout. Asking for 10 shows that the
    // loop was not blocked and leaves room for a slow machine.
    if (site == QLatin1String("silent"))
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));

    // The local file holds the running version, and only that.
    QFile local(dataDir.filePath("version.json"));
    QVERIFY(local.open(QIODevice::ReadOnly));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(QJsonDocument::fromJson(local.readAll()).object(),
        (QJsonObject { { "version", 1.8 }, { "sub_version", 10 } }));

    // QPointer turns null when the box is deleted, which is how the wait after the click learns
    // that it is gone and not merely hidden.
    QPointer<QMessageBox> box;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *b = qobject_cast<QMessageBox *>(widget); b && b->isVisible())
            box = b;
    }
    if (answer.isEmpty()) {
        QVERIFY(!box);
        QVERIFY(m_urls.opened.isEmpty());
        return;
    }
    // The box is up and the check has returned: no nested event loop.
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("A new version of Vossa Cardela is now available"));
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QStringList texts;
    QAbstractButton *clicked = nullptr;
    for (QAbstractButton *button : box->buttons()) {
        texts.append(button->text());
        if (button->text() == answer)
            clicked = button;
    }
    // The order of the buttons depends on the platform's style, so the texts are sorted before
    // comparing.
    texts.sort();
    QCOMPARE(texts, (QStringList { "Download latest version", "Ignore" }));
    QVERIFY(clicked);
    QTest::mouseClick(clicked, Qt::LeftButton);
    QTRY_VERIFY(!box);
    if (answer == QLatin1String("Ignore"))
        QVERIFY(m_urls.opened.isEmpty());
    else
        QCOMPARE(m_urls.opened, (QList<QUrl> { AutoUpdate::downloadPage() }));
}

// With the check disabled the signal comes before checkForUpdate returns, so no wait is needed
// here, unlike in check. The base URL leads to 1.9.0, which would be reported as newer if it were
// asked for. The local version.json is still written.
void TestAutoUpdate::turnedOff()
{
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    {
        QSettings settings(QLatin1String(Startup::organizationName), QLatin1String(Startup::applicationName));
        settings.setValue(AutoUpdate::baseUrlKey, m_server.baseUrl("minor"));
        settings.setValue(AutoUpdate::enabledKey, false);
    }
    AutoUpdate update(dataDir.path());
    QSignalSpy checked(&update, &AutoUpdate::checked);
    update.checkForUpdate();
    QCOMPARE(checked.count(), 1);
    QCOMPARE(checked.first().first().value<AutoUpdate::Outcome>(), AutoUpdate::Outcome::Disabled);
    QVERIFY(QFile::exists(dataDir.filePath("version.json")));
    QCOMPARE(m_server.requested.size(), 0);
}

// The message box is a widget and needs the full QApplication this macro creates.
QTEST_MAIN(TestAutoUpdate)
#include "tst_autoupdate.moc"
