/*
 * Holds one remote's settings and sends each accepted change through store(), which writes,
 * commits, signals and then calls apply(). The command line's port lies over the stored values
 * only in inForce(), so it is never written.
 */
#include "remotecontrol.h"

#include <QHostAddress>
#include <QSettings>

#include "settingsstore.h"
#include "system.h"

// Only a reference to the keys is kept, so they must outlive this object.
RemoteControl::RemoteControl(System *system, const RemoteSettingsKeys &keys, QObject *parent)
    : QObject(parent)
    , m_system(system)
    , m_status(QStringLiteral("Off"))
    , m_keys(keys)
{
    m_settings.port = keys.defaultPort;
}

RemoteSettings RemoteControl::inForce() const
{
    // Changes a copy: stored as off on 8000, with 9000 from the command line, it reads as on,
    // 9000.
    RemoteSettings settings = m_settings;
    if (m_commandLinePort > 0) {
        settings.enabled = true;
        settings.port = m_commandLinePort;
    }
    return settings;
}

void RemoteControl::readSettings(const QSettings &store, int commandLinePort)
{
    m_settings = RemoteSettings::read(store, m_keys);
    m_commandLinePort = commandLinePort;
}

void RemoteControl::actionSetEnabled(bool enabled)
{
    // Without this, switching off would have no effect, as inForce() would keep turning the remote
    // on.
    m_commandLinePort = 0;
    m_settings.enabled = enabled;
    store();
}

bool RemoteControl::actionSetPort(int port)
{
    if (port < 1 || port > 65535)
        return false;
    m_commandLinePort = 0;
    m_settings.port = port;
    store();
    return true;
}

bool RemoteControl::actionSetBindAddress(const QString &address)
{
    const QHostAddress parsed(address.trimmed());
    if (parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    m_settings.bindAddress = parsed.toString();
    store();
    return true;
}

void RemoteControl::actionSetReadOnly(bool readOnly)
{
    m_settings.readOnly = readOnly;
    store();
}

void RemoteControl::actionSetAllowedPeers(const QString &peers)
{
    m_settings.allowedPeers = peers.trimmed();
    store();
}

void RemoteControl::store()
{
    QSettings settings;
    m_settings.write(settings, m_keys);
    // In force for this run either way; the user hears that the next start
    // would not have them.
    QString why;
    if (!SettingsStore::commit(settings, &why) && m_system)
        m_system->reportSaveFailure(settings.fileName(), why);
    emit settingsChanged();
    apply();
}
