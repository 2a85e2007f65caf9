#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

#include "comconstants.h"

class SimFtpSession;

// The devices' FTP service, which takes firmware uploads: one account, files
// stored only in the root directory, passive data connections. Every upload
// goes through the check before it is acknowledged; an accepted one is
// announced with `accepted`, a refused one is answered with the reason.
class SimFtpServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 21;
    static constexpr int MaxUploadBytes = 32 * 1024 * 1024;

    // Returns why the upload is refused, or an empty text to accept it.
    // `local` is the address the client reached, which names the device.
    using UploadCheck
        = std::function<QString(const QHostAddress &local, const QString &name, const QByteArray &data)>;

    SimFtpServer(quint16 port, const QString &user, const QString &password, QObject *parent = nullptr);
    ~SimFtpServer() override;

    void setUploadCheck(UploadCheck check) { m_check = std::move(check); }
    bool listen();
    // Stops listening and closes every session, as a restarting device does.
    void close();
    bool isListening() const { return m_server.isListening(); }

    // Used by the sessions.
    bool checkAccount(const QString &user, const QString &password) const;
    QString checkUpload(const QHostAddress &local, const QString &name, const QByteArray &data) const;
    void stored(const QHostAddress &local, const QString &name, const QByteArray &data);
    // Size of the last accepted upload of that name, or -1.
    qint64 storedSize(const QString &name) const { return m_sizes.value(name, -1); }

signals:
    void accepted(const QHostAddress &local, const QString &name, const QByteArray &data);

private:
    void onNewConnection();

    const quint16 m_port;
    const QString m_user;
    const QString m_password;
    QTcpServer m_server;
    QList<SimFtpSession *> m_sessions;
    QHash<QString, qint64> m_sizes;
    UploadCheck m_check;
};
