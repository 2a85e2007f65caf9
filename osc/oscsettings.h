#pragma once

#include <QString>

class QSettings;

// The remote-control settings in the native settings store.
struct OscSettings
{
    static constexpr const char *EnabledKey = "osc_enabled";
    static constexpr const char *PortKey = "osc_port";
    static constexpr const char *BindAddressKey = "osc_bind_address";
    static constexpr const char *ReadOnlyKey = "osc_read_only";
    static constexpr const char *AllowedPeersKey = "osc_allowed_peers";
    static constexpr int DefaultPort = 9210;

    bool enabled = false;
    int port = DefaultPort;
    QString bindAddress = QStringLiteral("127.0.0.1");
    bool readOnly = false;
    QString allowedPeers;

    // Missing keys read as the defaults; a port outside 1..65535 as the default port.
    static OscSettings read(const QSettings &settings);
    void write(QSettings &settings) const;
};
