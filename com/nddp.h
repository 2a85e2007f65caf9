#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

#include "comconstants.h"
#include "nddpmessage.h"

class QUdpSocket;

// Finds the devices on the local IPv4 networks by multicast discovery and
// notices other running instances of the application.
//
// What arrives is bounded before it costs anything: requests and announces
// of handles the owner expects (its connections, its session, devices that
// answered before) wait in one queue and are handled first; announces of new
// handles wait in another, at most a set number per sender address and
// second; a datagram that is already waiting from the same sender is not
// queued again. A set-offline request counts only from a host that has
// itself sent discovery requests lately (another instance), never from a
// stranger.
class Nddp : public QObject
{
    Q_OBJECT
public:
    explicit Nddp(QObject *parent = nullptr, int discoveryPeriodMs = ComConstants::nddpDiscoveryPeriodMs,
                  int conflictTimeoutMs = ComConstants::nddpConflictTimeoutMs);
    ~Nddp() override;

    // Safe to call from inside a receive handler: the sockets are deleted
    // once control is back in the event loop.
    void stop();
    void sendOfflineRequest();

    // Which handles are expected (announces of them go first and are not
    // rate-limited); by default none.
    void setExpectedCheck(std::function<bool(quint16 handle)> expected) { m_expected = std::move(expected); }
    // Announces of handles not expected, per sender address and second.
    void setNewHandlesPerSenderPerSecond(int perSecond) { m_newPerSender = perSecond; }
    // Datagrams dropped so far: announces of new handles over the rate, or
    // anything over the backlog.
    quint64 droppedAnnounces() const { return m_dropped; }
    // Set-offline requests ignored so far: their sender sent no discovery request.
    quint64 ignoredOfflineRequests() const { return m_ignoredOffline; }

public slots:
    void start();
    void onUdpMessageReceived();
    void onConflictTimerTimeout();

signals:
    void message(NddpMessage msg);
    void conflictDetected();
    void conflictResolved();
    // From `sender`, a host that runs discovery itself.
    void offlineRequestedByOther(const QString &sender);

private:
    static bool isUsable(const QNetworkInterface &interface);
    void refreshInterfaces();
    void deleteSockets();
    void openSockets(const QNetworkInterface &interface);
    void handleDatagram(const QByteArray &data, const QHostAddress &sender);
    void handleNextDatagram();
    // Files a datagram in its queue, or drops it.
    void take(const QByteArray &data, const QHostAddress &sender);
    bool newHandleAllowed(quint32 sender, qint64 nowNs);
    bool isInstance(const QHostAddress &sender, qint64 nowNs) const;
    void reportDrops(qint64 nowNs);

    struct Received
    {
        QByteArray data;
        QHostAddress sender;
        quint64 key = 0; // sender, kind and handle
    };
    struct Window
    {
        qint64 startNs = 0;
        int count = 0;
    };

    QList<QUdpSocket *> sendSockets;
    QList<QUdpSocket *> receiveSockets;
    QSet<QHostAddress> localAddresses;
    QElapsedTimer lastRebuild;
    QTimer discoveryTimer;
    QTimer conflictTimer;
    // Taken from the sockets at once, handled within a small budget per turn
    // of the event loop.
    QList<Received> urgent;
    QList<Received> fresh;
    QSet<quint64> waiting;
    QByteArray m_datagram; // every datagram is read into it first
    bool handlingQueued = false;
    std::function<bool(quint16)> m_expected;
    int m_newPerSender = ComConstants::nddpNewHandlesPerSenderPerSecond;
    // New handles let through per sender (IPv4) in the current second.
    QHash<quint32, Window> m_newBySender;
    // Foreign hosts heard sending discovery requests, and when last.
    QHash<quint32, qint64> m_instances;
    quint64 m_dropped = 0;
    quint64 m_droppedReported = 0;
    qint64 m_dropReportNs = 0;
    quint64 m_ignoredOffline = 0;
    qint64 m_ignoredReportNs = 0;
};
