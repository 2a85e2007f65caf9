/*
 * Ties the stored settings, the pairing and the web server together for the preferences panel.
 * start() loads settings and tokens and then calls apply(), which brings the server, the status
 * text and the QR code in line with the settings. The remaining methods mostly pass through to the
 * pairing or the server, whose signals are forwarded as this object's own.
 */
#include "webremote.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSettings>

#include "oscpeerfilter.h"
#include "webpairing.h"
#include "webqrcode.h"
#include "system.h"
#include "webserver.h"

WebRemote::WebRemote(System *system, QObject *parent, const WebTiming &timing)
    : RemoteControl(system, WebSettingsKeys, parent)
    , m_pairing(new WebPairing(timing, this))
    , m_server(new WebServer(system, m_pairing, timing, this))
{
    connect(m_pairing, &WebPairing::pendingChanged, this, &WebRemote::pendingChanged);
    connect(m_pairing, &WebPairing::clientsChanged, this, &WebRemote::clientsChanged);
    connect(m_server, &WebServer::clientsChanged, this, &WebRemote::connectedChanged);
}

WebRemote::~WebRemote()
{
    // The clients are dropped while the pairing, a child object like the server, still exists.
    m_server->stop();
}

void WebRemote::start()
{
    const QSettings store;
    readSettings(store);
    // Before apply() opens the port, so that browsers paired earlier are recognised from their
    // first request.
    m_pairing->load(store);
    emit settingsChanged();
    apply();
}

bool WebRemote::running() const
{
    return m_server->isRunning();
}

QString WebRemote::pageAddress() const
{
    if (!m_server->isRunning())
        return QString();
    QHostAddress host(m_settings.bindAddress);
    // The any-address is no destination a browser could open, so the first non-loopback IPv4
    // address takes its place; loopback stays if the machine has no other.
    if (host == QHostAddress::AnyIPv4) {
        host = QHostAddress::LocalHost;
        const QList<QHostAddress> all = QNetworkInterface::allAddresses();
        for (const QHostAddress &address : all) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                host = address;
                break;
            }
        }
    }
    return QStringLiteral("http://%1:%2/").arg(host.toString()).arg(m_server->port());
}

QString WebRemote::pendingPin() const
{
    return m_pairing->pendingPin();
}

QString WebRemote::pendingClient() const
{
    return m_pairing->pendingClient();
}

QStringList WebRemote::clients() const
{
    return m_pairing->clients();
}

int WebRemote::connectedCount() const
{
    return m_server->clientCount();
}

bool WebRemote::actionRevoke(int index)
{
    return m_pairing->revoke(index);
}

void WebRemote::actionRevokeAll()
{
    m_pairing->revokeAll();
}

void WebRemote::actionCancelPairing()
{
    m_pairing->cancelPending();
}

void WebRemote::actionRefusePairing()
{
    m_pairing->refuseShown();
}

void WebRemote::apply()
{
    const QHostAddress bind(m_settings.bindAddress);
    const OscPeerFilter filter(bind, m_settings.allowedPeers);
    m_server->setPeerFilter(filter);
    m_server->setReadOnly(m_settings.readOnly);
    // This text also records what the server is bound to. If it still equals m_status, the server
    // is left running, so changing only the read-only setting or the allowed peers doesn't restart
    // it.
    const QString listening = QStringLiteral("Listening on %1:%2").arg(bind.toString()).arg(m_settings.port);
    if (!m_settings.enabled) {
        m_server->stop();
        m_status = QStringLiteral("Off");
    } else if (!m_server->isRunning() || m_status != listening) {
        QString error;
        if (m_server->start(bind, quint16(m_settings.port), &error)) {
            m_status = listening;
            const QString allowed = filter.describe();
            qInfo().noquote() << "Browser remote answers"
                              << (allowed.isEmpty() ? QStringLiteral("nobody") : allowed);
        } else {
            qWarning().noquote() << "Browser remote not started:" << error;
            m_status = QStringLiteral("Not started: %1").arg(error);
        }
    }
    // After the start or stop, as pageAddress() is empty unless the server runs; an empty address
    // gives size 0 and no modules.
    const WebQrCode code = WebQrCode::encode(pageAddress());
    m_qrSize = code.size;
    m_qrModules.clear();
    for (const bool dark : code.modules)
        m_qrModules.append(dark);
    emit statusChanged();
}
