#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "oscsettings.h"
#include "osctiming.h"

class OscRequestHandler;
class OscServer;
class System;

// The remote control as the preferences panel sees it: the stored settings
// (changing one stores it and restarts the server), whether the server
// runs, and the current subscribers. Off unless the settings or the command
// line turn it on.
class OscRemote : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY settingsChanged)
    Q_PROPERTY(int port READ port NOTIFY settingsChanged)
    Q_PROPERTY(QString bindAddress READ bindAddress NOTIFY settingsChanged)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY settingsChanged)
    Q_PROPERTY(QString allowedPeers READ allowedPeers NOTIFY settingsChanged)
    Q_PROPERTY(bool running READ running NOTIFY statusChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QStringList subscribers READ subscribers NOTIFY subscribersChanged)

public:
    OscRemote(System *system, QObject *parent = nullptr, const OscTiming &timing = OscTiming());
    ~OscRemote() override;

    // Reads the settings store and starts the server when enabled. A
    // command-line port (--osc-port) turns it on, on that port, for this run
    // only: the store keeps its own values.
    void start(int commandLinePort = 0);

    // What is in force: the stored settings with the command line's port.
    OscSettings settings() const;
    bool enabled() const { return settings().enabled; }
    int port() const { return settings().port; }
    QString bindAddress() const { return m_settings.bindAddress; }
    bool readOnly() const { return m_settings.readOnly; }
    QString allowedPeers() const { return m_settings.allowedPeers; }
    bool running() const;
    QString status() const { return m_status; }
    QStringList subscribers() const;
    OscRequestHandler *handler() const { return m_handler; }
    OscServer *server() const { return m_server; }

    Q_INVOKABLE void actionSetEnabled(bool enabled);
    // False (nothing changes) for a port outside 1..65535.
    Q_INVOKABLE bool actionSetPort(int port);
    // False (nothing changes) for a text that is not an IPv4 address.
    Q_INVOKABLE bool actionSetBindAddress(const QString &address);
    Q_INVOKABLE void actionSetReadOnly(bool readOnly);
    Q_INVOKABLE void actionSetAllowedPeers(const QString &peers);

signals:
    void settingsChanged();
    void statusChanged();
    void subscribersChanged();

private:
    void store();
    void apply();

    QPointer<System> m_system;
    OscServer *m_server;
    OscRequestHandler *m_handler;
    OscSettings m_settings;
    int m_commandLinePort = 0;
    QString m_status;
};
