#include "webclient.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <cmath>
#include <cstring>

#include "oscbundle.h"

namespace {

// The remote control's answers that are lines of a list or refusals, not the value of an address.
bool isLine(const OscMessage &message)
{
    return message.address == QLatin1String("/vossa/machine")
        || message.address == QLatin1String("/vossa/error");
}

void appendText(QByteArray &out, const QByteArray &utf8)
{
    out += '"';
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendNumber(QByteArray &out, double value)
{
    if (std::isfinite(value))
        out += QByteArray::number(value, 'g', 7);
    else
        out += "null";
}

void appendArgument(QByteArray &out, const OscArgument &argument)
{
    switch (argument.type) {
    case 'T':
        out += "true";
        break;
    case 'F':
        out += "false";
        break;
    case 'i':
        out += QByteArray::number(argument.value.toInt());
        break;
    case 'f':
    case 'd':
        appendNumber(out, argument.value.toDouble());
        break;
    case 's':
        appendText(out, argument.value.toString().toUtf8());
        break;
    default:
        out += "null";
    }
}

// A meter to a tenth of a dB, as the page shows it: short to write and to send.
void appendMeter(QByteArray &out, float value)
{
    if (!std::isfinite(value) || std::abs(value) > 1e6f) {
        out += "null";
        return;
    }
    const long tenths = std::lround(double(value) * 10);
    if (tenths < 0)
        out += '-';
    const long magnitude = std::labs(tenths);
    out += QByteArray::number(qlonglong(magnitude / 10));
    if (magnitude % 10 != 0) {
        out += '.';
        out += char('0' + magnitude % 10);
    }
}

quint32 bigEndian32(const char *at)
{
    const auto *u = reinterpret_cast<const unsigned char *>(at);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

// The messages of a bundle when each is an address with one float (what
// meters are); false for anything else.
bool readMeterBundle(const QByteArray &datagram, QVector<QPair<QByteArray, float>> *meters)
{
    const char *data = datagram.constData();
    const int size = datagram.size();
    if (size < 16 || std::memcmp(data, "#bundle", 8) != 0)
        return false;
    for (int at = 16; at < size;) {
        if (size - at < 4)
            return false;
        const quint32 length = bigEndian32(data + at);
        at += 4;
        if (length > quint32(size - at) || length % 4 != 0)
            return false;
        const char *message = data + at;
        const int addressLength = int(qstrnlen(message, length));
        const int typesAt = (addressLength + 4) & ~3;
        if (addressLength == 0 || message[0] != '/' || quint32(typesAt + 8) != length
            || std::memcmp(message + typesAt, ",f\0\0", 4) != 0)
            return false;
        const quint32 bits = bigEndian32(message + typesAt + 4);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        meters->append({ QByteArray(message, addressLength), value });
        at += int(length);
    }
    return true;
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
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(MaxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(MaxMessageBytes);
    m_clock.start();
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
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not paired"));
}

bool WebClient::takeToken()
{
    const qint64 now = m_clock.elapsed();
    m_tokens = std::min<double>(RequestBurst, m_tokens + (now - m_lastRefillMs) * RequestsPerSecond / 1000.0);
    m_lastRefillMs = now;
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

void WebClient::received(const QString &text)
{
    if (!takeToken()) {
        if (m_clock.elapsed() - m_lastRefusalLogMs > 1000) {
            m_lastRefusalLogMs = m_clock.elapsed();
            qInfo().noquote() << "Browser remote: too many requests from" << describe() << "- dropped";
        }
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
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
            message.arguments.append(OscArgument::real(value.toDouble()));
        } else if (value.isString() && value.toString().size() <= MaxTextLength) {
            message.arguments.append(OscArgument::text(value.toString()));
        } else {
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
        if (!m_meters.contains(address) && m_meters.size() < MaxQueued)
            m_meterOrder.append(address);
        if (m_meters.contains(address) || m_meters.size() < MaxQueued)
            m_meters.insert(address, float(message.arguments.first().value.toDouble()));
        if (!m_flush.isActive())
            m_flush.start();
        return;
    }
    if (isLine(message)) {
        if (m_lines.size() < MaxQueued)
            m_lines.append(message);
    } else {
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
    QVector<QPair<QByteArray, float>> meters;
    if (!readMeterBundle(datagram, &meters)) {
        QVector<OscMessage> messages;
        QString why;
        if (OscBundle::decode(datagram, &messages, &why)) {
            for (const OscMessage &message : qAsConst(messages))
                queue(message);
        }
        return;
    }
    for (const auto &meter : qAsConst(meters)) {
        auto it = m_meters.find(meter.first);
        if (it != m_meters.end()) {
            *it = meter.second;
        } else if (m_meters.size() < MaxQueued) {
            m_meters.insert(meter.first, meter.second);
            m_meterOrder.append(meter.first);
        }
    }
    if (!m_flush.isActive())
        m_flush.start();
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

void WebClient::flush()
{
    if (!m_socket)
        return;
    // Written out by hand: a browser following every meter gets thousands of values a second.
    QByteArray out = "{\"u\":[";
    const int empty = out.size();
    const auto open = [&](const QByteArray &address) {
        if (out.size() > empty)
            out += ',';
        out += '[';
        appendText(out, address);
        out += ",[";
    };
    const auto add = [&](const QString &address, const QVector<OscArgument> &arguments) {
        open(address.toUtf8());
        for (int i = 0; i < arguments.size(); ++i) {
            if (i > 0)
                out += ',';
            appendArgument(out, arguments.at(i));
        }
        out += "]]";
    };
    for (const OscMessage &line : qAsConst(m_lines))
        add(line.address, line.arguments);
    for (const QString &address : qAsConst(m_order))
        add(address, m_latest.value(address));
    for (const QByteArray &address : qAsConst(m_meterOrder)) {
        open(address);
        appendMeter(out, m_meters.value(address));
        out += "]]";
    }
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        if (out.size() > empty)
            out += ',';
        out += '[';
        appendText(out, it.key().toUtf8());
        out += ',';
        out += QJsonDocument(it.value()).toJson(QJsonDocument::Compact);
        out += ']';
    }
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
