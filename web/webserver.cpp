/*
 * Serves the browser page over HTTP and carries its messages over WebSocket, both on one TCP port.
 * accept() checks a socket against the filter and the limits, readRequest() waits for a whole
 * request, and then answer() sends a page or handles pairing, or upgrade() hands the socket to the
 * WebSocket server. webSocketConnected() turns the result into a WebClient, whose messages route()
 * passes to the page requests, the shared meter feeds or the OSC handler. Replies come back by
 * peer, first offered to the feeds and then to the client. dropClient() is where a client leaves
 * the lists.
 */
#include "webserver.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cmath>

#include "oscbundle.h"
#include "oscrequesthandler.h"
#include "oscsubscriptions.h"
#include "group.h"
#include "system.h"
#include "webclient.h"
#include "webeqcurve.h"
#include "webmeterfeeds.h"
#include "machine.h"
#include "webpairing.h"
#include "workspaceview.h"

// The page lives in this static library's resources; naming their
// initialiser keeps the linker from dropping them. Q_INIT_RESOURCE must be
// used outside any namespace.
static void initPageResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(web);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// What the server can send: each path of the table, the resource it
// serves, its type, and whether the browser must be paired for it.
struct Page
{
    const char *path;
    const char *resource;
    const char *type;
    bool paired;
};

const Page Pages[] = {
    { "/", ":/web/index.html", "text/html; charset=utf-8", true },
    { "/app.js", ":/web/app.js", "text/javascript; charset=utf-8", true },
    { "/style.css", ":/web/style.css", "text/css; charset=utf-8", false },
    { "/pair.js", ":/web/pair.js", "text/javascript; charset=utf-8", false },
};
// Stands in for "/" while the browser isn't paired. It is kept out of Pages because the lookup
// there goes by path, and this one has the same path as the main page.
const Page PairingPage = { "/", ":/web/pair.html", "text/html; charset=utf-8", false };

const char *reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// One answer per connection: Content-Length comes from the body, and disconnectFromHost() closes
// only after the waiting bytes are written. Each line in extraHeaders must bring its own "\r\n",
// because the blank line that ends the head follows directly.
void respond(QTcpSocket *socket, int status, const QByteArray &type = QByteArray(),
    const QByteArray &body = QByteArray(), const QByteArray &extraHeaders = QByteArray())
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!type.isEmpty())
        head += "Content-Type: " + type + "\r\n";
    head += "Cache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "X-Frame-Options: DENY\r\n"
            "Referrer-Policy: no-referrer\r\n"
            "Content-Security-Policy: default-src 'self'; img-src 'self' data:; frame-ancestors 'none'\r\n"
            "Connection: close\r\n";
    head += extraHeaders;
    head += "\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString peerKey(const QHostAddress &address, quint16 port)
{
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

} // namespace

WebServer::WebServer(System *system, WebPairing *pairing, const WebTiming &timing, QObject *parent)
    : QObject(parent)
    , m_system(system)
    , m_pairing(pairing)
    , m_timing(timing)
    , m_tcp(new QTcpServer(this))
    , m_webSockets(
          new QWebSocketServer(QStringLiteral("Vossa Cardela"), QWebSocketServer::NonSecureMode, this))
    , m_handler(new OscRequestHandler(system, OscTiming(), this))
    , m_meterFeeds(new WebMeterFeeds(m_handler->subscriptions(), this))
{
    initPageResources();
    m_tcp->setMaxPendingConnections(MaxConnections);
    m_webSockets->setHandshakeTimeout(timing.requestTimeoutMs);
    m_handler->setOrigin(QStringLiteral("Browser"), [this](const OscPeer &peer) {
        const WebClient *client = clientOf(peer);
        return client ? client->describe() : peer.toText();
    });
    connect(m_tcp, &QTcpServer::newConnection, this, &WebServer::accept);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &WebServer::webSocketConnected);
    connect(
        m_handler, &OscRequestHandler::reply, this, [this](const OscPeer &peer, const OscMessage &message) {
            // The feeds are asked first because their peers belong to no socket; a message for one
            // of them must not go on to the search for a client.
            if (m_meterFeeds->take(peer, message))
                return;
            if (WebClient *client = clientOf(peer))
                client->queue(message);
        });
    connect(m_handler, &OscRequestHandler::replyBundle, this,
        [this](const OscPeer &peer, const QByteArray &datagram) {
            if (m_meterFeeds->takeBundle(peer, datagram))
                return;
            if (WebClient *client = clientOf(peer))
                client->queueBundle(datagram);
        });
    if (pairing)
        connect(pairing, &WebPairing::revoked, this, &WebServer::cutRevoked);
    if (system)
        connect(system, &System::workspaceViewIdChanged, this, &WebServer::applyReadOnly);
    applyReadOnly();
}

WebServer::~WebServer()
{
    stop();
}

// Also serves as a restart, since whatever ran before is stopped first. If listening fails, the
// server stays stopped and `error`, which must not be null, holds the reason.
bool WebServer::start(const QHostAddress &bindAddress, quint16 port, QString *error)
{
    stop();
    if (!m_tcp->listen(bindAddress, port)) {
        *error = m_tcp->errorString();
        return false;
    }
    return true;
}

void WebServer::stop()
{
    m_tcp->close();
    // The keys are copied and the map emptied first, so no request is still on record while its
    // socket waits for deletion.
    const QList<QTcpSocket *> sockets = m_requests.keys();
    m_requests.clear();
    for (QTcpSocket *socket : sockets)
        socket->deleteLater();
    // A copy, because dropClient() takes each client out of m_clients during the loop.
    const QList<WebClient *> clients = m_clients;
    for (WebClient *client : clients)
        dropClient(client);
    m_meterFeeds->clear();
    m_handler->subscriptions()->clear();
    m_upgrading.clear();
}

bool WebServer::isRunning() const
{
    return m_tcp->isListening();
}

quint16 WebServer::port() const
{
    return m_tcp->serverPort();
}

void WebServer::setPeerFilter(const OscPeerFilter &filter)
{
    m_filter = filter;
    m_handler->setPeerFilter(filter);
}

void WebServer::setReadOnly(bool readOnly)
{
    m_readOnlySetting = readOnly;
    applyReadOnly();
}

bool WebServer::isReadOnly() const
{
    // Either condition is enough: in the monitoring view the remote is read-only even when the
    // setting allows changes.
    return m_readOnlySetting || (m_system && m_system->workspaceViewId() == WorkspaceView::MonitoringView);
}

void WebServer::applyReadOnly()
{
    const bool readOnly = isReadOnly();
    // Called on each change of view or setting, but browsers are told only when the outcome
    // differs. With the setting already on, for example, entering the monitoring view sends
    // nothing.
    if (readOnly == m_handler->readOnly())
        return;
    m_handler->setReadOnly(readOnly);
    for (WebClient *client : qAsConst(m_clients))
        client->hello(readOnly);
}

int WebServer::connectionsFrom(const QHostAddress &host) const
{
    int count = 0;
    // Each comparison adds 0 or 1. Sockets still sending a request and connected browsers both
    // count: two of the first and one of the second from a host give 3.
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        count += it.key()->peerAddress() == host;
    for (const WebClient *client : m_clients)
        count += client->peer().address == host;
    return count;
}

void WebServer::accept()
{
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        const QHostAddress host = socket->peerAddress();
        if (!m_filter.allows(host)) {
            qInfo().noquote() << "Browser remote: connection from a host that is not allowed, closed:"
                              << host.toString();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // One limit for the whole server and one per host, so a single machine can't take up every
        // place unless MaxPerHost allows it.
        if (m_requests.size() + m_clients.size() >= MaxConnections || connectionsFrom(host) >= MaxPerHost) {
            qInfo().noquote() << "Browser remote: too many connections, one from" << host.toString()
                              << "refused";
            respond(socket, 503);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The refused socket was never put in m_requests, so it needs its own end: it gets one
            // second to take the answer, then is aborted.
            QTimer::singleShot(1000, socket, &QTcpSocket::abort);
            continue;
        }
        // Bytes beyond one request's bounds stay with the system, not in this process.
        socket->setReadBufferSize(WebHttpRequest::MaxHeadBytes + WebHttpRequest::MaxBodyBytes + 1);
        m_requests.insert(socket, WebHttpRequest());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_requests.remove(socket);
            socket->deleteLater();
        });
        // A request not sent, or an answer not taken, within the time ends the connection.
        QTimer::singleShot(m_timing.requestTimeoutMs, socket, [this, socket] {
            // This timer hangs on the socket itself, so it survives the disconnect() calls in
            // readRequest() and upgrade() and still limits how long an answer may take. The
            // property is what spares a socket that has become a WebSocket.
            if (socket->property("cardelaUpgraded").toBool())
                return;
            m_requests.remove(socket);
            socket->abort();
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected may raise no further signal; without this
        // call, a request that arrived whole could wait until the timeout.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void WebServer::readRequest(QTcpSocket *socket)
{
    if (!m_requests.contains(socket))
        return;
    // Peeked, not read: a WebSocket handshake is left for the WebSocket server to read.
    WebHttpRequest request;
    // A new parser each time, since every peek starts again at the first byte: if "GE" arrives and
    // then "T /", the second call sees "GET /".
    const WebHttpRequest::State state
        = request.feed(socket->peek(WebHttpRequest::MaxHeadBytes + WebHttpRequest::MaxBodyBytes + 1));
    if (state == WebHttpRequest::State::Incomplete)
        return;
    // From here the request is decided. Taking the socket off the map and cutting its signals to
    // this object keeps later bytes from causing a second answer. That also removes the handler
    // that deleted the socket, so a new one is connected below.
    m_requests.remove(socket);
    disconnect(socket, nullptr, this, nullptr);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (state == WebHttpRequest::State::Failed) {
        qInfo().noquote() << "Browser remote: malformed request from" << socket->peerAddress().toString()
                          << "- answered" << request.failureStatus();
        socket->readAll();
        respond(socket, request.failureStatus());
        return;
    }
    if (request.isUpgrade()) {
        upgrade(socket, request);
        return;
    }
    // Takes the bytes out of the buffer, now that no WebSocket server needs to read them again.
    socket->readAll();
    answer(socket, request);
}

bool WebServer::sameOrigin(const WebHttpRequest &request) const
{
    const QByteArray host = request.header("host");
    const QUrl hostUrl(QStringLiteral("http://") + QString::fromLatin1(host));
    const QString hostName = hostUrl.host();
    if (!hostUrl.isValid() || (QHostAddress(hostName).isNull() && hostName != QLatin1String("localhost")))
        return false;
    const QByteArray origin = request.header("origin");
    return origin.isEmpty() || origin == "http://" + host;
}

void WebServer::answer(QTcpSocket *socket, const WebHttpRequest &request)
{
    if (!sameOrigin(request)) {
        respond(socket, 403);
        return;
    }
    const QString client = m_pairing ? m_pairing->clientOf(request.cookie(TokenCookie)) : QString();
    const bool paired = !client.isEmpty();
    const QByteArray &path = request.path();
    const QString address = socket->peerAddress().toString();

    // Handled before the pairing check, since a browser that asks to join has no token yet. A POST
    // to another path falls through to the 405 below.
    if (request.method() == "POST" && (path == "/pair/request" || path == "/pair/confirm")) {
        if (!m_pairing) {
            respond(socket, 503);
            return;
        }
        // A body that isn't a JSON object gives an empty one. A request then gets the default
        // client name, and a confirmation finds no matching id and is answered 403.
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        if (path == "/pair/request") {
            const QString id = m_pairing->request(address, body.value(QStringLiteral("client")).toString());
            respond(socket, 200, "application/json", json({ { QStringLiteral("request"), id } }));
            return;
        }
        QString name;
        const QByteArray token = m_pairing->confirm(body.value(QStringLiteral("request")).toString(),
            body.value(QStringLiteral("pin")).toString(), &name);
        if (token.isEmpty()) {
            respond(socket, 403, "application/json", json({ { QStringLiteral("paired"), false } }));
            return;
        }
        // The browser receives the token only in this cookie; the pairing keeps just its hash.
        // HttpOnly hides it from the page's scripts, and Max-Age is in seconds: 365 days of 86400.
        respond(socket, 200, "application/json", json({ { QStringLiteral("paired"), true } }),
            "Set-Cookie: " + QByteArray(TokenCookie) + '=' + token
                + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000\r\n");
        return;
    }
    if (request.method() != "GET" && request.method() != "HEAD") {
        respond(socket, 405);
        return;
    }
    const Page *page = nullptr;
    for (const Page &candidate : Pages) {
        if (path == candidate.path)
            page = &candidate;
    }
    // Without pairing, "/" turns into the pairing page, while "/app.js" turns into no page and
    // gets 401. An unknown path also gets 401 then, and 404 only once paired.
    if (page && page->paired && !paired)
        page = path == "/" ? &PairingPage : nullptr;
    if (!page) {
        respond(socket, paired ? 404 : 401);
        return;
    }
    QFile file(QLatin1String(page->resource));
    if (!file.open(QIODevice::ReadOnly)) {
        respond(socket, 404);
        return;
    }
    const QByteArray body = file.readAll();
    respond(socket, 200, page->type, request.method() == "HEAD" ? QByteArray() : body);
}

void WebServer::upgrade(QTcpSocket *socket, const WebHttpRequest &request)
{
    const QByteArray token = request.cookie(TokenCookie);
    const QString client = m_pairing ? m_pairing->clientOf(token) : QString();
    if (!sameOrigin(request) || request.path() != "/ws" || client.isEmpty()) {
        qInfo().noquote() << "Browser remote: WebSocket refused to" << socket->peerAddress().toString()
                          << (client.isEmpty() ? "(not paired)" : "(another origin)");
        socket->readAll();
        respond(socket, client.isEmpty() ? 401 : 403);
        return;
    }
    // Ends all the socket's signal connections, including the one that would delete it on
    // disconnect, because the WebSocket server takes it over from here.
    disconnect(socket, nullptr, nullptr, nullptr);
    socket->setProperty("cardelaUpgraded", true);
    // 0 means no limit; the bound set in accept() was meant for a single HTTP request.
    socket->setReadBufferSize(0);
    // The handshake yields a new QWebSocket object that knows nothing of the cookie, so name and
    // token wait here under the peer's address and port. They must be stored before
    // handleConnection().
    m_upgrading.insert(peerKey(socket->peerAddress(), socket->peerPort()), { client, token });
    // The count of connections goes on counting it until the handshake ends.
    m_webSockets->handleConnection(socket);
}

void WebServer::webSocketConnected()
{
    while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
        // take() also removes the entry, so one checked upgrade admits one WebSocket. With no
        // entry the name is empty and the socket is aborted.
        const auto who = m_upgrading.take(peerKey(socket->peerAddress(), socket->peerPort()));
        if (who.first.isEmpty()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *client = new WebClient(socket, who.first, who.second, m_timing, this);
        m_clients.append(client);
        m_byPeer.insert(keyOf(client->peer()), client);
        qInfo().noquote() << "Browser remote: connected" << client->describe();
        connect(client, &WebClient::request, this,
            [this, client](const OscPeer &, const OscMessage &message) { route(client, message); });
        connect(client, &WebClient::closed, this, [this, client] { dropClient(client); });
        client->hello(m_handler->readOnly());
        emit clientsChanged();
    }
}

quint64 WebServer::keyOf(const OscPeer &peer)
{
    // The IPv4 address sits above the 16 bits of the port: address value 1 with port 2 gives 65536
    // + 2 = 65538.
    return quint64(peer.address.toIPv4Address()) << 16 | peer.port;
}

void WebServer::route(WebClient *client, const OscMessage &message)
{
    if (message.address.startsWith(QLatin1String("/vossa/web/")))
        pageRequest(client, message);
    else if (!meterRequest(client, message))
        m_handler->handle(client->peer(), message);
}

// True means the request was dealt with here, including by an error reply; false passes it on to
// the handler. Nothing may be queued before a return of false, or the browser would be answered
// twice.
bool WebServer::meterRequest(WebClient *client, const OscMessage &message)
{
    // "/vossa/subscribe" s pattern [number seconds], "/vossa/unsubscribe" s
    // pattern; other forms (another port, a lease out of range) are the
    // handler's to answer.
    const bool subscribe = message.address == QLatin1String("/vossa/subscribe");
    if (!subscribe && message.address != QLatin1String("/vossa/unsubscribe"))
        return false;
    const QVector<OscArgument> &arguments = message.arguments;
    if (arguments.isEmpty() || arguments.first().type != 's' || arguments.size() > (subscribe ? 2 : 1))
        return false;
    int seconds = OscTiming().defaultLeaseSeconds;
    if (arguments.size() == 2) {
        const OscArgument &lease = arguments.at(1);
        const double value = lease.value.toDouble();
        if ((lease.type != 'i' && lease.type != 'f') || !std::isfinite(value) || value < 1)
            return false;
        // Fractions are cut off and long leases shortened to the maximum: 10.7 becomes 10. Values
        // below 1 have already gone to the handler.
        seconds = int(std::min<double>(value, OscTiming().maxLeaseSeconds));
    }
    const QString pattern = arguments.first().value.toString();
    if (!WebMeterFeeds::isMeterPattern(pattern))
        return false;
    const auto refuse = [&](const QString &reason) {
        client->queue(OscMessage { QStringLiteral("/vossa/error"),
            { OscArgument::text(message.address), OscArgument::text(reason) } });
    };
    if (!subscribe) {
        if (!m_meterFeeds->unsubscribe(client, pattern))
            refuse(OscRequestHandler::UnknownPath);
        return true;
    }
    switch (m_meterFeeds->subscribe(client, pattern, seconds)) {
    case OscSubscriptions::Result::Subscribed:
        break;
    case OscSubscriptions::Result::CannotMatch:
        refuse(OscRequestHandler::UnknownPath);
        break;
    case OscSubscriptions::Result::TooMany:
        refuse(OscRequestHandler::TooManySubscriptions);
        break;
    }
    return true;
}

void WebServer::pageRequest(WebClient *client, const OscMessage &message)
{
    // "/vossa/web/eq/<handle>/<input>": that input's equaliser curve, of a
    // session machine only; "/vossa/web/eq/group/<1-12>": a group's.
    const QStringList elements = message.address.mid(1).split(QLatin1Char('/'));
    if (elements.size() == 5 && elements.at(2) == QLatin1String("eq")
        && elements.at(3) == QLatin1String("group") && message.arguments.isEmpty()) {
        bool numberOk = false;
        const int number = elements.at(4).toInt(&numberOk);
        // toInt() would also accept a sign, as in "+3", hence the check for a digit. Groups are
        // numbered from 1 in the address and from 0 in the map. If no group is found, the code
        // below sends the error, since "group" is no valid handle.
        Group *group = m_system && numberOk && elements.at(4).at(0).isDigit()
            ? m_system->groupMap().value(number - 1)
            : nullptr;
        if (group) {
            client->queueObject(message.address, WebEqCurve::of(group));
            return;
        }
    }
    bool handleOk = false;
    bool inputOk = false;
    // value() gives an empty string for a missing element, so a short address ends in the error
    // reply and not in an index out of range.
    const int handle = elements.value(3).toInt(&handleOk);
    const int input = elements.value(4).toInt(&inputOk) - 1;
    Machine *machine = m_system && handleOk ? m_system->machineMap().value(handle) : nullptr;
    if (elements.size() != 5 || elements.at(2) != QLatin1String("eq") || !inputOk || !machine || input < 0
        || input >= machine->inputList().size() || !message.arguments.isEmpty()) {
        client->queue(OscMessage { QStringLiteral("/vossa/error"),
            { OscArgument::text(message.address), OscArgument::text(OscRequestHandler::UnknownPath) } });
        return;
    }
    client->queueObject(message.address, WebEqCurve::of(machine->inputList().at(input)));
}

void WebServer::dropClient(WebClient *client)
{
    // Makes a second call for the same client do nothing, as when cutRevoked() closes a client and
    // its closed signal leads here too.
    if (!m_clients.removeOne(client))
        return;
    m_byPeer.remove(keyOf(client->peer()));
    qInfo().noquote() << "Browser remote: disconnected" << client->describe();
    m_meterFeeds->drop(client);
    // Subscriptions outside the shared feeds are held by the handler under the client's peer and
    // must be ended one by one while the client still exists.
    for (const QString &pattern : client->patterns())
        m_handler->subscriptions()->unsubscribe(client->peer(), pattern);
    client->disconnect(this);
    // Not deleted at once, because this can run inside a signal the client itself is sending.
    client->deleteLater();
    emit clientsChanged();
}

void WebServer::cutRevoked()
{
    // A copy, as dropClient() changes m_clients. The revoked token is already gone from the
    // pairing, so isPaired() tells which clients to cut and the others stay connected.
    const QList<WebClient *> clients = m_clients;
    for (WebClient *client : clients) {
        if (!m_pairing || !m_pairing->isPaired(client->token())) {
            qInfo().noquote() << "Browser remote: token revoked, closing" << client->describe();
            client->close();
            dropClient(client);
        }
    }
}
