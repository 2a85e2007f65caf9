#include "comdispatch.h"

#include "nddp.h"
#include "slotmap.h"

ComDispatch::ComDispatch(QObject *parent, const ComClientTiming &clientTiming)
    : QObject(parent), m_nddp(new Nddp(this)), m_clientTiming(clientTiming)
{
    ComMessage::registerMetaType();
    connect(m_nddp, &Nddp::message, this, &ComDispatch::onNddpMessage);
    connect(m_nddp, &Nddp::conflictDetected, this, &ComDispatch::otherInstanceRunningDetected);
    connect(m_nddp, &Nddp::conflictResolved, this, &ComDispatch::otherInstanceRunningDisappeared);
    connect(m_nddp, &Nddp::offlineRequestedByOther, this, &ComDispatch::onOfflineRequestedByOther);
}

void ComDispatch::dispatch(ComMessage msg)
{
    ComClient *client = m_clients.value(msg.handle);
    if (!client) {
        qInfo() << "Can't dispatch: client not found for handle: " << msg.handle;
        return;
    }
    client->dispatchMessage(msg);
}

int ComDispatch::queuedMessages() const
{
    int queued = 0;
    for (const ComClient *client : m_clients)
        queued += client->queuedMessages();
    return queued;
}

void ComDispatch::disconnectClient(quint16 handle)
{
    ComClient *client = m_clients.value(handle);
    if (!client) {
        qInfo() << "Can't disconnect: client not found for handle: " << handle;
        return;
    }
    client->disconnectFromDevice();
}

void ComDispatch::startNetwork()
{
    m_nddp->start();
}

void ComDispatch::stopNetwork()
{
    m_nddp->stop();
}

void ComDispatch::requestOthersOffline()
{
    m_nddp->sendOfflineRequest();
}

void ComDispatch::onNddpMessage(NddpMessage msg)
{
    if (m_clients.contains(msg.handle))
        return;
    // A damaged announce, or one of a device this application does not
    // control: no connection, no machine.
    if (!SlotMap::modelNames().contains(msg.model)) {
        qWarning() << "Announce ignored: unknown model" << msg.model << "for handle" << msg.handle << "from"
                   << msg.ipAddress.toString();
        return;
    }
    auto *client = new ComClient(this, msg.handle, msg.ipAddress, msg.model, m_clientTiming);
    connect(client, &ComClient::disconnected, this, &ComDispatch::onClientDisconnected);
    m_clients.insert(msg.handle, client);
    connect(client, &ComClient::message, this, &ComDispatch::message);
    client->connectToDevice();

    emit message(ComMessage(msg.handle, ComMessage::Write, QStringLiteral("model_name"), msg.model));
    emit message(ComMessage(msg.handle, ComMessage::Write, QStringLiteral("firmware_version"),
                            int(msg.firmwareVersion())));
    emit message(ComMessage(msg.handle, ComMessage::Write, QStringLiteral("oem_name"), msg.oemName));
    emit message(ComMessage(msg.handle, ComMessage::Write, QStringLiteral("ip_address"), msg.ipAddress.toString()));
}

void ComDispatch::onClientDisconnected(quint16 handle)
{
    ComClient *client = m_clients.value(handle);
    // A second notification, or one from a connection already replaced.
    if (!client || client != sender())
        return;
    m_clients.remove(handle);
    // We are inside the connection's own signal.
    client->deleteLater();
    emit message(ComMessage(handle, ComMessage::Disconnected));
}

void ComDispatch::onOfflineRequestedByOther()
{
    emit message(ComMessage(0, ComMessage::OfflineRequested));
}
