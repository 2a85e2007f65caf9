#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class FtpAccount;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// What one firmware update of a machine holds while it runs: the network
// access manager, the opened image, the reply of the upload and the wait for
// the device's return. A child of the machine; deleting it ends every
// connection and timer of the run at once.
class FirmwareUploadRun : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    FtpAccount *account = nullptr;
    QNetworkAccessManager *network = nullptr; // and its reply: gone once the image is uploaded
    QFile *image = nullptr;
    QNetworkReply *reply = nullptr;
    QTimer returnTimer { this };
    QTimer stallTimer { this };

    // The upload's address with the account, kept out of every text that
    // is logged (FtpAccount::withoutSecrets), and without it, for messages.
    QUrl url;
    QString safeUrl;

    qint64 imageSize = 0;
    qint64 bytesSent = 0;
    int targetVersion = 0; // what the device reports once the image is installed
    bool uploaded = false;
    bool sawDisconnection = false;
    bool stalled = false;
};
