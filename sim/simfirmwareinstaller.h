#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>

#include "simdevice.h"

class AnnounceResponder;
class SimDeviceServer;
class SimFtpServer;

// What a device does with a firmware upload: checks the image (magic,
// family exactly the device's own, length, CRC-32), then installs it: drops
// every connection, stays silent for the install time, and comes back
// announcing and reporting the image's version. The device of an upload is
// the one at the address the client reached (the first one when several
// share an address).
class SimFirmwareInstaller : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultInstallMs = 5000;

    SimFirmwareInstaller(const QList<SimDevice> &devices, SimFtpServer *ftp, SimDeviceServer *server,
        AnnounceResponder *responder, int installMs, QObject *parent = nullptr);

    // Why an upload is refused, or an empty text.
    QString check(const QHostAddress &local, const QString &name, const QByteArray &data) const;

private:
    const SimDevice *deviceAt(const QHostAddress &local) const;
    void install(const QHostAddress &local, const QByteArray &data);

    QList<SimDevice> m_devices;
    SimFtpServer *m_ftp;
    SimDeviceServer *m_server;
    AnnounceResponder *m_responder;
    const int m_installMs;
    bool m_installing = false;
};
