#pragma once

#include <QString>

class QSettings;

// The keys of one remote control in the native settings store, and its port
// when none is stored.
struct RemoteSettingsKeys
{
    const char *enabled;
    const char *port;
    const char *bindAddress;
    const char *readOnly;
    const char *allowedPeers;
    int defaultPort;
};

// A remote control's settings: off, and on the loopback address only, until
// the user changes them.
struct RemoteSettings
{
    bool enabled = false;
    int port = 0;
    QString bindAddress = QStringLiteral("127.0.0.1");
    bool readOnly = false;
    // Addresses and subnets; empty, the bind address's host only.
    QString allowedPeers;

    // Missing keys read as the defaults; a port outside 1..65535 as the
    // default port, an address that is not IPv4 as loopback.
    static RemoteSettings read(const QSettings &settings, const RemoteSettingsKeys &keys);
    void write(QSettings &settings, const RemoteSettingsKeys &keys) const;
};

// One remote control's settings under its own keys, the names spelled out
// for the code that reads or writes the store directly.
template <const RemoteSettingsKeys &Keys> struct RemoteSettingsFor : RemoteSettings
{
    static constexpr const char *EnabledKey = Keys.enabled;
    static constexpr const char *PortKey = Keys.port;
    static constexpr const char *BindAddressKey = Keys.bindAddress;
    static constexpr const char *ReadOnlyKey = Keys.readOnly;
    static constexpr const char *AllowedPeersKey = Keys.allowedPeers;
    static constexpr int DefaultPort = Keys.defaultPort;

    RemoteSettingsFor() { port = DefaultPort; }
    explicit RemoteSettingsFor(const RemoteSettings &settings)
        : RemoteSettings(settings)
    {
    }

    static RemoteSettingsFor read(const QSettings &settings)
    {
        return RemoteSettingsFor(RemoteSettings::read(settings, Keys));
    }
    void write(QSettings &settings) const { RemoteSettings::write(settings, Keys); }
};
