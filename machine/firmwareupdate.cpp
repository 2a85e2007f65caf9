// Firmware update of a machine: the carried image of its family goes to the
// device's FTP service; the device installs it, restarts, and must come back
// announcing the image's version.
#include "machine.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include "firmwareimage.h"
#include "firmwareuploadrun.h"
#include "ftpaccount.h"
#include "machinehost.h"
#include "machineparameter.h"

bool Machine::isFirmwareFileCompatibleWithMachineModel(const QString &filename)
{
    if (!filename.endsWith(QLatin1String(".dfw"))) {
        qWarning() << "invalid firmware file format";
        return false;
    }
    // The family must be a whole part of the path: "Pelion" is not
    // "PelionF", and "Arco" is not "ArcoF".
    const QString family = FirmwareImage::familyOfModel(modelName());
    // ":/images/Pelion_1.dfw" splits into "images", "Pelion", "1" and "dfw", and one part must
    // equal the family exactly, case included.
    static const QRegularExpression separators(QStringLiteral("[/\\\\:._\\- ]"));
    return !family.isEmpty() && filename.split(separators, Qt::SkipEmptyParts).contains(family);
}

void Machine::actionUpdateFirmware()
{
    if (m_isUpdating) {
        qWarning() << "Firmware update of" << name() << "refused: an update is already running";
        return;
    }
    if (skipsMismatchedDevice("Firmware update"))
        return;
    qInfo() << "Starting firmware update";
    qInfo() << "Model:" << modelName();
    m_isUpdating = true;
    emit isUpdatingChanged();
    if (m_firmwareUpdateProgress != 0) {
        m_firmwareUpdateProgress = 0;
        emit firmwareUpdateProgressChanged();
    }

    const QString family = FirmwareImage::familyOfModel(modelName());
    const QString path = FirmwareImage::imagePath(family);
    if (!isFirmwareFileCompatibleWithMachineModel(path)) {
        qWarning() << "Can't update firmware. Wrong machine model file";
        endFirmwareUpdate(false, QStringLiteral("no image for model ") + modelName());
        return;
    }

    qInfo() << "Opening ftp connection";
    auto *run = new FirmwareUploadRun(this);
    m_firmwareRun = run;
    const MachineTiming timing = m_system ? m_system->machineTiming() : MachineTiming();
    // Where the keyring answers, the upload starts once it has.
    run->account = new FtpAccount(timing.firmwareKeyringWaitMs, run);
    connect(run->account, &FtpAccount::ready, run, [this, run] {
        if (m_firmwareRun == run)
            sendFirmwareImage(run);
    });
    run->account->read();
}

void Machine::sendFirmwareImage(FirmwareUploadRun *run)
{
    const QString family = FirmwareImage::familyOfModel(modelName());
    const QString path = FirmwareImage::imagePath(family);
    run->network = new QNetworkAccessManager(run);
    connect(run->network, &QNetworkAccessManager::finished, this, &Machine::firmwareUploadFinished);
#if QT_CONFIG(ssl)
    connect(run->network, &QNetworkAccessManager::sslErrors, this, &Machine::firmwareUploadFailed);
#endif

    // The account exactly as set: a "%41" in the password is not an "A".
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(m_ipAddress);
    url.setPath(QLatin1Char('/') + QFileInfo(path).fileName());
    url.setUserName(run->account->user(), QUrl::DecodedMode);
    url.setPassword(run->account->password(), QUrl::DecodedMode);
    run->url = url;
    run->safeUrl = url.toString(QUrl::RemoveUserInfo);

    FirmwareImage::initResources();
    run->image = new QFile(path, run);
    if (!run->image->open(QIODevice::ReadOnly)) {
        endFirmwareUpdate(
            false, QStringLiteral("cannot open the image %1: %2").arg(path, run->image->errorString()));
        return;
    }
    // The header says which version the device will report once installed.
    FirmwareImage image;
    const FirmwareImage::Check check = FirmwareImage::parse(run->image->readAll(), &image);
    if (check != FirmwareImage::Check::Valid || image.family != family) {
        endFirmwareUpdate(false,
            QStringLiteral("the carried image %1 is not a valid %2 image (%3)")
                .arg(path, family, FirmwareImage::describe(check)));
        return;
    }
    run->image->seek(0);
    run->imageSize = run->image->size();
    run->targetVersion = image.version;

    // The device restarts after installing: it is back when it reports the
    // new version, and has failed when it comes back with another one or not
    // at all.
    connect(m_firmwareVersion, &Parameter::valueChanged, run, [this] { checkFirmwareReturn(); });
    connect(this, &Machine::connectionStatusChanged, run, [this, run] {
        if (m_connectionStatus == Disconnected)
            run->sawDisconnection = true;
        checkFirmwareReturn();
    });
    run->returnTimer.setSingleShot(true);
    connect(&run->returnTimer, &QTimer::timeout, this, [this, run] {
        if (m_firmwareRun == run)
            endFirmwareUpdate(false,
                QStringLiteral("the device did not come back with version %1 within %2 s")
                    .arg(run->targetVersion)
                    .arg(run->returnTimer.interval() / 1000.0));
    });

    // A device that stops answering mid-upload would otherwise hold the
    // machine in the update until the system gives the connection up.
    const MachineTiming timing = m_system ? m_system->machineTiming() : MachineTiming();
    run->stallTimer.setSingleShot(true);
    run->stallTimer.setInterval(timing.firmwareStallTimeoutMs);
    connect(&run->stallTimer, &QTimer::timeout, this, [run] {
        run->stalled = true;
        if (run->reply)
            run->reply->abort();
    });

    qInfo() << "Sending firmware file" << run->safeUrl << run->imageSize << "bytes, version"
            << run->targetVersion;
    run->reply = run->network->put(QNetworkRequest(url), run->image);
    connect(run->reply, &QNetworkReply::uploadProgress, this, &Machine::firmwareUploadProgress);
    run->stallTimer.start();
}

void Machine::firmwareUploadProgress(qlonglong bytesSent, qlonglong bytesTotal)
{
    if (m_firmwareRun && sender() == m_firmwareRun->reply) {
        m_firmwareRun->bytesSent = bytesSent;
        m_firmwareRun->stallTimer.start();
    }
    // Qt reports -1 for an unknown total, and zero would divide by zero. Below, multiplying first
    // keeps the integer division useful: 999 of 1000 bytes gives 99.
    if (bytesTotal <= 0)
        return;
    m_firmwareUpdateProgress = int(bytesSent * 100 / bytesTotal);
    qInfo() << "FIRMWARE UPLOAD PROGRESS :  " << m_firmwareUpdateProgress << "%";
    emit firmwareUpdateProgressChanged();
}

void Machine::firmwareUploadFinished(QNetworkReply *reply)
{
    qInfo() << "firmwareUploadFinished";
    FirmwareUploadRun *run = m_firmwareRun;
    if (!run || reply != run->reply)
        return;
    run->image->close();
    run->stallTimer.stop();
    if (reply->error() != QNetworkReply::NoError) {
        const QString stall = run->stalled
            ? QStringLiteral(" after %1 s without progress").arg(run->stallTimer.interval() / 1000.0)
            : QString();
        const QString code
            = QStringLiteral("%1 (%2)")
                  .arg(int(reply->error()))
                  .arg(QString::fromLatin1(
                      QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error())));
        endFirmwareUpdate(false,
            QStringLiteral("upload to %1 ended%2 with error %3: %4")
                .arg(run->safeUrl, stall, code,
                    FtpAccount::withoutSecrets(reply->errorString(), run->url).simplified()));
        return;
    }
    // Qt's FTP can end "without error" having sent nothing.
    if (run->bytesSent != run->imageSize) {
        endFirmwareUpdate(false,
            QStringLiteral("upload to %1 incomplete: %2 of %3 bytes sent")
                .arg(run->safeUrl)
                .arg(run->bytesSent)
                .arg(run->imageSize));
        return;
    }
    run->uploaded = true;
    // The device installs and restarts now: the FTP session is closed while
    // the device still answers, not left to its restart.
    run->network->disconnect(this);
    run->network->deleteLater();
    run->network = nullptr;
    run->reply = nullptr;
    qInfo() << "Firmware image uploaded to" << run->safeUrl << "- waiting for" << name()
            << "to restart with version" << run->targetVersion;
    run->returnTimer.start(m_system ? m_system->machineTiming().firmwareReturnTimeoutMs
                                    : MachineTiming().firmwareReturnTimeoutMs);
    checkFirmwareReturn();
}

void Machine::firmwareUploadFailed(QNetworkReply *reply)
{
    const QUrl url = m_firmwareRun ? m_firmwareRun->url : reply->url();
    qInfo() << "firmware upload failed" << FtpAccount::withoutSecrets(reply->errorString(), url).simplified();
}

// Called after the upload and on version or connection changes. The target version means success,
// whether or not a disconnection was seen.
void Machine::checkFirmwareReturn()
{
    FirmwareUploadRun *run = m_firmwareRun;
    if (!run || !run->uploaded)
        return;
    if (firmwareVersion() == run->targetVersion) {
        qInfo() << "Firmware update succeeded:" << name() << "reports version" << firmwareVersion();
        endFirmwareUpdate(true, QString());
        return;
    }
    // A device still showing the old version without having disconnected may not have restarted
    // yet, so nothing is decided and the return timer keeps running.
    if (run->sawDisconnection && m_connectionStatus != Disconnected) {
        endFirmwareUpdate(false,
            QStringLiteral("the device came back with version %1 instead of %2")
                .arg(firmwareVersion())
                .arg(run->targetVersion));
    }
}

// The common exit for success and failure. It also works without a run, as when the model has no
// matching image.
void Machine::endFirmwareUpdate(bool succeeded, const QString &why)
{
    if (FirmwareUploadRun *run = m_firmwareRun) {
        // Cleared first, so slots reached from here on find no run and return.
        m_firmwareRun = nullptr;
        // We may be inside a signal of the reply: no more calls, deleted later.
        run->returnTimer.stop();
        run->stallTimer.stop();
        if (run->network)
            run->network->disconnect(this);
        if (run->reply)
            run->reply->disconnect(this);
        run->deleteLater();
    }
    if (!succeeded) {
        qWarning().noquote() << QStringLiteral("Firmware update of %1 \"%2\" (handle %3) failed:")
                                    .arg(modelName(), name())
                                    .arg(m_handle)
                             << why;
        // Only a failure takes the progress back to 0; after a success the last value stays.
        if (m_firmwareUpdateProgress != 0) {
            m_firmwareUpdateProgress = 0;
            emit firmwareUpdateProgressChanged();
        }
    }
    // Lowered after the run is detached, so a listener that starts a new update from this signal
    // is not refused and gets a run of its own.
    m_isUpdating = false;
    emit isUpdatingChanged();
    if (succeeded)
        emit firmwareVersionChanged();
}
