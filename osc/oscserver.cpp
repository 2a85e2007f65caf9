#include "oscserver.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include "oscbundle.h"

namespace {
// At most this many datagrams per turn of the event loop, so a flood cannot hold it.
constexpr int MaxDatagramsPerTurn = 256;
// The largest UDP payload; anything longer was cut by the sender's stack.
constexpr qint64 MaxDatagramSize = 65507;
} // namespace

OscServer::OscServer(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<OscPeer>();
    qRegisterMetaType<OscMessage>();
}

OscServer::~OscServer()
{
    stop();
}

bool OscServer::start(const QHostAddress &bindAddress, quint16 port, QString *error)
{
    stop();
    bool isV4 = false;
    bindAddress.toIPv4Address(&isV4);
    if (!isV4) {
        *error = QStringLiteral("the bind address must be an IPv4 address, not \"%1\"")
                     .arg(bindAddress.toString());
        return false;
    }
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(bindAddress, port)) {
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(bindAddress.toString())
                     .arg(port)
                     .arg(socket->errorString());
        delete socket;
        return false;
    }
    m_socket = socket;
    m_port = socket->localPort();
    connect(socket, &QUdpSocket::readyRead, this, &OscServer::readPending);
    qInfo() << "OSC remote control listening on" << bindAddress.toString() << "port" << m_port;
    return true;
}

void OscServer::stop()
{
    if (!m_socket)
        return;
    delete m_socket;
    m_socket = nullptr;
    m_port = 0;
    qInfo() << "OSC remote control stopped";
}

void OscServer::readPending()
{
    m_readScheduled = false;
    for (int i = 0; i < MaxDatagramsPerTurn; ++i) {
        // A receiver may stop the server.
        if (!m_socket || !m_socket->hasPendingDatagrams())
            return;
        const QNetworkDatagram datagram = m_socket->receiveDatagram(MaxDatagramSize);
        if (!datagram.isValid())
            return;
        const OscPeer peer { datagram.senderAddress(), quint16(datagram.senderPort()) };
        // Bundles are handled at once: remote control has no use for scheduled ones.
        QVector<OscMessage> messages;
        QString why;
        if (!OscBundle::decode(datagram.data(), &messages, &why)) {
            qWarning() << "OSC: dropped a malformed packet from" << peer.toText() << why;
            continue;
        }
        for (const OscMessage &message : qAsConst(messages))
            emit received(peer, message);
    }
    // The rest on the next turn, after the events waiting meanwhile.
    if (m_socket && m_socket->hasPendingDatagrams() && !m_readScheduled) {
        m_readScheduled = true;
        QTimer::singleShot(0, this, &OscServer::readPending);
    }
}

void OscServer::send(const OscPeer &peer, const OscMessage &message)
{
    const QByteArray datagram = message.encode();
    if (datagram.isEmpty()) {
        qInfo() << "OSC: could not encode" << message.address << "for" << peer.toText();
        return;
    }
    sendDatagram(peer, datagram);
}

void OscServer::sendDatagram(const OscPeer &peer, const QByteArray &datagram)
{
    if (!m_socket)
        return;
    if (m_socket->writeDatagram(datagram, peer.address, peer.port) < 0)
        qInfo() << "OSC: could not send to" << peer.toText() << m_socket->errorString();
}
