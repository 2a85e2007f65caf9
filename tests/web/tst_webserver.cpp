/*
 * Runs the browser remote's server inside the test process and talks to it over real loopback
 * sockets, so server and client share one thread and the server only answers while a test lets
 * events run. init() builds a fresh session, pairing store and server for each test or data row,
 * and cleanup() takes them down in reverse. Most tests first call pair() for a token, then send
 * raw HTTP through exchange() or open a WebSocket that appends its messages to a list the test
 * owns. Effects are checked in those answers, in the machines' parameters and in the captured log,
 * which init() empties along with the stored settings.
 */
#include <QNetworkRequest>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <memory>

#include "machine.h"
#include "machineparameter.h"
#include "oscrequesthandler.h"
#include "oscsubscriptions.h"
#include "parameter.h"
#include "system.h"
#include "oscpeerfilter.h"
#include "webclient.h"
#include "webmeterfeeds.h"
#include "webhttprequest.h"
#include "webpairing.h"
#include "webserver.h"
#include "workspaceview.h"

namespace {

// One more than 65535, the largest quint16, which is the type init() casts the sender of a device
// message to. The WebSocket tests spell the number out in their paths, so a change here has to be
// made there too.
constexpr int Proc = 65536; // a virtual Pelion in the session
constexpr int Orphan = 300; // a Pelion found on the network, not in the session

// Shared by the message handler and the tests, which search it for log lines and for leaked
// tokens.
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;

// Keeps every message for the tests. Info messages stop here to keep the flood of write logs off
// the output, while warnings and errors still reach the handler that was installed before.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    capturedLog.append(text);
    if (type != QtInfoMsg)
        previousHandler(type, context, text);
}

} // namespace

// The browser remote's server on the loopback address against virtual
// machines: what an unpaired browser gets (nothing but the pairing page),
// the bounds of a request, pairing by PIN with only a hash stored, the
// WebSocket carrying the remote control's requests, read-only, limits.
class TstWebServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requests_data();
    void requests();
    void pairingStoresOnlyAHash();
    void wrongPinsEndTheRequest();
    void webSocketNeedsTokenAndOrigin();
    void webSocketWritesThroughTheParameters();
    void metersAreSharedBetweenBrowsers();
    void readOnlyRefusesWrites_data();
    void readOnlyRefusesWrites();
    void floodIsBounded();
    void revokingClosesTheBrowser();
    void connectionsAreBounded();

private:
    // The whole answer to the bytes, the connection closed by the server.
    QByteArray exchange(const QByteArray &bytes);
    // The extra headers have to be whole lines, each ending in CR LF, because only the blank line
    // is added after them.
    QByteArray get(const QByteArray &path, const QByteArray &extraHeaders = QByteArray());
    // Returns the token of a newly paired browser named Tablet, or an empty array if the server
    // refused.
    QByteArray pair();
    // A WebSocket with the cookie (and the origin), open or not.
    std::unique_ptr<QWebSocket> openWebSocket(
        const QByteArray &token, const QString &origin, QStringList *received);
    // The port is known only once the server has started, so this can't be used in the _data()
    // functions, which run before init().
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(m_server->port()); }

    // The server is given plain pointers to the other two. Declared last, it is destroyed first,
    // even where cleanup() has not run.
    std::unique_ptr<System> m_system;
    std::unique_ptr<WebPairing> m_pairing;
    std::unique_ptr<WebServer> m_server;
};

void TstWebServer::initTestCase()
{
    // The two names decide where a default QSettings keeps its data. init() clears that store, so
    // the test needs an application name of its own.
    QCoreApplication::setOrganizationName(QStringLiteral("Vossa"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_webserver"));
    previousHandler = qInstallMessageHandler(capture);
}

void TstWebServer::init()
{
    // Pairings are kept in the settings, so without this a browser paired by an earlier test would
    // still be known, and the counts of stored tokens would be off.
    QSettings().clear();
    capturedLog.clear();
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200);
    m_system->actionAddVirtualMachine();
    // A message from a device number the session doesn't hold makes that device an orphan, which
    // gives the tests a machine that exists but must stay out of reach.
    m_system->onComMessage(ComMessage(
        quint16(Orphan), ComMessage::Write, QStringLiteral("model_name"), QStringLiteral("Pelion")));
    QVERIFY(m_system->machineMap().contains(Proc));
    QVERIFY(m_system->orphanMap().contains(Orphan));
    WebTiming timing;
    // Long enough for an ordinary exchange, short enough that connectionsAreBounded() can wait for
    // idle connections to time out.
    timing.requestTimeoutMs = 1500;
    timing.flushIntervalMs = 10;
    m_pairing = std::make_unique<WebPairing>(timing);
    m_server = std::make_unique<WebServer>(m_system.get(), m_pairing.get(), timing);
    const QHostAddress loopback(QHostAddress::LocalHost);
    // Set before start(), so that the filter already applies to the first connection.
    m_server->setPeerFilter(OscPeerFilter(loopback, QString()));
    QString why;
    // Port 0 lets the system pick a free port, so runs side by side don't collide. host() and
    // exchange() ask the server which one it got.
    QVERIFY2(m_server->start(loopback, 0, &why), qPrintable(why));
}

void TstWebServer::cleanup()
{
    // The server goes first because it works with the pairing and the system through plain
    // pointers.
    m_server.reset();
    m_pairing.reset();
    m_system.reset();
}

// Relies on the server closing the connection after its answer. If it doesn't, the loop gives up
// after 10 seconds and returns what has arrived so far.
QByteArray TstWebServer::exchange(const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(bytes);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 10000) {
        // waitForReadyRead() serves this socket alone. The server lives in the same thread and
        // needs the event loop to accept, read and answer, so without this line no answer would
        // come.
        QCoreApplication::processEvents();
        socket.waitForReadyRead(20);
        answer += socket.readAll();
    }
    // Bytes that came in together with the close are still buffered when the loop ends.
    answer += socket.readAll();
    return answer;
}

QByteArray TstWebServer::get(const QByteArray &path, const QByteArray &extraHeaders)
{
    return exchange("GET " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n" + extraHeaders + "\r\n");
}

QByteArray TstWebServer::pair()
{
    // Asks the pairing object directly instead of posting to the server, since the PIN has to be
    // read from that object anyway. Only the confirmation goes over HTTP, because its answer
    // carries the token.
    const QString id = m_pairing->request(QStringLiteral("127.0.0.1"), QStringLiteral("Tablet"));
    const QByteArray body
        = "{\"request\":\"" + id.toLatin1() + "\",\"pin\":\"" + m_pairing->pendingPin().toLatin1() + "\"}";
    const QByteArray answer = exchange("POST /pair/confirm HTTP/1.1\r\nHost: " + host()
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const int at = answer.indexOf("cardela_token=");
    if (!answer.startsWith("HTTP/1.1 200") || at < 0)
        return QByteArray();
    // The cookie name with its equals sign is 14 characters long. With the name at 100 and the
    // semicolon at 178, the token starts at 114 and is 178 - 100 - 14 = 64 characters long.
    return answer.mid(at + 14, answer.indexOf(';', at) - at - 14);
}

std::unique_ptr<QWebSocket> TstWebServer::openWebSocket(
    const QByteArray &token, const QString &origin, QStringList *received)
{
    auto socket = std::make_unique<QWebSocket>(origin);
    // The lambda keeps the bare pointer, so the list must outlive the socket. The tests declare
    // the list first, which destroys it last.
    connect(socket.get(), &QWebSocket::textMessageReceived, socket.get(),
        [received](const QString &text) { received->append(text); });
    QNetworkRequest request(QUrl(QStringLiteral("ws://%1/ws").arg(QString::fromLatin1(host()))));
    // With an empty token no cookie header is sent, which is how a browser that never paired
    // looks.
    if (!token.isEmpty())
        request.setRawHeader("Cookie", "cardela_token=" + token);
    socket->open(request);
    // Refused or open: the callers check which.
    const bool settled = QTest::qWaitFor(
        [&] {
            return socket->state() != QAbstractSocket::ConnectingState
                && socket->state() != QAbstractSocket::HostLookupState;
        },
        5000);
    Q_UNUSED(settled)
    return socket;
}

void TstWebServer::requests_data()
{
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    // A text the answer must hold (empty: none), and one it must never hold.
    QTest::addColumn<QByteArray>("holds");

    // The @ stands for the host and port, which requests() fills in once the server runs. It
    // replaces every @ in a request, so a row can't use the character for anything else.
    const QByteArray h = "Host: @\r\n";
    QTest::newRow("unpaired page is the pairing page") << false << "GET / HTTP/1.1\r\n" + h + "\r\n"
                                                       << QByteArray("200") << QByteArray("pairStep1");
    QTest::newRow("unpaired script") << false << "GET /app.js HTTP/1.1\r\n" + h + "\r\n"
                                     << QByteArray("401") << QByteArray();
    QTest::newRow("unpaired unknown") << false << "GET /x HTTP/1.1\r\n" + h + "\r\n"
                                      << QByteArray("401") << QByteArray();
    QTest::newRow("pairing script") << false << "GET /pair.js HTTP/1.1\r\n" + h + "\r\n"
                                    << QByteArray("200") << QByteArray("pair/confirm");
    QTest::newRow("paired page") << true << "GET / HTTP/1.1\r\n" + h + "\r\n"
                                 << QByteArray("200") << QByteArray("/app.js");
    QTest::newRow("paired script") << true << "GET /app.js HTTP/1.1\r\n" + h + "\r\n"
                                   << QByteArray("200") << QByteArray("WebSocket");
    // This row and the next two carry a valid token, so the 404 comes from the path itself and not
    // from a missing pairing.
    QTest::newRow("dot dot") << true << "GET /../../../etc/passwd HTTP/1.1\r\n" + h + "\r\n"
                             << QByteArray("404") << QByteArray();
    QTest::newRow("escaped dot dot") << true << "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + h + "\r\n"
                                     << QByteArray("404") << QByteArray();
    QTest::newRow("resource path") << true << "GET /:/web/app.js HTTP/1.1\r\n" + h + "\r\n"
                                   << QByteArray("404") << QByteArray();
    // What follows the question mark plays no part in choosing the file, so the script is served
    // as usual.
    QTest::newRow("query") << true << "GET /app.js?../../etc/passwd HTTP/1.1\r\n" + h + "\r\n"
                           << QByteArray("200") << QByteArray("WebSocket");
    QTest::newRow("absolute target") << true << "GET http://x/etc/passwd HTTP/1.1\r\n" + h + "\r\n"
                                     << QByteArray("400") << QByteArray();
    QTest::newRow("not http") << false << QByteArray("HELLO\r\n\r\n") << QByteArray("400") << QByteArray();
    // One header of 9000 bytes makes the head too long, although the number of headers is small.
    QTest::newRow("head too large") << false
                                    << "GET / HTTP/1.1\r\n" + h + "X: " + QByteArray(9000, 'a') + "\r\n\r\n"
                                    << QByteArray("431") << QByteArray();
    QByteArray many;
    // One more than the limit even before the Host header is counted, while each line stays short,
    // so the count is what is refused and not the size.
    for (int i = 0; i < WebHttpRequest::MaxHeaders + 1; ++i)
        many += "X-" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("too many headers") << false << "GET / HTTP/1.1\r\n" + h + many + "\r\n"
                                      << QByteArray("431") << QByteArray();
    // Only the announced length is sent and no body follows, so the 413 has to come from the
    // header alone. A server waiting for the 5000 bytes would not give this answer.
    QTest::newRow("body too large") << false
                                    << "POST /pair/request HTTP/1.1\r\n" + h + "Content-Length: 5000\r\n\r\n"
                                    << QByteArray("413") << QByteArray();
    QTest::newRow("chunked body") << false
                                  << "POST /pair/request HTTP/1.1\r\n" + h
            + "Transfer-Encoding: chunked\r\n\r\n"
                                  << QByteArray("411") << QByteArray();
    // The cookie is valid here, yet a Host that isn't the server's own address is refused. A token
    // alone is not enough.
    QTest::newRow("named host") << true << QByteArray("GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n")
                                << QByteArray("403") << QByteArray();
    QTest::newRow("no host") << true << QByteArray("GET / HTTP/1.1\r\n\r\n") << QByteArray("403")
                             << QByteArray();
    // Pairing requests come from browsers without a token, so the origin is what keeps other web
    // pages from starting one.
    QTest::newRow("other origin") << false
                                  << "POST /pair/request HTTP/1.1\r\n" + h
            + "Origin: http://evil.example\r\nContent-Length: 2\r\n\r\n{}"
                                  << QByteArray("403") << QByteArray();
    QTest::newRow("method") << true << "DELETE / HTTP/1.1\r\n" + h + "\r\n"
                            << QByteArray("405") << QByteArray();
}

void TstWebServer::requests()
{
    QFETCH(bool, paired);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, holds);
    request.replace("@", host());
    if (paired) {
        const QByteArray token = pair();
        QVERIFY(!token.isEmpty());
        // Puts the cookie in front of the blank line that ends the head. The paired rows have no
        // body and so hold that sequence once. The token comes second in the cookie, so the server
        // has to find it by name among others.
        request.replace("\r\n\r\n", "\r\nCookie: theme=dark; cardela_token=" + token + "\r\n\r\n");
    }
    const QByteArray answer = exchange(request);
    // The space after the status makes the whole code match, not just its beginning.
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status + ' '), answer.left(200).constData());
    if (!holds.isEmpty())
        QVERIFY2(answer.contains(holds), answer.left(400).constData());
    // Nothing of the file system, and nothing of the show.
    QVERIFY(!answer.contains("root:"));
    // The application script opens the socket with these words, so finding them would mean an
    // unpaired browser got more than the pairing page.
    if (!paired)
        QVERIFY(!answer.contains("new WebSocket"));
}

void TstWebServer::pairingStoresOnlyAHash()
{
    const QByteArray token = pair();
    QCOMPARE(token.size(), 64);
    QVERIFY(m_pairing->pendingPin().isEmpty());
    QCOMPARE(m_pairing->clientOf(token), QStringLiteral("Tablet"));
    QSettings settings;
    // Writes pending changes out, since the raw file is searched for the token below.
    settings.sync();
    const QVariantList stored = settings.value(QLatin1String(WebPairing::TokensKey)).toList();
    QCOMPARE(stored.size(), 1);
    QVERIFY(!stored.first().toMap().value(QStringLiteral("hash")).toByteArray().contains(token));
    // Searches the file as a whole, so that the token would also be found under some other key
    // than the hash.
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(token));
    for (const QString &line : qAsConst(capturedLog))
        QVERIFY2(!line.contains(QString::fromLatin1(token)), qPrintable(line));
    // A restart knows the browser again.
    WebPairing again;
    again.load(settings);
    QCOMPARE(again.clientOf(token), QStringLiteral("Tablet"));
    // A token of the right length that was never issued, and an empty one, must not match any
    // stored entry.
    QVERIFY(again.clientOf(QByteArray(64, 'a')).isEmpty());
    QVERIFY(again.clientOf(QByteArray()).isEmpty());
}

void TstWebServer::wrongPinsEndTheRequest()
{
    const QString id = m_pairing->request(QStringLiteral("127.0.0.1"), QStringLiteral("Phone<script>"));
    // The name comes from the browser and is shown to the user, so the angle brackets are dropped:
    // Phone<script> becomes Phonescript.
    QCOMPARE(m_pairing->pendingClient(), QStringLiteral("Phonescript"));
    const QString pin = m_pairing->pendingPin();
    QCOMPARE(pin.size(), 6);
    // A fixed wrong PIN could by chance be the right one, so a second is kept ready for that case.
    const QString wrong
        = pin == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    // Runs one time fewer than the limit. If the limit were 3, attempts 1 and 2 would leave the
    // PIN pending and the next one, below, would end the request.
    for (int attempt = 1; attempt < WebPairing::MaxAttempts; ++attempt)
        QVERIFY(m_pairing->confirm(id, wrong).isEmpty());
    QCOMPARE(m_pairing->pendingPin(), pin);
    QVERIFY(m_pairing->confirm(id, wrong).isEmpty());
    QVERIFY(m_pairing->pendingPin().isEmpty());
    // Even the right PIN is too late now.
    QVERIFY(m_pairing->confirm(id, pin).isEmpty());
    // A newer request from the same browser's host replaces the older one,
    // and many hosts keep only the newest few.
    const QString first = m_pairing->request(QStringLiteral("10.0.0.1"), QStringLiteral("B"));
    const QString firstPin = m_pairing->pendingPin();
    m_pairing->request(QStringLiteral("10.0.0.1"), QStringLiteral("B"));
    QVERIFY(m_pairing->confirm(first, firstPin).isEmpty());
    const QString oldest = m_pairing->request(QStringLiteral("10.0.0.2"), QStringLiteral("C"));
    const QString oldestPin = m_pairing->pendingPin();
    for (int n = 3; n < 3 + WebPairing::MaxPending; ++n)
        m_pairing->request(QStringLiteral("10.0.0.%1").arg(n), QStringLiteral("D"));
    QVERIFY(m_pairing->confirm(oldest, oldestPin).isEmpty());
    // None of the confirmations above may have left a paired browser behind.
    QVERIFY(m_pairing->clients().isEmpty());
}

void TstWebServer::webSocketNeedsTokenAndOrigin()
{
    const QByteArray token = pair();
    QStringList received;
    // Each refusal lacks one thing: first the token, then a token that was issued, then an origin
    // that is the server's own.
    auto stranger = openWebSocket(QByteArray(), QString(), &received);
    QVERIFY(stranger->state() != QAbstractSocket::ConnectedState);
    auto forged = openWebSocket(QByteArray(64, 'f'), QString(), &received);
    QVERIFY(forged->state() != QAbstractSocket::ConnectedState);
    auto otherSite = openWebSocket(token, QStringLiteral("http://evil.example"), &received);
    QVERIFY(otherSite->state() != QAbstractSocket::ConnectedState);
    QVERIFY(received.isEmpty());
    QCOMPARE(m_server->clientCount(), 0);
    auto paired = openWebSocket(token, QStringLiteral("http://") + QString::fromLatin1(host()), &received);
    QCOMPARE(paired->state(), QAbstractSocket::ConnectedState);
    // The greeting is sent unasked after the handshake, and tells the page its name and whether it
    // may write.
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first(), QStringLiteral(R"({"hello":{"client":"Tablet","readOnly":false}})"));
}

void TstWebServer::webSocketWritesThroughTheParameters()
{
    const QByteArray token = pair();
    QStringList received;
    auto socket = openWebSocket(token, QString(), &received);
    QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    Machine *proc = m_system->machineMap().value(Proc);
    // Counts the writes that reach the machine, so the dropped requests further down can be shown
    // to have changed nothing.
    QSignalSpy written(proc, &Machine::parameterWritten);
    socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machine/65536/in/1/mute","v":[true]})"));
    socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machine/65536/out/2/gain/norm","v":[0.66]})"));
    QTRY_COMPARE(proc->parameter(QStringLiteral("in/1/mute"))->value().toBool(), true);
    // The norm path takes a position on the control's range, not a level: 0.66 has to land within
    // 0.6 of zero.
    QTRY_VERIFY(std::abs(proc->parameter(QStringLiteral("out/2/gain"))->value().toDouble()) < 0.6);
    QCOMPARE(written.count(), 2);
    // Every write in the log with the client.
    QTRY_VERIFY(capturedLog.filter(QStringLiteral("Browser write from Tablet (127.0.0.1:")).size() == 2);
    // Malformed requests are dropped, the connection stays.
    socket->sendTextMessage(QStringLiteral("not json"));
    socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machine/65536/in/1/mute","v":[{"x":1}]})"));
    socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machine/65536/in/1/mute","v":[1,2,3,4,5]})"));
    socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machine/65536/out/2/gain","v":[1e999]})"));
    // A machine that is not in the session is neither asked nor written.
    socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machine/300/in/1/mute","v":[true]})"));
    // Also marks the end of the batch. Messages on one socket keep their order, so once this
    // answer is in, those before it have been handled and the checks on errors and write counts
    // mean something.
    socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machines"})"));
    QTRY_VERIFY(received.join(QLatin1Char('\n')).contains(QStringLiteral("Pelion")));
    const QString all = received.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(
                 QStringLiteral(R"(["/vossa/error",["/vossa/machine/300/in/1/mute","not in the session"]])")),
        qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral(R"(["/vossa/machine",[65536,)")), qPrintable(all));
    QCOMPARE(
        m_system->orphanMap().value(Orphan)->parameter(QStringLiteral("in/1/mute"))->value().toBool(), false);
    QCOMPARE(written.count(), 2);
    QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    // A subscription brings a change made elsewhere (the window, the front panel).
    received.clear();
    socket->sendTextMessage(
        QStringLiteral(R"({"a":"/vossa/subscribe","v":["/vossa/machine/*/in/*/mute",60]})"));
    QTRY_VERIFY(m_server->handler()->subscriptions()->count() == 1);
    QTest::qWait(50);
    // parameter() returns the general type, and write() needs the typed one. The cast gives null
    // if the parameter holds another type, so the type here has to match the machine's.
    dynamic_cast<MachineParameter<bool> *>(proc->parameter(QStringLiteral("in/2/mute")))->write(true);
    QTRY_VERIFY2(
        received.join(QString()).contains(QStringLiteral(R"(["/vossa/machine/65536/in/2/mute",[true]])")),
        qPrintable(received.join(QString())));
    // Meters come as the subscriptions bundle them, to a tenth of a dB.
    received.clear();
    socket->sendTextMessage(
        QStringLiteral(R"({"a":"/vossa/subscribe","v":["/vossa/machine/65536/in/1/meter",60]})"));
    QTRY_VERIFY(m_server->handler()->subscriptions()->count() == 2);
    QTest::qWait(50);
    // The first at once, the others within the meter interval together.
    for (const double level : { -30.0, -20.0, -12.34 })
        dynamic_cast<MachineParameter<double> *>(proc->parameter(QStringLiteral("in/1/meter")))->write(level);
    // -12.34 arrives rounded as -12.3. Whether -20 is sent on the way is left open, as a newer
    // level may replace it within the interval.
    QTRY_VERIFY2(
        received.join(QString()).contains(QStringLiteral(R"(["/vossa/machine/65536/in/1/meter",[-12.3]])")),
        qPrintable(received.join(QString())));
    QVERIFY(
        received.join(QString()).contains(QStringLiteral(R"(["/vossa/machine/65536/in/1/meter",[-30]])")));
    // Leaving ends its subscriptions.
    socket->close();
    QTRY_COMPARE(m_server->handler()->subscriptions()->count(), 0);
}

void TstWebServer::metersAreSharedBetweenBrowsers()
{
    const QString pattern = QStringLiteral("/vossa/machine/65536/in/*/meter");
    const QString subscribe = QStringLiteral(R"({"a":"/vossa/subscribe","v":["%1",%2]})");
    QStringList receivedA;
    QStringList receivedB;
    // Each call to pair() gives a token of its own, so these are two browsers even though they
    // share a name and an address.
    auto a = openWebSocket(pair(), QString(), &receivedA);
    auto b = openWebSocket(pair(), QString(), &receivedB);
    QCOMPARE(a->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(b->state(), QAbstractSocket::ConnectedState);
    a->sendTextMessage(subscribe.arg(pattern).arg(60));
    b->sendTextMessage(subscribe.arg(pattern).arg(60));
    // One subscription for both, watched and bundled once.
    QTRY_COMPARE(m_server->meterFeeds()->feedCount(), 1);
    // The feed count is already 1 when the first browser has joined, so only the log shows that
    // the second one has too.
    QTRY_VERIFY(capturedLog.join(QLatin1Char('\n')).contains(QLatin1String("(2 following)")));
    QCOMPARE(m_server->handler()->subscriptions()->count(), 1);
    Machine *proc = m_system->machineMap().value(Proc);
    const auto meter = [proc](int input) {
        return dynamic_cast<MachineParameter<double> *>(
            proc->parameter(QStringLiteral("in/%1/meter").arg(input)));
    };
    // The last message holding every one of the texts.
    const auto last
        = [](const QStringList &received, const QString &holding, const QString &also = QString()) {
              for (int i = received.size() - 1; i >= 0; --i) {
                  if (received.at(i).contains(holding) && received.at(i).contains(also))
                      return received.at(i);
              }
              return QString();
          };
    // A frame of several meters: the same message, byte for byte, to both browsers.
    for (int round = 0; round < 3; ++round) {
        for (int input = 1; input <= 4; ++input)
            meter(input)->write(-10.0 * input - round);
    }
    const QString first = QStringLiteral(R"(["/vossa/machine/65536/in/1/meter",[-12]])");
    const QString fourth = QStringLiteral(R"(["/vossa/machine/65536/in/4/meter",[-42]])");
    QTRY_VERIFY2(!last(receivedA, first, fourth).isEmpty(), qPrintable(receivedA.join(QLatin1Char('\n'))));
    QTRY_COMPARE(last(receivedB, first, fourth), last(receivedA, first, fourth));
    QVERIFY(last(receivedA, first, fourth).startsWith(QLatin1String(R"({"u":[)")));

    // One leaving keeps the other's meters coming.
    a->sendTextMessage(QStringLiteral(R"({"a":"/vossa/unsubscribe","v":["%1"]})").arg(pattern));
    QTRY_VERIFY(capturedLog.join(QLatin1Char('\n')).contains(QLatin1String("Browser remote: meters")));
    receivedA.clear();
    receivedB.clear();
    QTest::qWait(100);
    meter(3)->write(-3.5);
    // Waits for the browser that stayed, so that the check on the other one is made after the new
    // level has been sent out.
    QTRY_VERIFY(!last(receivedB, QStringLiteral(R"(["/vossa/machine/65536/in/3/meter",[-3.5]])")).isEmpty());
    QVERIFY(last(receivedA, QStringLiteral("/meter")).isEmpty());
    QCOMPARE(m_server->meterFeeds()->feedCount(), 1);
    // Unsubscribing what it no longer holds is refused as for any subscription.
    a->sendTextMessage(QStringLiteral(R"({"a":"/vossa/unsubscribe","v":["%1"]})").arg(pattern));
    QTRY_VERIFY(!last(receivedA, QStringLiteral("/vossa/error")).isEmpty());
    // The last to leave ends the shared subscription, and what the devices send for it.
    b->close();
    QTRY_COMPARE(m_server->meterFeeds()->feedCount(), 0);
    QCOMPARE(m_server->handler()->subscriptions()->count(), 0);

    // Each browser's lease is its own: one not renewed ends.
    a->sendTextMessage(subscribe.arg(pattern).arg(1));
    QTRY_COMPARE(m_server->meterFeeds()->feedCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->meterFeeds()->feedCount(), 0, 10000);
    QCOMPARE(m_server->handler()->subscriptions()->count(), 0);

    // A browser holds a bounded number of meter patterns.
    receivedA.clear();
    // Each pattern names another machine, so none can share a feed. The lease above has run out
    // and the other browser is gone, so the count starts at zero and stops at the limit, with the
    // last request refused.
    for (int n = 1; n <= WebMeterFeeds::MaxPerClient + 1; ++n)
        a->sendTextMessage(subscribe.arg(QStringLiteral("/vossa/machine/%1/in/*/meter").arg(n)).arg(60));
    QTRY_VERIFY2(!last(receivedA, OscRequestHandler::TooManySubscriptions).isEmpty(),
        qPrintable(receivedA.join(QLatin1Char('\n'))));
    QCOMPARE(m_server->meterFeeds()->feedCount(), WebMeterFeeds::MaxPerClient);
}

void TstWebServer::readOnlyRefusesWrites_data()
{
    QTest::addColumn<bool>("setting");
    QTest::newRow("read-only setting") << true;
    // The window's monitoring view locks every parameter, for browsers too.
    QTest::newRow("monitoring view") << false;
}

void TstWebServer::readOnlyRefusesWrites()
{
    QFETCH(bool, setting);
    const QByteArray token = pair();
    // Set before the socket opens, because the greeting checked below reports the state at that
    // moment.
    if (setting)
        m_server->setReadOnly(true);
    else
        m_system->actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    QStringList received;
    auto socket = openWebSocket(token, QString(), &received);
    QTRY_VERIFY(!received.isEmpty());
    QCOMPARE(received.first(), QStringLiteral(R"({"hello":{"client":"Tablet","readOnly":true}})"));
    socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machine/65536/in/1/mute","v":[true]})"));
    // Without a value the same path is a question. Its answer shows both that reading still works
    // and that the write sent just before it had no effect.
    socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machine/65536/in/1/mute"})"));
    QTRY_VERIFY(
        received.join(QString()).contains(QStringLiteral(R"(["/vossa/machine/65536/in/1/mute",[false]])")));
    QVERIFY(received.join(QString()).contains(QStringLiteral("read-only")));
    QCOMPARE(
        m_system->machineMap().value(Proc)->parameter(QStringLiteral("in/1/mute"))->value().toBool(), false);
}

void TstWebServer::floodIsBounded()
{
    const QByteArray token = pair();
    QStringList received;
    auto socket = openWebSocket(token, QString(), &received);
    Machine *proc = m_system->machineMap().value(Proc);
    QSignalSpy written(proc, &Machine::parameterWritten);
    // The values alternate, so that each message asks for something other than the one before it.
    for (int n = 0; n < 1000; ++n)
        socket->sendTextMessage(QStringLiteral(R"({"a":"/vossa/machine/65536/in/1/mute","v":[%1]})")
                                    .arg(n % 2 ? QLatin1String("true") : QLatin1String("false")));
    socket->flush();
    QTRY_VERIFY(capturedLog.filter(QStringLiteral("too many requests")).size() >= 1);
    // Lets the server work through the rest of the messages before the writes are counted.
    QTest::qWait(200);
    // The burst, and what a second or so refills.
    QVERIFY2(written.count() >= WebClient::RequestBurst && written.count() < WebClient::RequestBurst + 300,
        qPrintable(QString::number(written.count())));
    // A message larger than allowed ends nothing but itself.
    socket->sendTextMessage(QString(WebClient::MaxMessageBytes + 10, QLatin1Char('x')));
    QTest::qWait(100);
    QVERIFY(m_server->clientCount() <= 1);
}

void TstWebServer::revokingClosesTheBrowser()
{
    const QByteArray token = pair();
    QStringList received;
    auto socket = openWebSocket(token, QString(), &received);
    QCOMPARE(m_server->clientCount(), 1);
    // Index 0 is the browser paired above, the only one since init() cleared the settings.
    QVERIFY(m_pairing->revoke(0));
    QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(m_server->clientCount(), 0);
    // The open socket and the token are separate things: closing the one would not help if the
    // other still opened the door to plain requests. The stored entry has to go as well, or a
    // restart would know the browser again.
    QVERIFY(get("/app.js", "Cookie: cardela_token=" + token + "\r\n").startsWith("HTTP/1.1 401"));
    QVERIFY(QSettings().value(QLatin1String(WebPairing::TokensKey)).toList().isEmpty());
}

void TstWebServer::connectionsAreBounded()
{
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int n = 0; n < WebServer::MaxPerHost; ++n) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(idle.back()->waitForConnected(5000));
    }
    // A connection counts as made for the client as soon as the system has queued it. The server
    // accepts it only when events run, and needs to have done so for its count to be full.
    QTest::qWait(100);
    // Has to come within the 1500 ms set in init(), before the first idle connection times out and
    // frees its place.
    QVERIFY(get("/").startsWith("HTTP/1.1 503"));
    // Connections that send nothing are closed after the request time.
    for (auto &socket : idle)
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 5000);
    // The timed-out connections must also give their places back, or this host would stay locked
    // out.
    QVERIFY(get("/").startsWith("HTTP/1.1 200"));
}

// Sets up a QCoreApplication, which gives the sockets their event loop without needing a display.
QTEST_GUILESS_MAIN(TstWebServer)
#include "tst_webserver.moc"
