#include "ftpaccount.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <memory>

#include <qt5keychain/keychain.h>

#include "settingsstore.h"

const char *const FtpAccount::userKey = "firmware_ftp_user";
const char *const FtpAccount::passwordKey = "firmware_ftp_password";
const char *const FtpAccount::defaultUser = "pfzwXNJ";
const char *const FtpAccount::defaultPassword = "Murvo42";
const char *const FtpAccount::keyringService = "Vossa Cardela";

namespace {

const QString Mask = QStringLiteral("********");

QSettings *openSettings()
{
    return new QSettings(QStringLiteral("Vossa"), QStringLiteral("Vossa Cardela"));
}

// The password from the settings file, which is made readable by this user
// only; the first time in a run the log says why the keyring is not used.
QString keepInSettingsFile(const QString &why)
{
    const std::unique_ptr<QSettings> settings(openSettings());
    const QString path = settings->fileName();
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    static std::atomic_bool said { false };
    if (!said.exchange(true)) {
        qInfo().noquote() << QStringLiteral("FTP password: no desktop keyring (%1); it stays in the settings "
                                            "file \"%2\", readable by this user only")
                                 .arg(why, path);
    }
    return settings->value(QLatin1String(FtpAccount::passwordKey), QLatin1String(FtpAccount::defaultPassword))
        .toString();
}

// %XX with lower-case hexadecimal digits, as some clients write it.
QString lowerHex(const QString &encoded)
{
    QString out = encoded;
    for (int i = 0; i + 2 < out.size(); ++i) {
        if (out.at(i) == QLatin1Char('%')) {
            out[i + 1] = out.at(i + 1).toLower();
            out[i + 2] = out.at(i + 2).toLower();
        }
    }
    return out;
}

void replaceAll(QString &text, QStringList forms, const QString &by)
{
    forms.removeAll(QString());
    forms.removeDuplicates();
    // The longest first: a form inside another is replaced with it.
    std::sort(
        forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &form : qAsConst(forms))
        text.replace(form, by);
}

} // namespace

FtpAccount::FtpAccount(int keyringWaitMs, QObject *parent)
    : QObject(parent)
    , m_keyringWaitMs(keyringWaitMs)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (!m_reading)
            return;
        m_password
            = keepInSettingsFile(QStringLiteral("no answer within %1 s").arg(m_keyringWaitMs / 1000.0));
        finish();
    });
}

bool FtpAccount::keyringMayRun()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void FtpAccount::read()
{
    const std::unique_ptr<QSettings> settings(openSettings());
    m_user = settings->value(QLatin1String(userKey), QLatin1String(defaultUser)).toString();
    m_reading = true;
    if (!keyringMayRun()) {
        m_password = keepInSettingsFile(QStringLiteral("no D-Bus session"));
        finish();
        return;
    }

    // A password written into the settings file is the one the user wants:
    // it goes into the keyring, and out of the file once the keyring has it.
    const QVariant inFile = settings->value(QLatin1String(passwordKey));
    if (inFile.isValid()) {
        m_password = inFile.toString();
        auto *job = new QKeychain::WritePasswordJob(QLatin1String(keyringService));
        job->setKey(QLatin1String(passwordKey));
        job->setTextData(m_password);
        // The job deletes itself once finished; this account may be gone by then.
        connect(job, &QKeychain::Job::finished, job, [](QKeychain::Job *done) {
            if (done->error() != QKeychain::NoError) {
                keepInSettingsFile(done->errorString());
                return;
            }
            const std::unique_ptr<QSettings> file(openSettings());
            file->remove(QLatin1String(passwordKey));
            if (!SettingsStore::commit(*file)) {
                qWarning() << "FTP password copied into the desktop keyring, still in the settings file";
                return;
            }
            qInfo() << "FTP password moved from the settings file into the desktop keyring";
        });
        job->start();
        finish();
        return;
    }

    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(keyringService));
    job->setKey(QLatin1String(passwordKey));
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job *done) {
        if (!m_reading)
            return;
        m_wait.stop();
        if (done->error() == QKeychain::NoError)
            m_password = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
        else if (done->error() == QKeychain::EntryNotFound)
            m_password = QLatin1String(defaultPassword);
        else
            m_password = keepInSettingsFile(done->errorString());
        finish();
    });
    m_wait.start(m_keyringWaitMs);
    job->start();
}

void FtpAccount::finish()
{
    m_reading = false;
    emit ready();
}

QString FtpAccount::withoutSecrets(QString text, const QUrl &url)
{
    const QString safe = url.toString(QUrl::RemoveUserInfo);
    // Qt writes no fully decoded URL, but a message may.
    const QString decodedUserInfo
        = url.userName(QUrl::FullyDecoded) + QLatin1Char(':') + url.password(QUrl::FullyDecoded);
    QString decoded = url.toString(QUrl::RemoveUserInfo | QUrl::PrettyDecoded);
    decoded.insert(decoded.indexOf(QLatin1String("//")) + 2, decodedUserInfo + QLatin1Char('@'));
    replaceAll(text,
        { url.toString(QUrl::FullyEncoded), url.toString(QUrl::PrettyDecoded), decoded, url.toDisplayString(),
            QString::fromLatin1(url.toEncoded()) },
        safe);

    const QString password = url.password(QUrl::FullyDecoded);
    if (password.isEmpty())
        return text;
    const QByteArray utf8 = password.toUtf8();
    const QByteArray userInfo = url.userName(QUrl::FullyDecoded).toUtf8() + ':' + utf8;
    const auto base64 = [](const QByteArray &bytes, QByteArray::Base64Options options) {
        return QString::fromLatin1(bytes.toBase64(options | QByteArray::OmitTrailingEquals));
    };
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(password));
    QString form = percent;
    form.replace(QLatin1String("%20"), QLatin1String("+"));
    replaceAll(text,
        { password, url.password(QUrl::FullyEncoded), url.password(QUrl::PrettyDecoded), percent,
            lowerHex(percent), form, lowerHex(url.password(QUrl::FullyEncoded)),
            url.userInfo(QUrl::FullyEncoded), url.userInfo(QUrl::PrettyDecoded), decodedUserInfo,
            base64(utf8, QByteArray::Base64Encoding), base64(utf8, QByteArray::Base64UrlEncoding),
            base64(userInfo, QByteArray::Base64Encoding), base64(userInfo, QByteArray::Base64UrlEncoding) },
        Mask);
    return text;
}
