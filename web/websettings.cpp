/*
 * Loads and saves the browser remote's settings; unusable stored ports and addresses give way to
 * defaults on reading, while writing checks nothing.
 */
#include "websettings.h"

#include <QHostAddress>
#include <QSettings>

WebSettings WebSettings::read(const QSettings &settings)
{
    WebSettings result;
    result.enabled = settings.value(QLatin1String(EnabledKey), false).toBool();
    bool ok = false;
    const int port = settings.value(QLatin1String(PortKey), DefaultPort).toInt(&ok);
    // Text that is no number clears ok, so it falls back like an out-of-range port: 0 or 70000
    // gives DefaultPort.
    result.port = ok && port >= 1 && port <= 65535 ? port : DefaultPort;
    const QHostAddress bind(settings.value(QLatin1String(BindAddressKey)).toString());
    // An IPv6 address, a host name or an empty value leaves bindAddress as WebSettings initialised
    // it.
    if (bind.protocol() == QAbstractSocket::IPv4Protocol)
        result.bindAddress = bind.toString();
    result.readOnly = settings.value(QLatin1String(ReadOnlyKey), false).toBool();
    result.allowedPeers = settings.value(QLatin1String(AllowedPeersKey)).toString().trimmed();
    return result;
}

void WebSettings::write(QSettings &settings) const
{
    settings.setValue(QLatin1String(EnabledKey), enabled);
    settings.setValue(QLatin1String(PortKey), port);
    settings.setValue(QLatin1String(BindAddressKey), bindAddress);
    settings.setValue(QLatin1String(ReadOnlyKey), readOnly);
    settings.setValue(QLatin1String(AllowedPeersKey), allowedPeers);
}
