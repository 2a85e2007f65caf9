/*
 * Turns a browser's text messages into OSC messages and gathers what goes back into one JSON frame
 * per flush. Incoming text passes the token bucket and the JSON checks in received() before it
 * leaves as the request signal. Outgoing messages are sorted by queue() into lines, latest values
 * and meters, with objects kept beside them. The first thing to wait starts the single-shot timer,
 * and flush() then writes the stores out and empties them. hello() and sendText() go straight to
 * the socket and do not pass through these stores.
 */
#include "webclient.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <cmath>
#include <cstring>

#include "oscbundle.h"
#include "webframe.h"

namespace {

// The remote control's answers that are lines of a list or refusals, not the value of an address.
bool isLine(const OscMessage &message)
{
    // Many of these can share one address while each says something different, so keeping just the
    // latest per address would lose all but the last.
    return message.address == QLatin1String("/vossa/machine")
        || message.address == QLatin1String("/vossa/error");
}

} // namespace

WebClient::WebClient(QWebSocket *socket, const QString &name, const QByteArray &token,
    const WebTiming &timing, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_peer { socket->peerAddress(), socket->peerPort() }
    , m_name(name)
    , m_token(token)
{
    // The socket becomes a child of the client and is deleted with it at the latest; the QPointer
    // turns null if it goes earlier.
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(MaxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(MaxMessageBytes);
    // Has to run before the first request, since takeToken() measures its refill from this clock.
    m_clock.start();
    // One shot per batch: the queue functions start the timer when something waits, so an idle
    // browser costs no wakeups.
    m_flush.setSingleShot(true);
    m_flush.setInterval(timing.flushIntervalMs);
    connect(&m_flush, &QTimer::timeout, this, &WebClient::flush);
    connect(socket, &QWebSocket::textMessageReceived, this, &WebClient::received);
    connect(socket, &QWebSocket::binaryMessageReceived, this,
        [this] { qInfo().noquote() << "Browser remote: binary message from" << describe() << "dropped"; });
    connect(socket, &QWebSocket::disconnected, this, &WebClient::closed);
}

WebClient::~WebClient()
{
    if (m_socket)
        m_socket->abort();
}

QString WebClient::describe() const
{
    return QStringLiteral("%1 (%2)").arg(m_name, m_peer.toText());
}

void WebClient::close()
{
    // Starts the closing handshake only; closed() is emitted later, when the socket reports that
    // it is disconnected.
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not paired"));
}

bool WebClient::takeToken()
{
    // Token bucket: the time since the last call is turned into tokens, up to RequestBurst. After
    // 50 ms at 100 a second 5 tokens come back, and after 3 ms 0.3, which is why the count is a
    // double.
    const qint64 now = m_clock.elapsed();
    m_tokens = std::min<double>(RequestBurst, m_tokens + (now - m_lastRefillMs) * RequestsPerSecond / 1000.0);
    m_lastRefillMs = now;
    // A refused request costs no token, and the refill above is already booked, so refusals do not
    // delay recovery.
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

void WebClient::received(const QString &text)
{
    if (!takeToken()) {
        // At most about one log line a second, however many requests are dropped. The far negative
        // start value lets the first refusal be logged even when the clock has just started.
        if (m_clock.elapsed() - m_lastRefusalLogMs > 1000) {
            m_lastRefusalLogMs = m_clock.elapsed();
            qInfo().noquote() << "Browser remote: too many requests from" << describe() << "- dropped";
        }
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // For text that did not parse or is not an object this is an empty object, so the lookups
    // below find nothing and the check after them refuses the request.
    const QJsonObject object = document.object();
    const QJsonValue address = object.value(QStringLiteral("a"));
    const QJsonValue values = object.value(QStringLiteral("v"));
    const auto refuse = [&](const char *why) {
        qInfo().noquote() << "Browser remote: malformed request from" << describe() << "-" << why;
    };
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        refuse("not a JSON object");
        return;
    }
    if (!address.isString() || address.toString().size() > MaxAddressLength
        || !address.toString().startsWith(QLatin1Char('/'))) {
        refuse("no address");
        return;
    }
    // A missing "v" is allowed and becomes an empty argument list: {"a":"/x"} is a request without
    // values.
    if (!values.isUndefined() && (!values.isArray() || values.toArray().size() > MaxValues)) {
        refuse("values are not a short list");
        return;
    }
    OscMessage message { address.toString(), {} };
    const QJsonArray list = values.toArray();
    for (const QJsonValue &value : list) {
        if (value.isBool()) {
            message.arguments.append(OscArgument::boolean(value.toBool()));
        } else if (value.isDouble() && std::isfinite(value.toDouble())) {
            // JSON has a single number type, so 1 and 1.0 both become a real here; an address that
            // needs an integer has to be converted afterwards, as the lease is below.
            message.arguments.append(OscArgument::real(value.toDouble()));
        } else if (value.isString() && value.toString().size() <= MaxTextLength) {
            message.arguments.append(OscArgument::text(value.toString()));
        } else {
            // One unusable value drops the whole request. Nothing has been remembered or emitted
            // yet, so there is nothing to undo.
            refuse("a value is neither a bool, a number nor a short text");
            return;
        }
    }
    // A lease is counted in whole seconds.
    if (message.address == QLatin1String("/vossa/subscribe") && message.arguments.size() >= 2
        && message.arguments.at(1).type == 'f')
        message.arguments[1] = OscArgument::integer(int(message.arguments.at(1).value.toDouble()));
    if ((message.address == QLatin1String("/vossa/subscribe")
            || message.address == QLatin1String("/vossa/unsubscribe"))
        && !message.arguments.isEmpty() && message.arguments.first().type == 's') {
        const QString pattern = message.arguments.first().value.toString();
        // Removing first keeps a renewed subscription from being listed twice. The list records
        // what was asked for, whether or not the receiver of the request grants it, and it is up
        // to date before the signal goes out.
        m_patterns.removeAll(pattern);
        if (message.address == QLatin1String("/vossa/subscribe"))
            m_patterns.append(pattern);
    }
    emit request(m_peer, message);
}

void WebClient::queue(const OscMessage &message)
{
    // A meter that went out alone (the first after a quiet time) is written as the bundled ones.
    if (message.address.endsWith(QLatin1String("/meter")) && message.arguments.size() == 1
        && message.arguments.first().type == 'f') {
        const QByteArray address = message.address.toUtf8();
        // Both checks must come before the insert, which would make the address look known. When
        // the table is full, known meters still get new values while new addresses are left out,
        // so m_meterOrder and m_meters keep the same addresses.
        if (!m_meters.contains(address) && m_meters.size() < MaxQueued)
            m_meterOrder.append(address);
        if (m_meters.contains(address) || m_meters.size() < MaxQueued)
            m_meters.insert(address, float(message.arguments.first().value.toDouble()));
        // A running timer is not restarted, otherwise a steady stream of values would put the
        // flush off again and again.
        if (!m_flush.isActive())
            m_flush.start();
        return;
    }
    if (isLine(message)) {
        if (m_lines.size() < MaxQueued)
            m_lines.append(message);
    } else {
        // An address keeps the place where it first came while its value is replaced: A=1, B=2,
        // A=3 goes out as A=3, B=2. When full, the oldest address leaves both m_order and
        // m_latest, which must hold the same set.
        if (!m_latest.contains(message.address)) {
            if (m_order.size() >= MaxQueued)
                m_latest.remove(m_order.takeFirst());
            m_order.append(message.address);
        }
        m_latest.insert(message.address, message.arguments);
    }
    if (!m_flush.isActive())
        m_flush.start();
}

void WebClient::queueBundle(const QByteArray &datagram)
{
    // A bundle that does not decode queues nothing. Otherwise its messages take the same way as
    // single ones, so its meters end up in the meter table.
    QVector<OscMessage> messages;
    QString why;
    if (!OscBundle::decode(datagram, &messages, &why))
        return;
    for (const OscMessage &message : qAsConst(messages))
        queue(message);
}

void WebClient::queueObject(const QString &address, const QJsonObject &object)
{
    if (m_objects.size() < MaxQueued || m_objects.contains(address))
        m_objects.insert(address, object);
    if (!m_flush.isActive())
        m_flush.start();
}

void WebClient::hello(bool readOnly)
{
    if (!m_socket)
        return;
    const QJsonObject hello { { QStringLiteral("client"), m_name },
        { QStringLiteral("readOnly"), readOnly } };
    m_socket->sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("hello"), hello } }).toJson(QJsonDocument::Compact)));
}

void WebClient::sendText(const QString &text)
{
    // A browser that takes less than it is sent (a tablet behind a weak
    // link) misses frames rather than growing this process.
    if (m_socket && m_socket->bytesToWrite() <= MaxBacklogBytes)
        m_socket->sendTextMessage(text);
}

void WebClient::flush()
{
    if (!m_socket)
        return;
    QByteArray out = "{\"u\":[";
    // Length of the bare opening, 6 bytes; a longer buffer means that at least one update has been
    // written, which decides on commas and on sending.
    const int empty = out.size();
    for (const OscMessage &line : qAsConst(m_lines))
        WebFrame::appendUpdate(out, line.address.toUtf8(), line.arguments);
    for (const QString &address : qAsConst(m_order))
        WebFrame::appendUpdate(out, address.toUtf8(), m_latest.value(address));
    for (const QByteArray &address : qAsConst(m_meterOrder))
        WebFrame::appendMeterUpdate(out, address, m_meters.value(address));
    // The second place holds the object itself rather than a list of values, so appendUpdate()
    // does not fit and the comma is written here. Objects go out in the hash's order, not in order
    // of arrival.
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        if (out.size() > empty)
            out += ',';
        out += '[';
        WebFrame::appendText(out, it.key().toUtf8());
        out += ',';
        out += QJsonDocument(it.value()).toJson(QJsonDocument::Compact);
        out += ']';
    }
    // Has to be taken before the closing brackets, which lengthen the buffer even when there are
    // no updates.
    const bool any = out.size() > empty;
    out += "]}";
    m_objects.clear();
    m_lines.clear();
    m_order.clear();
    m_latest.clear();
    m_meterOrder.clear();
    m_meters.clear();
    if (any)
        m_socket->sendTextMessage(QString::fromUtf8(out));
}
