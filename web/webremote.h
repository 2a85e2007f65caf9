#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include "websettings.h"
#include "webtiming.h"

class System;
class WebPairing;
class WebServer;

// The browser remote as the preferences panel sees it: the stored settings
// (changing one stores it and restarts the server), whether it runs and
// where, the PIN to show while a browser asks to join, and the paired
// clients with their revocation. Off unless the settings turn it on.
class WebRemote : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY settingsChanged)
    Q_PROPERTY(int port READ port NOTIFY settingsChanged)
    Q_PROPERTY(QString bindAddress READ bindAddress NOTIFY settingsChanged)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY settingsChanged)
    Q_PROPERTY(QString allowedPeers READ allowedPeers NOTIFY settingsChanged)
    Q_PROPERTY(bool running READ running NOTIFY statusChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString pageAddress READ pageAddress NOTIFY statusChanged)
    // The page's address as a QR code for a tablet's camera: its size and
    // its modules row by row (true: dark).
    Q_PROPERTY(int qrSize READ qrSize NOTIFY statusChanged)
    Q_PROPERTY(QVariantList qrModules READ qrModules NOTIFY statusChanged)
    Q_PROPERTY(QString pendingPin READ pendingPin NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingClient READ pendingClient NOTIFY pendingChanged)
    Q_PROPERTY(QStringList clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY connectedChanged)

public:
    WebRemote(System *system, QObject *parent = nullptr, const WebTiming &timing = WebTiming());
    ~WebRemote() override;

    // Reads the settings store (settings and paired tokens) and starts the server when enabled.
    void start();

    const WebSettings &settings() const { return m_settings; }
    bool enabled() const { return m_settings.enabled; }
    int port() const { return m_settings.port; }
    QString bindAddress() const { return m_settings.bindAddress; }
    bool readOnly() const { return m_settings.readOnly; }
    QString allowedPeers() const { return m_settings.allowedPeers; }
    bool running() const;
    QString status() const { return m_status; }
    // "http://10.0.0.2:9280/" (the first address of the machine when bound to every interface).
    QString pageAddress() const;
    int qrSize() const { return m_qrSize; }
    QVariantList qrModules() const { return m_qrModules; }
    QString pendingPin() const;
    QString pendingClient() const;
    QStringList clients() const;
    int connectedCount() const;
    WebPairing *pairing() const { return m_pairing; }
    WebServer *server() const { return m_server; }

    Q_INVOKABLE void actionSetEnabled(bool enabled);
    Q_INVOKABLE bool actionSetPort(int port);
    Q_INVOKABLE bool actionSetBindAddress(const QString &address);
    Q_INVOKABLE void actionSetReadOnly(bool readOnly);
    Q_INVOKABLE void actionSetAllowedPeers(const QString &peers);
    Q_INVOKABLE bool actionRevoke(int index);
    Q_INVOKABLE void actionRevokeAll();
    Q_INVOKABLE void actionCancelPairing();
    // The window's notice: refuses the browser whose PIN it shows.
    Q_INVOKABLE void actionRefusePairing();

signals:
    void settingsChanged();
    void statusChanged();
    void pendingChanged();
    void clientsChanged();
    void connectedChanged();

private:
    void store();
    void apply();

    QPointer<System> m_system;
    WebPairing *m_pairing;
    WebServer *m_server;
    WebSettings m_settings;
    QString m_status;
    int m_qrSize = 0;
    QVariantList m_qrModules;
};
