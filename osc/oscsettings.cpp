/*
 * Carries the remote control's options between a QSettings store and a plain struct, one key for
 * each option. Reading starts from a default-made struct, whose values stand in for keys the store
 * lacks.
 */
#include "oscsettings.h"

#include <QSettings>

OscSettings OscSettings::read(const QSettings &settings)
{
    OscSettings s;
    s.enabled = settings.value(QLatin1String(EnabledKey), s.enabled).toBool();
    bool ok = false;
    const int port = settings.value(QLatin1String(PortKey), s.port).toInt(&ok);
    // Text that is no number leaves ok false. Such text, 0, a negative number or one above 65535
    // gives DefaultPort, so 70000 is replaced whole and not cut down to 16 bits.
    s.port = ok && port > 0 && port <= 65535 ? port : DefaultPort;
    s.bindAddress = settings.value(QLatin1String(BindAddressKey), s.bindAddress).toString().trimmed();
    s.readOnly = settings.value(QLatin1String(ReadOnlyKey), s.readOnly).toBool();
    // Written by hand without quotes ("10.0.0.7, 10.0.1.0/24"), the store
    // reads the commas as a list; either form means the same peers.
    const QVariant peers = settings.value(QLatin1String(AllowedPeersKey), s.allowedPeers);
    s.allowedPeers = peers.type() == QVariant::StringList ? peers.toStringList().join(QLatin1String(", "))
                                                          : peers.toString();
    return s;
}

void OscSettings::write(QSettings &settings) const
{
    settings.setValue(QLatin1String(EnabledKey), enabled);
    settings.setValue(QLatin1String(PortKey), port);
    settings.setValue(QLatin1String(BindAddressKey), bindAddress);
    settings.setValue(QLatin1String(ReadOnlyKey), readOnly);
    settings.setValue(QLatin1String(AllowedPeersKey), allowedPeers);
}
