/*
 * Moves a remote's settings between the native store and a RemoteSettings, under the names given
 * in the keys. Reading checks port and bind address, since the store can be edited by hand;
 * writing puts the values down as they are.
 */
#include "remotesettings.h"

#include <QHostAddress>
#include <QSettings>
#include <QStringList>

RemoteSettings RemoteSettings::read(const QSettings &settings, const RemoteSettingsKeys &keys)
{
    RemoteSettings result;
    result.enabled = settings.value(QLatin1String(keys.enabled), false).toBool();
    bool ok = false;
    const int port = settings.value(QLatin1String(keys.port), keys.defaultPort).toInt(&ok);
    // Text that is no number clears ok, and 0 or 70000 fails the range; each gives the default
    // port.
    result.port = ok && port >= 1 && port <= 65535 ? port : keys.defaultPort;
    const QHostAddress bind(settings.value(QLatin1String(keys.bindAddress)).toString().trimmed());
    // Otherwise the member's initial loopback address stays.
    if (bind.protocol() == QAbstractSocket::IPv4Protocol)
        result.bindAddress = bind.toString();
    result.readOnly = settings.value(QLatin1String(keys.readOnly), false).toBool();
    // Written by hand without quotes ("10.0.0.7, 10.0.1.0/24"), the store
    // reads the commas as a list; either form means the same peers.
    const QVariant peers = settings.value(QLatin1String(keys.allowedPeers));
    result.allowedPeers
        = (peers.type() == QVariant::StringList ? peers.toStringList().join(QLatin1String(", "))
                                                : peers.toString())
              .trimmed();
    return result;
}

void RemoteSettings::write(QSettings &settings, const RemoteSettingsKeys &keys) const
{
    // Whether the values reached the disk is for the caller to check, as RemoteControl::store()
    // does.
    settings.setValue(QLatin1String(keys.enabled), enabled);
    settings.setValue(QLatin1String(keys.port), port);
    settings.setValue(QLatin1String(keys.bindAddress), bindAddress);
    settings.setValue(QLatin1String(keys.readOnly), readOnly);
    settings.setValue(QLatin1String(keys.allowedPeers), allowedPeers);
}
