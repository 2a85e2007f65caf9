#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QMessageBox;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Delays of the update check; tests shorten them.
struct AutoUpdateTiming
{
    // A request that receives nothing for this long is given up.
    int transferTimeoutMs = 30000;
    // And one not complete after this long, whatever the server sends.
    int totalTimeoutMs = 30000;
};

// The software update check, once per start: records the running version in
// "version.json", asks the maker's web site for the published version and,
// when that is newer, offers the download page. It also removes the log
// files of old versions.
class AutoUpdate : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Disabled, Failed, Invalid, UpToDate, NewerAvailable };
    Q_ENUM(Outcome)

    // Settings keys of the per-user store: the site to ask (so that a site
    // without internet can point to its own server) and the switch.
    static const char *const baseUrlKey;
    static const char *const enabledKey;
    static const char *const defaultBaseUrl;
    static const char *const versionFileName;
    // The switch when the user never set it: off in distribution packages,
    // which the package manager updates (CMake's CARDELA_UPDATE_CHECK_DEFAULT).
    static const bool enabledByDefault;
    // The published document is a few dozen bytes: a longer answer is not it.
    static constexpr int maxAnswerBytes = 64 * 1024;

    // The published document's path below the base address.
    static QString publishedPath();
    // The page offered to the user; fixed, never taken from an answer.
    static QUrl downloadPage();
    // True when the published version is newer than the running one.
    static bool isNewer(double version, int subVersion);
    // The published version.json's "version" and "sub_version"; false (and a
    // log line) when it is not a JSON object with a numeric "version".
    static bool readPublishedVersion(const QByteArray &bytes, double *version, int *subVersion);

    // `dataDir` empty: the application data directory.
    explicit AutoUpdate(const QString &dataDir = QString(),
        const AutoUpdateTiming &timing = AutoUpdateTiming(), QObject *parent = nullptr);
    ~AutoUpdate() override;

    // Writes the local version file, sends the request, removes old log
    // files and returns; the answer arrives through the event loop.
    void checkForUpdate();
    // Writes "version.json" in the data directory (checkForUpdate does);
    // false, with the reason in the log, when the file was not committed.
    bool writeLocalVersion();

signals:
    // The check is over (no box yet answered for NewerAvailable).
    void checked(AutoUpdate::Outcome outcome);

private slots:
    void onPublishedVersionJsonRetrieved(QNetworkReply *reply);

private:
    enum class GivenUp { No, TooLarge, TooLong };

    void readAnswer();
    void giveUp(GivenUp why);
    void offerDownload();
    void finish(Outcome outcome);

    const QString m_dataDir;
    const AutoUpdateTiming m_timing;
    QNetworkAccessManager *const m_manager;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_answer; // read so far, at most maxAnswerBytes + 1
    GivenUp m_givenUp = GivenUp::No;
    QTimer *const m_deadline;
    QPointer<QMessageBox> m_box;
};
