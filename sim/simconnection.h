#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVector>

#include "devicemessage.h"

class QTcpSocket;
class SimDeviceServer;
class SimSlotStore;
class SlotDef;

// One application connection to the simulator's devices: reads frames,
// answers gets in order, stores sets, keeps this connection's subscriptions
// and sends their reports, singly or as batches.
class SimConnection : public QObject
{
    Q_OBJECT
public:
    SimConnection(QTcpSocket *socket, SimDeviceServer *server);

    QString peerText() const;
    bool subscribes(quint16 handle, quint32 address) const;
    // The subscribed addresses of a device.
    QList<quint32> subscriptions(quint16 handle) const;

    // Reports one changed slot if this connection subscribed to it.
    void reportChange(SimSlotStore *store, const SlotDef &slot);
    // Reports the subscribed ones of several changed slots as batches.
    void reportBatch(SimSlotStore *store, const QVector<const SlotDef *> &changed);
    void sendHeartbeat();
    // A value report of the slot, framed, for the test commands.
    QByteArray reportFrame(SimSlotStore *store, const SlotDef &slot) const;
    void sendRaw(const QByteArray &bytes);
    // The bytes go out in two writes `delayMs` apart, cut after `cut` bytes.
    void sendSplit(const QByteArray &bytes, int cut, int delayMs);
    void setBeat(int intervalMs);
    // Writes `chunk` again and again, as fast as the connection takes it,
    // for `ms` (a peer streaming garbage or reports at line rate).
    void stream(const QByteArray &chunk, int ms);
    void close();

signals:
    void closed(SimConnection *connection);

private:
    struct Subscription
    {
        quint16 subscriberHandle = 0;
        quint16 subscriberObject = 0;
        quint16 flags = 0;
    };

    void onReadyRead();
    void handleMessage(const DeviceMessage &msg);
    DeviceMessage report(
        SimSlotStore *store, const SlotDef &slot, quint16 destinationHandle, quint16 destinationObject) const;
    void sendMessage(const DeviceMessage &msg);
    QByteArray frame(const char *prefix, const QByteArray &payload) const;

    QTcpSocket *m_socket;
    SimDeviceServer *m_server;
    QHash<quint16, QHash<quint32, Subscription>> m_subscriptions; // by device handle, then address
    QTimer m_beatTimer;
    QTimer m_streamTimer;
    QByteArray m_streamChunk;
    qint64 m_streamUntilMs = 0;
    QByteArray m_buffer;
    QList<QByteArray> m_lagged; // bytes held back by the server's lag, oldest first
    bool m_closed = false;
};
