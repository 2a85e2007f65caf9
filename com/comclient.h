#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QQueue>
#include <QTimer>

#include "comconstants.h"
#include "commessage.h"
#include "slotmap.h"

class QTcpSocket;

// Protocol timing of a connection; tests pass shorter values and another port.
struct ComClientTiming
{
    int drainIntervalMs = ComConstants::drainIntervalMs;
    int heartbeatIntervalMs = ComConstants::heartbeatIntervalMs;
    int deadPeerTimeoutMs = ComConstants::deadPeerTimeoutMs;
    quint16 port = ComConstants::devicePort;
};

// The application's TCP connection to one device: paced sending through a
// queue (at most one message per drain, drains on a fixed 2 ms schedule
// while there is something to send; an idle connection sleeps until a
// message is queued or the heartbeat or dead-peer check falls due), frame
// reading, heartbeat and dead-peer detection.
class ComClient : public QObject
{
    Q_OBJECT
public:
    using Timing = ComClientTiming;

    ComClient(QObject *parent, quint16 handle, const QHostAddress &address, const QString &model,
              const ComClientTiming &timing = ComClientTiming());
    ~ComClient() override;

    quint16 handle() const { return m_handle; }
    QHostAddress address() const { return m_address; }

    void connectToDevice();
    // Safe to run more than once; every run emits disconnected(handle).
    void disconnectFromDevice();

public slots:
    void dispatchMessage(ComMessage msg);

signals:
    void message(ComMessage msg);
    void disconnected(quint16 handle);

private slots:
    void onConnected();
    void onReadyRead();
    void onError(QAbstractSocket::SocketError socketError);
    void drainMessageQueue();

private:
    void applySocketOptions();
    void sendRequest(const ComMessage &msg);
    void armDrain();
    void sleepDrain(qint64 nowMs);
    void wakeDrain();
    void emitHeartbeat();

    const quint16 m_handle;
    const QHostAddress m_address;
    const Timing m_timing;
    QTcpSocket *m_socket;
    const SlotMap &m_slotMap;
    QElapsedTimer m_clock; // monotonic
    qint64 m_lastReceived = 0;
    qint64 m_lastHeartbeatSent = 0;
    qint64 m_nextDrainNs = 0; // the drain schedule, on m_clock
    qint64 m_lastSendNs = -1000000000; // when the last message went out, on m_clock
    bool m_idle = false;              // the drain timer waits only for the periodic checks
    QQueue<ComMessage> m_queue;
    QTimer m_drainTimer;
    bool m_ended = false;
    QByteArray m_out;     // reused for every frame sent
    QByteArray m_payload; // reused for every frame read
};
