/*
 * Runs an update check and reports its result through the checked signal. checkForUpdate records
 * the running version, then either ends at once (switch off, unusable address) or sends a request
 * and returns. The answer collects in m_answer through readAnswer, and the end of the request,
 * giveUp's abort included, arrives in onPublishedVersionJsonRetrieved, which judges it and calls
 * finish. m_givenUp carries the reason from giveUp to that slot. The network part needs a running
 * event loop.
 */
#include "autoupdate.h"

#include "appversion.h"
#include "jsonfile.h"
#include "logfile.h"
#include "startup.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

const char *const AutoUpdate::baseUrlKey = "update_base_url";
const char *const AutoUpdate::enabledKey = "update_check_enabled";
const char *const AutoUpdate::defaultBaseUrl = "http://vossa-audio.com";
const char *const AutoUpdate::versionFileName = "version.json";
#ifdef CARDELA_UPDATE_CHECK_OFF_BY_DEFAULT
const bool AutoUpdate::enabledByDefault = false;
#else
const bool AutoUpdate::enabledByDefault = true;
#endif

// Starts with a slash because checkForUpdate strips trailing slashes from the base path before
// appending this.
QString AutoUpdate::publishedPath()
{
    return QStringLiteral("/vossa-cardela/version.json");
}

QUrl AutoUpdate::downloadPage()
{
    return QUrl(QStringLiteral("https://vossa-audio.com/vossa-cardela/download"));
}

// The sub-version only counts when the versions are equal as doubles: against a running 1.80 with
// sub-version 2, 1.80 with 3 is newer, while 1.79 with 9 is not.
bool AutoUpdate::isNewer(double version, int subVersion)
{
    return version > AppVersion::version
        || (version == AppVersion::version && subVersion > AppVersion::subVersion);
}

AutoUpdate::AutoUpdate(const QString &dataDir, const AutoUpdateTiming &timing, QObject *parent)
    : QObject(parent)
    , m_dataDir(
          dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataDir)
    , m_timing(timing)
    , m_manager(new QNetworkAccessManager(this))
    , m_deadline(new QTimer(this))
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &AutoUpdate::onPublishedVersionJsonRetrieved);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { giveUp(GivenUp::TooLong); });
}

AutoUpdate::~AutoUpdate()
{
    // A box still open goes with the checker, before System.
    delete m_box.data();
}

// When the check is off or the address is refused, checked is emitted before this returns, so
// receivers must be connected beforehand. Old logs are removed on each path, and a failed local
// version file does not stop the check.
void AutoUpdate::checkForUpdate()
{
    writeLocalVersion();

    const QSettings settings {
        QLatin1String(Startup::organizationName), QLatin1String(Startup::applicationName) };
    const bool enabled = settings.value(QLatin1String(enabledKey), enabledByDefault).toBool();
    const QString base = settings.value(QLatin1String(baseUrlKey), QLatin1String(defaultBaseUrl)).toString();
    const QUrl baseUrl(base, QUrl::StrictMode);

    if (!enabled) {
        if (settings.contains(QLatin1String(enabledKey)))
            qInfo() << "software update check turned off by the setting" << enabledKey;
        else
            qInfo() << "software update check off by default in this package; the setting" << enabledKey
                    << "turns it on";
        LogFile::removeOldLogFiles(m_dataDir);
        finish(Outcome::Disabled);
        return;
    }
    // The host test catches an address without a scheme: "example.com/x" parses as a relative
    // path, valid but with no host.
    if (!baseUrl.isValid() || baseUrl.host().isEmpty()
        || (baseUrl.scheme() != QLatin1String("http") && baseUrl.scheme() != QLatin1String("https"))) {
        qInfo() << "no software update check: the setting" << baseUrlKey << "is not a web address:" << base;
        LogFile::removeOldLogFiles(m_dataDir);
        finish(Outcome::Failed);
        return;
    }

    qInfo() << "checking for software update on" << base;
    QUrl url = baseUrl;
    QString path = url.path();
    // A base path "/updates//" is cut to "/updates" and becomes
    // "/updates/vossa-cardela/version.json"; a query or fragment in the setting is dropped.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + publishedPath());
    url.setQuery(QString());
    url.setFragment(QString());

    QNetworkRequest request(url);
    // Redirects are followed, but never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timing.transferTimeoutMs);
    // Applies to the whole process and replaces the rules set by an earlier call.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.network.ssl.warning=false"));
    m_answer.clear();
    m_givenUp = GivenUp::No;
    m_reply = m_manager->get(request);
    // The answer is read as it comes, so that it never piles up in the reply.
    m_reply->setReadBufferSize(maxAnswerBytes + 1);
    connect(m_reply, &QNetworkReply::readyRead, this, &AutoUpdate::readAnswer);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        // A declared length over the limit ends the request before the body is collected. A
        // redirect's headers also arrive here; their length describes the redirect's own body, not
        // the answer, so they are passed over.
        if (length.isValid() && length.toLongLong() > maxAnswerBytes
            && m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull())
            giveUp(GivenUp::TooLarge);
    });
    // Started once and not restarted by incoming data, so it also bounds a server that trickles
    // bytes and so keeps the transfer timeout from firing.
    m_deadline->start(m_timing.totalTimeoutMs);

    LogFile::removeOldLogFiles(m_dataDir);
}

void AutoUpdate::readAnswer()
{
    if (!m_reply || m_givenUp != GivenUp::No)
        return;
    // Reads at most one byte past the limit, enough to tell too large from just fitting: with
    // 65000 bytes held, up to 537 more are read; 65536 in total is accepted, 65537 is given up.
    m_answer += m_reply->read(maxAnswerBytes + 1 - m_answer.size());
    if (m_answer.size() > maxAnswerBytes)
        giveUp(GivenUp::TooLarge);
}

// Aborting ends the reply at once, through onPublishedVersionJsonRetrieved.
void AutoUpdate::giveUp(GivenUp why)
{
    if (!m_reply || m_givenUp != GivenUp::No)
        return;
    // Set before abort(), because the finished slot runs inside that call and reads it; the guard
    // above keeps the first reason.
    m_givenUp = why;
    m_reply->abort();
}

bool AutoUpdate::writeLocalVersion()
{
    const QString path = QDir(m_dataDir).filePath(QLatin1String(versionFileName));
    if (!QFile::exists(path))
        QDir().mkpath(m_dataDir);
    qInfo() << "creating a local version file for next launch";
    const QJsonObject local { { QStringLiteral("version"), AppVersion::version },
        { QStringLiteral("sub_version"), AppVersion::subVersion } };
    QString why;
    const bool written = JsonFile::write(path, QJsonDocument(local), QString(), &why);
    if (!written)
        qWarning() << "local version file not written:" << why;

    // Read back even after a failed write, so the log shows what is on disk; the result returned
    // is still the write's.
    if (!QFile::exists(path))
        return written;
    const JsonFile::ReadResult read = JsonFile::read(path);
    const QJsonObject object = read.document.object();
    if (read.ok() && read.document.isObject() && object.value(QStringLiteral("version")).isDouble()) {
        // LogFile::versionFromLine looks for this wording and goes by the line's length, so a
        // change here affects which old logs are removed.
        qInfo() << "version retrieved locally" << object.value(QStringLiteral("version")).toDouble() << "."
                << object.value(QStringLiteral("sub_version")).toInt();
    }
    return written;
}

// The outputs stay untouched when the document is not an object, but are overwritten when only the
// version is bad. {"version": 1.8} gives 1.8 and 0; a version given as the string "1.8" is
// refused.
bool AutoUpdate::readPublishedVersion(const QByteArray &bytes, double *version, int *subVersion)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) {
        qInfo() << "invalid version.json file retrieved from the network";
        return false;
    }
    const QJsonObject object = document.object();
    const QJsonValue value = object.value(QStringLiteral("version"));
    *version = value.toDouble(0.0);
    *subVersion = object.value(QStringLiteral("sub_version")).toInt(0);
    qInfo() << "version retrieved from website" << *version << "." << *subVersion;
    if (!value.isDouble()) {
        qInfo() << "published version.json does not have a valid 'version' field";
        return false;
    }
    return true;
}

void AutoUpdate::onPublishedVersionJsonRetrieved(QNetworkReply *reply)
{
    // Deferred, since this runs inside the reply's own signal and the reply is still used below.
    reply->deleteLater();
    m_deadline->stop();
    // Picks up bytes still buffered when the reply finished. This may itself give up as too large,
    // so m_givenUp is copied only afterwards.
    if (reply == m_reply && m_givenUp == GivenUp::No && reply->error() == QNetworkReply::NoError)
        readAnswer();
    const GivenUp givenUp = m_givenUp;
    const QByteArray answer = m_answer;
    m_reply = nullptr;
    m_answer.clear();

    // The give-ups are tested first: abort() leaves an OperationCanceledError, which the error
    // branch below would report as a transfer timeout.
    if (givenUp == GivenUp::TooLarge) {
        qInfo() << "Error retrieving published version.json" << reply->errorString()
                << "- the answer is larger than" << maxAnswerBytes << "bytes";
        finish(Outcome::Failed);
        return;
    }
    if (givenUp == GivenUp::TooLong) {
        qInfo() << "Error retrieving published version.json" << reply->errorString()
                << "- no complete answer within" << m_timing.totalTimeoutMs / 1000.0 << "s";
        finish(Outcome::Failed);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Nothing else aborts the request: a cancelled one ran into the transfer timeout.
        if (reply->error() == QNetworkReply::OperationCanceledError)
            qInfo() << "Error retrieving published version.json" << reply->errorString() << "- no answer for"
                    << m_timing.transferTimeoutMs / 1000.0 << "s";
        else
            qInfo() << "Error retrieving published version.json" << reply->errorString();
        finish(Outcome::Failed);
        return;
    }

    double publishedVersion = 0.0;
    int publishedSubVersion = 0;
    if (!readPublishedVersion(answer, &publishedVersion, &publishedSubVersion)) {
        finish(Outcome::Invalid);
        return;
    }
    if (!isNewer(publishedVersion, publishedSubVersion)) {
        qInfo() << "retrieved published version.json, app is up-to-date";
        finish(Outcome::UpToDate);
        return;
    }
    qInfo() << "A new app version is available";
    offerDownload();
    finish(Outcome::NewerAvailable);
}

// Application-modal but opened without a nested event loop: the answer
// arrives through buttonClicked while the rest of the program runs on.
void AutoUpdate::offerDownload()
{
    // m_box turns null when a closed box deletes itself, so a later check can offer the download
    // again.
    if (m_box)
        return;
    auto *box = new QMessageBox(QMessageBox::Information, QLatin1String(Startup::applicationName),
        QStringLiteral("A new version of Vossa Cardela is now available"));
    box->addButton(QStringLiteral("Ignore"), QMessageBox::RejectRole);
    QPushButton *download
        = box->addButton(QStringLiteral("Download latest version"), QMessageBox::AcceptRole);
    box->setDefaultButton(download);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QMessageBox::buttonClicked, this, [download](QAbstractButton *button) {
        if (button == download)
            QDesktopServices::openUrl(downloadPage());
    });
    m_box = box;
    box->show();
}

void AutoUpdate::finish(Outcome outcome)
{
    emit checked(outcome);
}
