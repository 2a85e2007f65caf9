#pragma once

#include <QObject>
#include <QPointer>

#include "remotesettings.h"

class QSettings;
class System;

// A remote control's settings as the preferences panel sees them: changing
// one stores it and applies it to the server at once; whether the server
// runs and what it says. A port given on the command line turns the remote
// on, on that port, for this run only: the store keeps its own values, and
// the user's own choice of either replaces it.
class RemoteControl : public QObject
{
    Q_OBJECT
    // Final: each remote adds its own properties but never shadows these.
    Q_PROPERTY(bool enabled READ enabled NOTIFY settingsChanged FINAL)
    Q_PROPERTY(int port READ port NOTIFY settingsChanged FINAL)
    Q_PROPERTY(QString bindAddress READ bindAddress NOTIFY settingsChanged FINAL)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY settingsChanged FINAL)
    Q_PROPERTY(QString allowedPeers READ allowedPeers NOTIFY settingsChanged FINAL)
    Q_PROPERTY(bool running READ running NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged FINAL)

public:
    // What is in force: the stored settings with the command line's port.
    RemoteSettings inForce() const;
    bool enabled() const { return inForce().enabled; }
    int port() const { return inForce().port; }
    QString bindAddress() const { return m_settings.bindAddress; }
    bool readOnly() const { return m_settings.readOnly; }
    QString allowedPeers() const { return m_settings.allowedPeers; }
    virtual bool running() const = 0;
    QString status() const { return m_status; }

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

protected:
    RemoteControl(System *system, const RemoteSettingsKeys &keys, QObject *parent);

    // Takes the settings from the store; apply() is left to the caller.
    void readSettings(const QSettings &store, int commandLinePort = 0);
    // Puts the settings in force on the server.
    virtual void apply() = 0;

    QPointer<System> m_system;
    RemoteSettings m_settings;
    QString m_status;

private:
    void store();

    const RemoteSettingsKeys &m_keys;
    int m_commandLinePort = 0;
};
