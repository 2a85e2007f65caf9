#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include "oscmessage.h"
#include "oscpeerfilter.h"
#include "webhttprequest.h"
#include "webtiming.h"

class OscRequestHandler;
class QTcpServer;
class QTcpSocket;
class QWebSocketServer;
class System;
class WebClient;
class WebMeterFeeds;
class WebPairing;

// The browser remote's HTTP and WebSocket server on the event loop. It
// serves a fixed table of pages compiled into the application (no part of
// a request names a file), the pairing requests, and, to paired browsers
// only, the WebSocket that carries the remote control's requests to the
// same handler as OSC's: only session machines, the views' limits, the
// read-only switch, every write logged with the client.
class WebServer : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *TokenCookie = "cardela_token";
    // Connections at once (pages being fetched and WebSockets), and from one host.
    static constexpr int MaxConnections = 32;
    static constexpr int MaxPerHost = 8;

    WebServer(System *system, WebPairing *pairing, const WebTiming &timing = WebTiming(),
        QObject *parent = nullptr);
    ~WebServer() override;

    // Listens on the IPv4 address and port (0: any free port); false and why when it cannot.
    bool start(const QHostAddress &bindAddress, quint16 port, QString *error);
    void stop();
    bool isRunning() const;
    quint16 port() const;
    void setPeerFilter(const OscPeerFilter &filter);
    // Writes refused: by the setting, and while the window is in its
    // monitoring view, where every parameter is locked.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    int clientCount() const { return m_clients.size(); }
    OscRequestHandler *handler() const { return m_handler; }
    WebMeterFeeds *meterFeeds() const { return m_meterFeeds; }

signals:
    void clientsChanged();

private:
    struct Pending
    {
        QPointer<QTcpSocket> socket;
        WebHttpRequest request;
    };
    void accept();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const WebHttpRequest &request);
    void upgrade(QTcpSocket *socket, const WebHttpRequest &request);
    void webSocketConnected();
    void dropClient(WebClient *client);
    // The page's own requests ("/vossa/web/..."), answered here; the rest go to the remote control's handler.
    void route(WebClient *client, const OscMessage &message);
    void pageRequest(WebClient *client, const OscMessage &message);
    // A subscription to meters only: shared with the browsers that follow the same pattern.
    bool meterRequest(WebClient *client, const OscMessage &message);
    void cutRevoked();
    void applyReadOnly();
    int connectionsFrom(const QHostAddress &host) const;
    // The Host header names this server by an address, and an Origin, when
    // sent, is this same server: pages of other sites get nothing.
    bool sameOrigin(const WebHttpRequest &request) const;

    QPointer<System> m_system;
    QPointer<WebPairing> m_pairing;
    WebTiming m_timing;
    QTcpServer *m_tcp;
    QWebSocketServer *m_webSockets;
    OscRequestHandler *m_handler;
    WebMeterFeeds *m_meterFeeds;
    OscPeerFilter m_filter;
    bool m_readOnlySetting = false;
    QHash<QTcpSocket *, WebHttpRequest> m_requests;
    // Handed to the WebSocket server, by "address:port": the client's name and token.
    QHash<QString, QPair<QString, QByteArray>> m_upgrading;
    QList<WebClient *> m_clients;
    // The same by their address and port, for the answers: each browser following
    // every meter gets thousands a second.
    QHash<quint64, WebClient *> m_byPeer;
    static quint64 keyOf(const OscPeer &peer);
    WebClient *clientOf(const OscPeer &peer) const { return m_byPeer.value(keyOf(peer)); }
};
