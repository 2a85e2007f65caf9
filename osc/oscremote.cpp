/*
 * Ties the UDP server to the request handler and keeps both in line with the settings. Messages go
 * from the server to the handler, and replies come back by signal. start() reads the settings and
 * calls apply(), which starts, restarts or stops the server and records the result in m_status.
 */
#include "oscremote.h"

#include <QDebug>
#include <QHostAddress>
#include <QSettings>

#include "oscpeerfilter.h"
#include "oscrequesthandler.h"
#include "oscserver.h"
#include "oscsubscriptions.h"
#include "system.h"

OscRemote::OscRemote(System *system, QObject *parent, const OscTiming &timing)
    : RemoteControl(system, OscSettingsKeys, parent)
    , m_server(new OscServer(this))
    , m_handler(new OscRequestHandler(system, timing, this))
{
    connect(m_server, &OscServer::received, m_handler, &OscRequestHandler::handle);
    connect(m_handler, &OscRequestHandler::reply, m_server, &OscServer::send);
    connect(m_handler, &OscRequestHandler::replyBundle, m_server, &OscServer::sendDatagram);
    connect(m_handler->subscriptions(), &OscSubscriptions::changed, this, &OscRemote::subscribersChanged);
}

OscRemote::~OscRemote()
{
    // Stops the server before the QObject base deletes the children, while the handler it delivers
    // to still exists.
    m_server->stop();
}

void OscRemote::start(int commandLinePort)
{
    const QSettings store;
    readSettings(store, commandLinePort);
    emit settingsChanged();
    apply();
}

bool OscRemote::running() const
{
    return m_server->isRunning();
}

QStringList OscRemote::subscribers() const
{
    return m_handler->subscriptions()->describe();
}

void OscRemote::apply()
{
    const OscSettings inForce = settings();
    const QHostAddress bind(inForce.bindAddress);
    // The read-only flag and the peer filter are renewed on each call, so changing them needs no
    // restart and costs no subscriptions.
    m_handler->setReadOnly(inForce.readOnly);
    const OscPeerFilter filter(bind, inForce.allowedPeers);
    m_handler->setPeerFilter(filter);
    const QString listening = QStringLiteral("Listening on %1:%2").arg(bind.toString()).arg(inForce.port);
    // The status text also serves as the record of the endpoint in use: going from port 9000 to
    // 9001 changes the text and restarts the server. After a failed start the text differs as
    // well, so the next call tries again.
    const bool restart = !m_server->isRunning() || m_status != listening;
    if (!inForce.enabled) {
        m_server->stop();
        m_handler->subscriptions()->clear();
        m_status = QStringLiteral("Off");
    } else if (restart) {
        m_handler->subscriptions()->clear();
        QString error;
        if (m_server->start(bind, quint16(inForce.port), &error)) {
            m_status = listening;
            const QString allowed = filter.describe();
            qInfo() << "OSC remote control answers"
                    << (allowed.isEmpty() ? QStringLiteral("nobody") : allowed);
        } else {
            qWarning() << "OSC remote control not started:" << error;
            m_status = QStringLiteral("Not started: %1").arg(error);
        }
    }
    emit statusChanged();
}
