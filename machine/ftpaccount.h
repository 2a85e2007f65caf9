#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

// The account of the devices' FTP service, for a firmware upload: the user
// name in the per-user settings store, the password in the desktop keyring
// where a secret service runs. A password the user put into the settings
// file goes into the keyring and out of the file. Where no keyring answers,
// the password stays in the settings file, made readable by this user only,
// and the log says so once. Both keep their defaults when never set.
class FtpAccount : public QObject
{
    Q_OBJECT

public:
    static const char *const userKey;
    static const char *const passwordKey;
    static const char *const defaultUser;
    static const char *const defaultPassword;
    // The keyring's name for the application's secrets.
    static const char *const keyringService;

    // `keyringWaitMs`: how long the keyring may take to answer before the
    // settings file is used instead.
    explicit FtpAccount(int keyringWaitMs, QObject *parent = nullptr);

    // Reads the account and emits ready once. Where no keyring can run (no
    // D-Bus session) that happens before read returns; otherwise the answer
    // comes through the event loop, within the wait.
    void read();
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    // `text` with every form of the URL's user info and password replaced
    // (plain, percent-encoded in any way Qt or a form writes it, base64),
    // and the URL in any of its forms written without its user info: for a
    // message that quotes Qt's texts about a transfer to `url`.
    static QString withoutSecrets(QString text, const QUrl &url);
    // Whether a D-Bus session, and so perhaps a secret service, is there.
    static bool keyringMayRun();

signals:
    void ready();

private:
    void useSettingsFile(const QString &why);
    void finish();

    const int m_keyringWaitMs;
    QString m_user;
    QString m_password;
    QTimer m_wait;
    bool m_reading = false;
};
