#include "comdispatch.h"

#include <QThread>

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

ComDispatch::~ComDispatch()
{
    for (const Link &link : qAsConst(m_clients)) {
        disconnect(link.client, nullptr, this, nullptr);
        link.client->deleteLater();
    }
    m_clients.clear();
    if (m_thread) {
        // What is still to be deleted there is deleted as the thread ends.
        m_threadContext->deleteLater();
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

QThread *ComDispatch::connectionThread()
{
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("Connections"));
        m_threadContext = new QObject;
        m_threadContext->moveToThread(m_thread);
        m_thread->start();
    }
    return m_thread;
}

bool ComDispatch::isCurrent(quint16 handle, quint64 serial) const
{
    const auto it = m_clients.constFind(handle);
    return it != m_clients.constEnd() && it->serial == serial;
}

void ComDispatch::dispatch(ComMessage msg)
{
    const Link link = m_clients.value(msg.handle);
    ComClient *client = link.client;
    if (!client) {
        qInfo() << "Can't dispatch: client not found for handle: " << msg.handle;
        return;
    }
    // The connection clears its queue as it comes up, but on its own thread
    // it may be up before this request reaches it: decide here, where the
    // model stands.
    if (!link.connected)
        return;
    QMetaObject::invokeMethod(client, [client, msg] { client->dispatchMessage(msg); }, Qt::QueuedConnection);
}

int ComDispatch::queuedMessages(int *connections) const
{
    const QList<ComClient *> all = clients();
    int queued = 0;
    int holding = 0;
    if (m_thread && !all.isEmpty()) {
        // Behind every request handed over so far.
        QMetaObject::invokeMethod(
            m_threadContext,
            [&] {
                for (const ComClient *client : qAsConst(all)) {
                    queued += client->queuedMessages();
                    holding += client->queuedMessages() > 0 ? 1 : 0;
                }
            },
            Qt::BlockingQueuedConnection);
    }
    if (connections)
        *connections = holding;
    return queued;
}

int ComDispatch::reportsInFlight() const
{
    int inFlight = 0;
    for (const Link &link : m_clients)
        inFlight += link.client->reportsInFlight();
    return inFlight;
}

QList<ComClient *> ComDispatch::clients() const
{
    QList<ComClient *> all;
    for (const Link &link : m_clients)
        all.append(link.client);
    return all;
}

void ComDispatch::disconnectClient(quint16 handle)
{
    const Link link = m_clients.take(handle);
    if (!link.client) {
        qInfo() << "Can't disconnect: client not found for handle: " << handle;
        return;
    }
    retire(link.client);
    emit message(ComMessage(handle, ComMessage::Disconnected));
}

void ComDispatch::retire(ComClient *client)
{
    disconnect(client, nullptr, this, nullptr);
    QMetaObject::invokeMethod(client, [client] { client->disconnectFromDevice(); }, Qt::QueuedConnection);
    // After the call above; and if the thread ends first, as it ends.
    client->deleteLater();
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
    const quint16 handle = msg.handle;
    const quint64 serial = m_nextSerial++;
    auto *client = new ComClient(nullptr, handle, msg.ipAddress, msg.model, m_clientTiming);
    client->setBatched(true);
    client->moveToThread(connectionThread());
    m_clients.insert(handle, Link { client, serial });
    // Queued: these run here, in the order the connection reported.
    connect(client, &ComClient::messages, this,
            [this, handle, serial](const QVector<ComMessage> &batch) { onClientMessages(handle, serial, batch); });
    connect(client, &ComClient::disconnected, this,
            [this, handle, serial] { onClientDisconnected(handle, serial); });
    QMetaObject::invokeMethod(client, [client] { client->connectToDevice(); }, Qt::QueuedConnection);

    emit message(ComMessage(handle, ComMessage::Write, QStringLiteral("model_name"), msg.model));
    emit message(ComMessage(handle, ComMessage::Write, QStringLiteral("firmware_version"),
                            int(msg.firmwareVersion())));
    emit message(ComMessage(handle, ComMessage::Write, QStringLiteral("oem_name"), msg.oemName));
    emit message(ComMessage(handle, ComMessage::Write, QStringLiteral("ip_address"), msg.ipAddress.toString()));
}

void ComDispatch::onClientMessages(quint16 handle, quint64 serial, const QVector<ComMessage> &batch)
{
    if (!isCurrent(handle, serial))
        return;
    // Taken: a connection that paused for the model may read again. A
    // connection dropped meanwhile is not touched, it may be gone.
    m_clients.value(handle).client->batchTaken(batch.size());
    for (const ComMessage &msg : batch) {
        // The model may drop the connection on any of them.
        if (!isCurrent(handle, serial))
            return;
        if (msg.type == ComMessage::Connected)
            m_clients[handle].connected = true;
        emit message(msg);
    }
}

void ComDispatch::onClientDisconnected(quint16 handle, quint64 serial)
{
    // One from a connection already dropped or replaced.
    if (!isCurrent(handle, serial))
        return;
    ComClient *client = m_clients.take(handle).client;
    disconnect(client, nullptr, this, nullptr);
    client->deleteLater();
    emit message(ComMessage(handle, ComMessage::Disconnected));
}

void ComDispatch::onOfflineRequestedByOther()
{
    emit message(ComMessage(0, ComMessage::OfflineRequested));
}
