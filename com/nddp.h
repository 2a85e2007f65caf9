#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QSet>
#include <QTimer>

#include "comconstants.h"
#include "nddpmessage.h"

class QUdpSocket;

// Finds the devices on the local IPv4 networks by multicast discovery and
// notices other running instances of the application.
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

public slots:
    void start();
    void onUdpMessageReceived();
    void onConflictTimerTimeout();

signals:
    void message(NddpMessage msg);
    void conflictDetected();
    void conflictResolved();
    void offlineRequestedByOther();

private:
    static bool isUsable(const QNetworkInterface &interface);
    void refreshInterfaces();
    void deleteSockets();
    void openSockets(const QNetworkInterface &interface);
    void handleDatagram(const QByteArray &data, const QHostAddress &sender);
    void handleNextDatagram();

    struct Received
    {
        QByteArray data;
        QHostAddress sender;
    };

    QList<QUdpSocket *> sendSockets;
    QList<QUdpSocket *> receiveSockets;
    QSet<QHostAddress> localAddresses;
    QElapsedTimer lastRebuild;
    QTimer discoveryTimer;
    QTimer conflictTimer;
    // Taken from the sockets at once, handled within a small budget per turn
    // of the event loop.
    QList<Received> received;
    bool handlingQueued = false;
    bool backlogReported = false;
};
