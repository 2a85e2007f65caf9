#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;
class SimFtpServer;

// One FTP control connection to a simulated device: enough of the protocol
// for a standard client to log in and store a file (USER, PASS, TYPE,
// PASV/EPSV, STOR, SIZE, FEAT, HELP, SYST, NOOP, PWD, CWD, QUIT). The data
// connection must come from the client's own address.
class SimFtpSession : public QObject
{
    Q_OBJECT
public:
    SimFtpSession(QTcpSocket *control, SimFtpServer *server);

    QString peerText() const;
    void greet();
    // Drops the control and data connections without a word.
    void abort();

signals:
    void closed();

private:
    void onControlReadable();
    void execute(const QString &command, const QString &argument);
    void reply(int code, const QString &text);
    void replyLines(int code, const QStringList &lines);
    void openPassive(bool extended);
    void onDataConnection();
    void onDataReadable();
    void onDataEnded();
    void startStore(const QString &name);
    void finishStore();
    void closeData();

    QTcpSocket *m_control;
    SimFtpServer *m_server;
    QByteArray m_pending;
    QString m_user;
    bool m_loggedIn = false;

    QTcpServer *m_passive = nullptr;
    QTcpSocket *m_data = nullptr;
    bool m_dataEnded = false;
    bool m_storing = false;
    bool m_tooLarge = false;
    QString m_storeName;
    QByteArray m_upload;
};
