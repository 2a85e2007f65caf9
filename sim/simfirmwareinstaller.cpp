/*
 * Plays a firmware update in two steps driven by the FTP server: the upload check decides whether
 * an image is taken, and the accepted signal starts the installation. The installation waits
 * briefly, takes the announcements, the FTP service and the device connections down together, and
 * brings them back after the install time. One flag covers the whole span and makes the check
 * refuse further uploads.
 */
#include "simfirmwareinstaller.h"

#include <QCryptographicHash>
#include <QTimer>

#include "announceresponder.h"
#include "firmwareimage.h"
#include "simdeviceserver.h"
#include "simftpserver.h"

namespace {
const QString ImageName = QStringLiteral("firmware.dfw");
// Time for the acknowledgement to reach the client before the device goes down.
constexpr int GoingDownDelayMs = 300;
} // namespace

SimFirmwareInstaller::SimFirmwareInstaller(const QList<SimDevice> &devices, SimFtpServer *ftp,
    SimDeviceServer *server, AnnounceResponder *responder, int installMs, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
    , m_ftp(ftp)
    , m_server(server)
    , m_responder(responder)
    , m_installMs(installMs)
{
    // The callback holds a bare this, so the installer must live as long as the FTP server can
    // take uploads. The signal connection below ends with the installer by itself.
    m_ftp->setUploadCheck([this](const QHostAddress &local, const QString &name, const QByteArray &data) {
        return check(local, name, data);
    });
    connect(m_ftp, &SimFtpServer::accepted, this,
        [this](const QHostAddress &local, const QString &, const QByteArray &data) { install(local, data); });
}

const SimDevice *SimFirmwareInstaller::deviceAt(const QHostAddress &local) const
{
    // An exact address wins over list order, so a device without an address never hides a later
    // one that has the address. Only then does the first device without an address answer; if
    // there is none, the result is null.
    for (const SimDevice &device : m_devices) {
        if (!device.address.isNull() && device.address.isEqual(local, QHostAddress::ConvertV4MappedToIPv4))
            return &device;
    }
    for (const SimDevice &device : m_devices) {
        if (device.address.isNull())
            return &device;
    }
    return nullptr;
}

QString SimFirmwareInstaller::check(
    const QHostAddress &local, const QString &name, const QByteArray &data) const
{
    const SimDevice *device = deviceAt(local);
    if (!device)
        return QStringLiteral("no device at %1").arg(local.toString());
    if (m_installing)
        return QStringLiteral("an installation is running");
    if (name != ImageName)
        return QStringLiteral("the device takes %1, not %2").arg(ImageName, name);
    FirmwareImage image;
    const FirmwareImage::Check result = FirmwareImage::parse(data, &image);
    if (result != FirmwareImage::Check::Valid)
        return FirmwareImage::describe(result);
    const QString family = FirmwareImage::familyOfModel(device->model);
    if (image.family != family)
        return QStringLiteral("image for %1, the device is a %2 (%3)")
            .arg(image.family, device->model, family);
    // The limits let install narrow the version to quint16 without loss: 32767 passes, 32768 is
    // refused.
    if (image.version <= 0 || image.version > 0x7FFF)
        return QStringLiteral("version %1 out of range").arg(image.version);
    return QString();
}

void SimFirmwareInstaller::install(const QHostAddress &local, const QByteArray &data)
{
    const SimDevice *found = deviceAt(local);
    FirmwareImage image;
    if (!found || FirmwareImage::parse(data, &image) != FirmwareImage::Check::Valid)
        return;
    // The handle is copied because the timers below run later; they find the device again by
    // handle instead of keeping a pointer into m_devices.
    const quint16 handle = found->handle;
    const quint16 version = quint16(image.version);
    qInfo().noquote() << QStringLiteral(
        "devsim: firmware for 0x%1 %2 accepted: version %3, %4 bytes, sha256 %5; "
        "installing for %6 ms")
                             .arg(handle, 4, 16, QLatin1Char('0'))
                             .arg(found->model)
                             .arg(version)
                             .arg(data.size())
                             .arg(QString::fromLatin1(
                                 QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()))
                             .arg(m_installMs);
    // Set before the delay, so a second upload is already refused while the acknowledgement of the
    // first is on its way.
    m_installing = true;
    QTimer::singleShot(GoingDownDelayMs, this, [this, handle, version] {
        for (SimDevice &device : m_devices) {
            if (device.handle == handle)
                device.firmware = version;
        }
        m_responder->setSilent(true);
        m_responder->setFirmware(handle, version);
        if (SimSlotStore *store = m_server->store(handle))
            store->setFirmware(version);
        m_ftp->close();
        m_server->restart(m_installMs, false);
        // This timer starts only after the first has fired, so with the default install time the
        // device is back about 5300 ms after the upload was accepted.
        QTimer::singleShot(m_installMs, this, [this, handle, version] {
            m_installing = false;
            m_ftp->listen();
            m_responder->setSilent(false);
            qInfo().noquote() << QStringLiteral("devsim: device 0x%1 back with firmware version %2")
                                     .arg(handle, 4, 16, QLatin1Char('0'))
                                     .arg(version);
        });
    });
}
