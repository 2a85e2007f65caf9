#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include "simdevice.h"

class QUdpSocket;

// The UDP side of the simulated devices: joins the discovery group on every
// usable interface and answers each discovery request with one announce per
// device, sent to the group through the interface the request came in on.
class AnnounceResponder : public QObject
{
    Q_OBJECT
public:
    AnnounceResponder(const QList<SimDevice> &devices, QObject *parent = nullptr);

    // Opens the sockets and re-checks the interfaces every few seconds.
    void start();
    // A device installing firmware answers no discovery request.
    void setSilent(bool silent) { m_silent = silent; }
    // The version the device announces from now on.
    void setFirmware(quint16 handle, quint16 version);

    int requestsSeen() const { return m_requestsSeen; }
    int announcesSent() const { return m_announcesSent; }

signals:
    void requestSeen(const QHostAddress &sender);

private:
    struct Link
    {
        QString name;
        QHostAddress address;
        QUdpSocket *sender = nullptr;
    };

    void refresh();
    void rebuild(const QHash<int, Link> &links);
    void onReadyRead();
    void answer(const QHostAddress &sender, int interfaceIndex);

    QList<SimDevice> m_devices;
    QUdpSocket *m_receiver = nullptr;
    QHash<int, Link> m_links; // by interface index
    QTimer m_refreshTimer;
    int m_requestsSeen = 0;
    int m_announcesSent = 0;
    bool m_silent = false;
};
