#pragma once

#include <QStringList>
#include <QVariantList>

#include "remotecontrol.h"
#include "websettings.h"
#include "webtiming.h"

class System;
class WebPairing;
class WebServer;

// The browser remote as the preferences panel sees it: the stored settings
// (changing one stores it and restarts the server), whether it runs and
// where, the PIN to show while a browser asks to join, and the paired
// clients with their revocation. Off unless the settings turn it on.
class WebRemote : public RemoteControl
{
    Q_OBJECT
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

    WebSettings settings() const { return WebSettings(m_settings); }
    bool running() const override;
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

    Q_INVOKABLE bool actionRevoke(int index);
    Q_INVOKABLE void actionRevokeAll();
    Q_INVOKABLE void actionCancelPairing();
    // The window's notice: refuses the browser whose PIN it shows.
    Q_INVOKABLE void actionRefusePairing();

signals:
    void pendingChanged();
    void clientsChanged();
    void connectedChanged();

protected:
    void apply() override;

private:
    WebPairing *m_pairing;
    WebServer *m_server;
    int m_qrSize = 0;
    QVariantList m_qrModules;
};
