#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include "oscmessage.h"

class QSocketNotifier;

// The UDP socket of the remote control, bound to the address asked for and
// watched by the event loop (no thread of its own). Each datagram, a message
// or a bundle of them, is read through liblo's message parser; every message
// goes out as received(). Malformed packets are dropped with a log line.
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
    bool isRunning() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }

    // Sent from the server's own socket, so the client sees replies come from where it sent.
    void send(const OscPeer &peer, const OscMessage &message);
    // An encoded datagram (a bundle), from the same socket.
    void sendDatagram(const OscPeer &peer, const QByteArray &datagram);

signals:
    void received(const OscPeer &peer, const OscMessage &message);

private:
    void readPending();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    quint16 m_port = 0;
    QByteArray m_buffer;
};
