#include "oscremote.h"

#include <QDebug>
#include <QHostAddress>
#include <QSettings>

#include "oscpeerfilter.h"
#include "oscrequesthandler.h"
#include "oscserver.h"
#include "oscsubscriptions.h"
#include "settingsstore.h"
#include "system.h"

OscRemote::OscRemote(System *system, QObject *parent, const OscTiming &timing)
    : QObject(parent)
    , m_system(system)
    , m_server(new OscServer(this))
    , m_handler(new OscRequestHandler(system, timing, this))
    , m_status(QStringLiteral("Off"))
{
    connect(m_server, &OscServer::received, m_handler, &OscRequestHandler::handle);
    connect(m_handler, &OscRequestHandler::reply, m_server, &OscServer::send);
    connect(m_handler, &OscRequestHandler::replyBundle, m_server, &OscServer::sendDatagram);
    connect(m_handler->subscriptions(), &OscSubscriptions::changed, this, &OscRemote::subscribersChanged);
}

OscRemote::~OscRemote()
{
    m_server->stop();
}

void OscRemote::start(int commandLinePort)
{
    const QSettings store;
    m_settings = OscSettings::read(store);
    m_commandLinePort = commandLinePort;
    emit settingsChanged();
    apply();
}

OscSettings OscRemote::settings() const
{
    OscSettings inForce = m_settings;
    if (m_commandLinePort > 0) {
        inForce.enabled = true;
        inForce.port = m_commandLinePort;
    }
    return inForce;
}

bool OscRemote::running() const
{
    return m_server->isRunning();
}

QStringList OscRemote::subscribers() const
{
    return m_handler->subscriptions()->describe();
}

void OscRemote::actionSetEnabled(bool enabled)
{
    // The user's choice replaces the command line's for the rest of the run.
    m_commandLinePort = 0;
    m_settings.enabled = enabled;
    store();
}

bool OscRemote::actionSetPort(int port)
{
    if (port < 1 || port > 65535)
        return false;
    m_commandLinePort = 0;
    m_settings.port = port;
    store();
    return true;
}

bool OscRemote::actionSetBindAddress(const QString &address)
{
    const QHostAddress parsed(address.trimmed());
    if (parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    m_settings.bindAddress = parsed.toString();
    store();
    return true;
}

void OscRemote::actionSetReadOnly(bool readOnly)
{
    m_settings.readOnly = readOnly;
    store();
}

void OscRemote::actionSetAllowedPeers(const QString &peers)
{
    m_settings.allowedPeers = peers.trimmed();
    store();
}

void OscRemote::store()
{
    QSettings settings;
    m_settings.write(settings);
    // In force for this run either way; the user hears that the next start
    // would not have them.
    QString why;
    if (!SettingsStore::commit(settings, &why) && m_system)
        m_system->reportSaveFailure(settings.fileName(), why);
    emit settingsChanged();
    apply();
}

void OscRemote::apply()
{
    const OscSettings inForce = settings();
    const QHostAddress bind(inForce.bindAddress);
    m_handler->setReadOnly(inForce.readOnly);
    const OscPeerFilter filter(bind, inForce.allowedPeers);
    m_handler->setPeerFilter(filter);
    const QString listening = QStringLiteral("Listening on %1:%2").arg(bind.toString()).arg(inForce.port);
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
