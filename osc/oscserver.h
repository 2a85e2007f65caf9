#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <lo/lo.h>

#include "oscmessage.h"

class QSocketNotifier;

// The UDP socket of the remote control: a liblo server whose socket the
// event loop watches (no thread of its own). Every message received goes out
// as received(); malformed packets are dropped with a log line.
class OscServer : public QObject
{
    Q_OBJECT

public:
    explicit OscServer(QObject *parent = nullptr);
    ~OscServer() override;

    // Listens on the IPv4 address and port (0: any free port). False, and
    // why, when the socket cannot be made; a running server is stopped first.
    bool start(const QHostAddress &bindAddress, quint16 port, QString *error);
    void stop();
    bool isRunning() const { return m_server != nullptr; }
    quint16 port() const { return m_port; }

    // Sent from the server's own socket, so the client sees replies come from where it sent.
    void send(const OscPeer &peer, const OscMessage &message);
    // An encoded datagram (a bundle), from the same socket.
    void sendDatagram(const OscPeer &peer, const QByteArray &datagram);

signals:
    void received(const OscPeer &peer, const OscMessage &message);

private:
    static int onMessage(
        const char *path, const char *types, lo_arg **argv, int argc, lo_message message, void *user);
    static void onError(int number, const char *message, const char *where);
    void readPending();

    lo_server m_server = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    quint16 m_port = 0;
    QHash<QString, lo_address> m_addresses;
};
