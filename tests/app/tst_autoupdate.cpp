/*
 * Runs AutoUpdate against a local HTTP server whose answers are chosen by request path, so a test
 * row picks the server's behaviour by storing a base URL such as ".../same" in the settings. The
 * check runs in the event loop of the same process as the server, and its result comes back
 * through the checked signal. Two global hooks record the side effects: a message handler collects
 * log lines and a URL handler collects links that would open in the browser. init() empties these
 * records and the settings before each row, which is why the tests can compare exact counts.
 */
#include "autoupdate.h"

#include <QDesktopServices>
#include <QElapsedTimer>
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

#include <memory>

namespace {

// A small web server on 127.0.0.1 with fixed answers by path; a path it does
// not know answers 404, a silent one is never answered.
class TestWebServer : public QObject
{
    Q_OBJECT

public:
    // initTestCase() fills this by position, so the order of the fields is part of its use:
    // status, body, location, silent, streamed, withLength, trickleMs. When streamed is above
    // zero, status, body and location are ignored and the head says 200.
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray location;
        // The request is still recorded, but the connection stays open without a byte sent, so it
        // is the client's own timeout that has to end the wait.
        bool silent = false;
        // A body of this many bytes, made as the client takes it (with
        // or without its length), or sent one byte every trickleMs.
        qint64 streamed = 0;
        // Without a length the client learns the end of the body from the closing of the
        // connection, so it can't refuse a large answer from the header alone.
        bool withLength = true;
        int trickleMs = 0;
    };

    // Port 0 lets the system pick a free port, so parallel runs don't collide. baseUrl() reads
    // that port and is useful only after this has succeeded.
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TestWebServer::onNewConnection);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }

    // Keyed by the path exactly as it stands in the request line, with its leading slash, for
    // example "/same/vossa-cardela/version.json".
    QHash<QByteArray, Answer> answers;
    // In order of arrival, with redirect targets and unknown paths included.
    QList<QByteArray> requested;
    // Counts bytes handed to the socket, which may be more than the client has read. init() does
    // not reset it; hostileServerGivenUp() does so before its check.
    qint64 bodyBytesSent = 0; // of streamed and trickled bodies

private:
    void onNewConnection()
    {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied until it gives null. The sockets are not deleted before this object is, so a
        // pointer used as key in m_buffers is not taken over by a later connection.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    }

    void onReadyRead(QTcpSocket *socket)
    {
        // A request may arrive in pieces. They are joined per socket, and nothing is answered
        // until the blank line that ends the request head is there.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // From "GET /same/x HTTP/1.1" the split by spaces gives "/same/x" at index 1. A line
        // without a space gives an empty path, which ends in the 404 answer.
        const QByteArray path = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        requested.append(path);
        const Answer answer = answers.value(path, Answer { 404, "not here", QByteArray(), false });
        if (answer.silent)
            return;
        if (answer.streamed > 0) {
            stream(socket, answer);
            return;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Test\r\n"
            + "Content-Type: application/json\r\nConnection: close\r\n"
            + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        if (!answer.location.isEmpty())
            response += "Location: " + answer.location + "\r\n";
        socket->write(response + "\r\n" + answer.body);
        // Closes only after the pending bytes are written, so the answer above is not cut off.
        socket->disconnectFromHost();
    }

    void stream(QTcpSocket *socket, const Answer &answer)
    {
        QByteArray head = "HTTP/1.1 200 Test\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (answer.withLength)
            head += "Content-Length: " + QByteArray::number(answer.streamed) + "\r\n";
        socket->write(head + "\r\n");
        // The lambdas below run long after this function has returned, so the count lives on the
        // heap and is shared with them. It is freed with the socket's connections.
        auto left = std::make_shared<qint64>(answer.streamed);
        if (answer.trickleMs > 0) {
            // The timer belongs to the socket and ends with it. Once the count is used up or the
            // client has gone, it ticks on without doing anything; this branch does not close the
            // connection itself.
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket, left] {
                if (*left > 0 && socket->state() == QAbstractSocket::ConnectedState) {
                    socket->write("{");
                    --*left;
                    ++bodyBytesSent;
                }
            });
            timer->start(answer.trickleMs);
            return;
        }
        // Never more than a few chunks wait in the server's own buffer.
        const auto more = [this, socket, left] {
            // One block of spaces serves all streams, so a 1 GiB body costs the server no memory
            // of that size. Spaces are also valid JSON whitespace, so the content itself gives no
            // early reason to stop reading.
            static const QByteArray chunk(64 * 1024, ' ');
            // A new chunk is added only while less than 256 KiB waits, so under 320 KiB is ever
            // queued. This matters because client and server share one process: a server that
            // queued the whole body would spoil the peak memory measured by the test.
            while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState
                && socket->bytesToWrite() < 4 * chunk.size()) {
                const qint64 size = std::min<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), size);
                *left -= size;
                bodyBytesSent += size;
            }
            // For an answer without a length this close is what marks the end of the body.
            if (*left == 0)
                socket->disconnectFromHost();
        };
        // Each time the socket has passed some bytes on, the buffer is filled up again. The direct
        // call after it starts the first round.
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The peak of this process's resident memory since the last reset, in bytes.
qint64 peakMemory()
{
    // Reads Linux's /proc, and gives -1 if the file can't be opened or holds no such line. The
    // caller demands a peak above zero, so a failed reading fails the test instead of passing as a
    // small number.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Read in one go, since files in /proc report a size of zero and can't be measured beforehand.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmHWM:   12345 kB" the six characters of the label are dropped, the rest is
        // trimmed and its first word taken: 12345 * 1024 gives 12641280 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Writing 5 to clear_refs makes Linux set the peak back to the current resident size. Without it,
// the peak of an earlier row would count against the next one.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Catches what would open in the web browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // Called by its name, which initTestCase() passes as the text "open". It must stay a slot that
    // takes one QUrl; a rename would still compile but no link would be caught.
    void open(const QUrl &url) { opened.append(url); }
};

QStringList s_log;
QtMessageHandler s_previousHandler = nullptr;

// Records the message first and then passes it on, so the test's normal output is kept. The null
// check covers messages that come before the previous handler is stored.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_log.append(message);
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

// The values go in as raw JSON, so the caller decides their type: 1.9 becomes a number, while
// "\"1.9\"" becomes a string and makes the invalid document of the "text" site.
QByteArray published(const QByteArray &version, const QByteArray &subVersion)
{
    return "{\"version\": " + version + ", \"sub_version\": " + subVersion + "}";
}

} // namespace

// Lets an Outcome travel in a QVariant, which the data column and the reading of the signal's
// argument both need. The macro has to stand at global scope.
Q_DECLARE_METATYPE(AutoUpdate::Outcome)

class TestAutoUpdate : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase() once, then init() before every data row, and cleanupTestCase()
    // at the end. A function ending in _data fills the table for the test of the same name.
    void initTestCase();
    void init();
    void cleanupTestCase();
    void isNewer_data();
    void isNewer();
    void check_data();
    void check();
    void turnedOff();
    void hostileServerGivenUp_data();
    void hostileServerGivenUp();

private:
    TestWebServer m_server;
    UrlCatcher m_urls;
};

void TestAutoUpdate::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Keeps a proxy set on the machine from taking the requests meant for 127.0.0.1.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QVERIFY(m_server.listen());
    // Both schemes are caught, so the link is recorded whichever of them the download page uses,
    // and no browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    s_previousHandler = qInstallMessageHandler(captureMessage);

    // The part AutoUpdate adds to the base URL itself. The first path segment before it names the
    // site that a test row selects.
    const QByteArray doc = "/vossa-cardela/version.json";
    m_server.answers.insert("/same" + doc, { 200, published("1.8", "10"), {}, false });
    m_server.answers.insert("/sub" + doc, { 200, published("1.8", "11"), {}, false });
    m_server.answers.insert("/minor" + doc, { 200, published("1.9", "0"), {}, false });
    // Versions compare as numbers, so 1.79 lies below 1.8 even with a sub version of 99.
    m_server.answers.insert("/older" + doc, { 200, published("1.79", "99"), {}, false });
    m_server.answers.insert("/text" + doc, { 200, published("\"1.9\"", "0"), {}, false });
    m_server.answers.insert("/array" + doc, { 200, "[]", {}, false });
    m_server.answers.insert("/garbage" + doc, { 200, "<html>", {}, false });
    // The target is given as a bare path, so the client has to resolve it against the address it
    // asked first.
    m_server.answers.insert("/moving" + doc, { 302, QByteArray(), "/moved/version.json", false });
    m_server.answers.insert("/moved/version.json", { 200, published("1.9", "0"), {}, false });
    m_server.answers.insert("/silent" + doc, { 200, QByteArray(), {}, true });
    constexpr qint64 GiB = 1024LL * 1024 * 1024;
    m_server.answers.insert("/huge" + doc, { 200, {}, {}, false, GiB, true, 0 });
    m_server.answers.insert("/endless" + doc, { 200, {}, {}, false, GiB, false, 0 });
    // 1000 bytes at one per 300 ms would take 300 seconds, far beyond the limits set in the test.
    m_server.answers.insert("/trickle" + doc, { 200, {}, {}, false, 1000, true, 300 });
    // Exactly the largest size that is still accepted, the other side of the limit from the two 1
    // GiB answers.
    m_server.answers.insert("/just" + doc, { 200, {}, {}, false, AutoUpdate::maxAnswerBytes, true, 0 });
}

void TestAutoUpdate::init()
{
    // Without this the base URL of one row, or the switch that turnedOff() stores, would still be
    // in force for the rows after it.
    QSettings settings(QLatin1String(Startup::organizationName), QLatin1String(Startup::applicationName));
    settings.clear();
    m_urls.opened.clear();
    m_server.requested.clear();
    s_log.clear();
}

void TestAutoUpdate::cleanupTestCase()
{
    // The hooks are global and point into this test, so they are taken out before m_urls is
    // destroyed.
    qInstallMessageHandler(s_previousHandler);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

// Expected against the running version 1.8.10: the version number decides first, and the sub
// version counts only when the versions are equal. So 1.9.0 is newer although 0 is below 10.
void TestAutoUpdate::isNewer_data()
{
    QTest::addColumn<double>("version");
    QTest::addColumn<int>("subVersion");
    QTest::addColumn<bool>("newer");

    QTest::newRow("1.8.10 is this one") << 1.8 << 10 << false;
    QTest::newRow("1.8.11") << 1.8 << 11 << true;
    QTest::newRow("1.8.9") << 1.8 << 9 << false;
    QTest::newRow("1.9.0") << 1.9 << 0 << true;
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

// The logged column is a part of a log line, not the whole. An empty answer column means that no
// message box may appear at all.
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
    // No answer is registered for this site, so the server's default 404 is used.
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
        // The settings object ends with this block, which writes the value out before AutoUpdate
        // is created.
        QSettings settings(QLatin1String(Startup::organizationName), QLatin1String(Startup::applicationName));
        settings.setValue(AutoUpdate::baseUrlKey, m_server.baseUrl(site));
    }
    AutoUpdateTiming timing;
    // Short, so that the site that never answers fails after half a second.
    timing.transferTimeoutMs = 500;
    AutoUpdate update(dataDir.path(), timing);
    QSignalSpy checked(&update, &AutoUpdate::checked);

    // The event loop keeps running while the answer is awaited.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);

    update.checkForUpdate();
    // Nothing may be reported before the call returns: the result has to come later, through the
    // event loop.
    QCOMPARE(checked.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 10000);
    QCOMPARE(checked.first().first().value<AutoUpdate::Outcome>(), outcome);
    // The filter finds lines containing the text, and exactly one is wanted, so a result that is
    // logged twice fails as well.
    QVERIFY2(s_log.filter(logged).size() == 1, qPrintable(s_log.join('\n')));
    QVERIFY(s_log.contains(QStringLiteral("version retrieved locally 1.8 . 10")));
    // Only the first request is compared, since the redirect row makes a second one to
    // "/moved/version.json".
    QCOMPARE(m_server.requested.value(0), "/" + site.toLatin1() + "/vossa-cardela/version.json");
    // The 500 ms wait leaves room for about 50 ticks of 10 ms. Asking for 10 allows for a slow
    // machine but still fails if the wait blocks the event loop.
    if (site == QLatin1String("silent"))
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));

    // The local file holds the running version, and only that.
    QFile local(dataDir.filePath("version.json"));
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(local.readAll()).object(),
        (QJsonObject { { "version", 1.8 }, { "sub_version", 10 } }));

    // Turns null when the box is destroyed, which is how the end of the test sees that it is gone.
    // The box is searched among the top-level widgets because the test holds no pointer to it.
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
    // they are compared.
    texts.sort();
    QCOMPARE(texts, (QStringList { "Download latest version", "Ignore" }));
    QVERIFY(clicked);
    QTest::mouseClick(clicked, Qt::LeftButton);
    // Keeps the event loop running until the box is deleted; hiding it would not be enough to
    // clear the pointer.
    QTRY_VERIFY(!box);
    if (answer == QLatin1String("Ignore"))
        QVERIFY(m_urls.opened.isEmpty());
    else
        QCOMPARE(m_urls.opened, (QList<QUrl> { AutoUpdate::downloadPage() }));
}

void TestAutoUpdate::turnedOff()
{
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    {
        QSettings settings(QLatin1String(Startup::organizationName), QLatin1String(Startup::applicationName));
        // This site offers 1.9.0, so a check that ignored the switch would have something newer to
        // find.
        settings.setValue(AutoUpdate::baseUrlKey, m_server.baseUrl("minor"));
        settings.setValue(AutoUpdate::enabledKey, false);
    }
    AutoUpdate update(dataDir.path());
    QSignalSpy checked(&update, &AutoUpdate::checked);
    update.checkForUpdate();
    // Read straight after the call, without an event loop in between: a check that is turned off
    // reports at once. The local version file is written all the same.
    QCOMPARE(checked.count(), 1);
    QCOMPARE(checked.first().first().value<AutoUpdate::Outcome>(), AutoUpdate::Outcome::Disabled);
    QVERIFY(QFile::exists(dataDir.filePath("version.json")));
    QCOMPARE(m_server.requested.size(), 0);
}

void TestAutoUpdate::hostileServerGivenUp_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("logged");

    // The size in the text is AutoUpdate::maxAnswerBytes, and the 2 s further down is this test's
    // totalTimeoutMs. A change to either value needs the matching row changed too.
    QTest::newRow("1 GiB with its length") << "huge"
                                           << "- the answer is larger than 65536 bytes";
    QTest::newRow("1 GiB without a length") << "endless"
                                            << "- the answer is larger than 65536 bytes";
    // Each byte comes before the transfer timeout: only the total limit ends it.
    QTest::newRow("a byte every 0.3 s") << "trickle"
                                        << "- no complete answer within 2 s";
    // 64 KiB of spaces is read whole: not a JSON object.
    QTest::newRow("64 KiB exactly") << "just"
                                    << "invalid version.json file retrieved from the network";
}

// A server that sends too much, or too slowly, is given up with a log line
// within the total limit, and the answer never fills the memory.
void TestAutoUpdate::hostileServerGivenUp()
{
    QFETCH(QString, site);
    QFETCH(QString, logged);

    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    {
        QSettings settings(QLatin1String(Startup::organizationName), QLatin1String(Startup::applicationName));
        settings.setValue(AutoUpdate::baseUrlKey, m_server.baseUrl(site));
    }
    AutoUpdateTiming timing;
    // With a byte every 300 ms the 1500 ms without traffic are never reached, so the slow answer
    // runs into the total of 2000 ms after about six bytes.
    timing.transferTimeoutMs = 1500;
    timing.totalTimeoutMs = 2000;
    AutoUpdate update(dataDir.path(), timing);
    QSignalSpy checked(&update, &AutoUpdate::checked);
    m_server.bodyBytesSent = 0;
    // Has to come right before the check, so that the peak covers this row alone.
    QVERIFY(resetPeakMemory());
    QElapsedTimer clock;
    clock.start();
    update.checkForUpdate();
    // Waits much longer than the limit under test, so that a late result still arrives and the
    // checks below can report its time and memory.
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 60000);
    const qint64 elapsedMs = clock.elapsed();
    const qint64 peak = peakMemory();

    const QString why = QStringLiteral("%1 ms, peak %2 MB, %3 body bytes sent; log:\n%4")
                            .arg(elapsedMs)
                            .arg(peak / 1e6)
                            .arg(m_server.bodyBytesSent)
                            .arg(s_log.join('\n'));
    QVERIFY2(s_log.filter(logged).size() == 1, qPrintable(why));
    const bool invalid = site == QLatin1String("just");
    QCOMPARE(checked.first().first().value<AutoUpdate::Outcome>(),
        invalid ? AutoUpdate::Outcome::Invalid : AutoUpdate::Outcome::Failed);
    // The server's buffers count too, as both ends share the process. A client that stored the 1
    // GiB body would go far past 300 MB.
    QVERIFY2(peak > 0 && peak < 300 * 1000 * 1000, qPrintable(why));
    // Given up at the limit (with room for a loaded machine), not at the end of the body.
    QVERIFY2(elapsedMs < timing.totalTimeoutMs + 10000, qPrintable(why));
    // The lower bound shows that the total limit ended the check and not something earlier; 100 ms
    // are allowed for a timer that fires a little early. Fewer than 1000 bytes means that the body
    // was not complete.
    if (site == QLatin1String("trickle"))
        QVERIFY2(elapsedMs >= timing.totalTimeoutMs - 100 && m_server.bodyBytesSent < 1000, qPrintable(why));
    // More than the limit must have been sent, since without a length the client has to count what
    // arrives. The "huge" site has no such check, as its header already states the size.
    if (site == QLatin1String("endless"))
        QVERIFY2(m_server.bodyBytesSent > AutoUpdate::maxAnswerBytes, qPrintable(why));
}

// The message box and the mouse click need a full application object, so this is not the guiless
// variant. The .moc file is included because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestAutoUpdate)
#include "tst_autoupdate.moc"
