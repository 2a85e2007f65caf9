#pragma once

#include <QString>

class QSettings;

// The browser remote's settings in the native settings store. Off, and on
// the loopback address only, until the user changes them.
struct WebSettings
{
    static constexpr const char *EnabledKey = "web_enabled";
    static constexpr const char *PortKey = "web_port";
    static constexpr const char *BindAddressKey = "web_bind_address";
    static constexpr const char *ReadOnlyKey = "web_read_only";
    static constexpr const char *AllowedPeersKey = "web_allowed_peers";
    static constexpr int DefaultPort = 9280;

    bool enabled = false;
    int port = DefaultPort;
    QString bindAddress = QStringLiteral("127.0.0.1");
    bool readOnly = false;
    // As the OSC server's: addresses and subnets; empty, the bind address's host only.
    QString allowedPeers;

    // Missing keys read as the defaults; a port outside 1..65535 as the
    // default port, an address that is not IPv4 as loopback.
    static WebSettings read(const QSettings &settings);
    void write(QSettings &settings) const;
};
