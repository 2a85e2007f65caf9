#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include "oscmessage.h"
#include "webtiming.h"

class QWebSocket;

// One paired browser on its WebSocket. Its requests are JSON objects
// {"a": address, "v": [values]} in the remote control's address space; they
// become the same messages an OSC client sends. What comes back is gathered
// and goes out together once per flush interval as {"u": [[address,
// [values]], ...]}, each address with its latest values only (a meter or a
// fader moving fast sends its last place, not every step).
class WebClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxMessageBytes = 4096;
    static constexpr int MaxAddressLength = 256;
    static constexpr int MaxValues = 4;
    static constexpr int MaxTextLength = 256;
    // Requests a browser may send per second, and at once after a quiet time.
    static constexpr int RequestsPerSecond = 100;
    static constexpr int RequestBurst = 200;
    // What waits for the next flush; past it, the oldest distinct addresses give way.
    static constexpr int MaxQueued = 4096;
    // Bytes waiting for the browser past which shared meter frames are dropped.
    static constexpr qint64 MaxBacklogBytes = 1 << 20;

    WebClient(QWebSocket *socket, const QString &name, const QByteArray &token, const WebTiming &timing,
        QObject *parent = nullptr);
    ~WebClient() override;

    const OscPeer &peer() const { return m_peer; }
    const QString &name() const { return m_name; }
    const QByteArray &token() const { return m_token; }
    // The patterns it subscribed to, to be ended when it goes.
    const QStringList &patterns() const { return m_patterns; }
    // For log lines: "Tablet (10.0.0.7:51234)".
    QString describe() const;

    void queue(const OscMessage &message);
    // A bundle of meter values as the subscriptions encode it; read here
    // without building messages (every browser gets thousands a second).
    void queueBundle(const QByteArray &datagram);
    // A value the remote control has no argument type for (an equaliser's
    // curve): goes out as [address, object], the latest only.
    void queueObject(const QString &address, const QJsonObject &object);
    // Tells the page what it may do: {"hello": {"client": name, "readOnly": bool}}.
    void hello(bool readOnly);
    // A message written once for many browsers (a frame of meters), sent now.
    void sendText(const QString &text);
    void close();

signals:
    void request(const OscPeer &peer, const OscMessage &message);
    void closed();

private:
    void received(const QString &text);
    bool takeToken();
    void flush();

    QPointer<QWebSocket> m_socket;
    OscPeer m_peer;
    QString m_name;
    QByteArray m_token;
    QStringList m_patterns;
    // Addresses in the order they first came since the last flush, and the latest values of each.
    QVector<QString> m_order;
    QHash<QString, QVector<OscArgument>> m_latest;
    // Lines that are not a value (the list of machines, refusals): every one goes out.
    QVector<OscMessage> m_lines;
    QHash<QString, QJsonObject> m_objects;
    // Meters by their encoded address, in the order they first came.
    QVector<QByteArray> m_meterOrder;
    QHash<QByteArray, float> m_meters;
    QTimer m_flush;
    QElapsedTimer m_clock;
    double m_tokens = RequestBurst;
    qint64 m_lastRefillMs = 0;
    qint64 m_lastRefusalLogMs = -100000;
};
