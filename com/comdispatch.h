#pragma once

#include <QMap>
#include <QObject>

#include "comclient.h"
#include "commessage.h"
#include "nddpmessage.h"

class Nddp;

// The one entry point between the model and the network: owns discovery and
// one connection per announced device handle, routes requests to them and
// relays everything they report.
class ComDispatch : public QObject
{
    Q_OBJECT
public:
    explicit ComDispatch(QObject *parent = nullptr, const ComClientTiming &clientTiming = ComClientTiming());

    void dispatch(ComMessage msg);
    void disconnectClient(quint16 handle);
    void startNetwork();
    void stopNetwork();
    void requestOthersOffline();

    Nddp *nddp() const { return m_nddp; }
    // Requests waiting on all connections together.
    int queuedMessages() const;

signals:
    void message(ComMessage msg);
    void otherInstanceRunningDetected();
    void otherInstanceRunningDisappeared();

private slots:
    void onNddpMessage(NddpMessage msg);
    void onClientDisconnected(quint16 handle);
    void onOfflineRequestedByOther();

private:
    Nddp *m_nddp;
    QMap<quint16, ComClient *> m_clients;
    const ComClientTiming m_clientTiming;
};
