/*
 * Accepts FTP sessions and holds what they share: the account, the upload check and the sizes of
 * accepted files. A session asks for the check first and reports the file as stored afterwards,
 * which sends the accepted signal.
 */
#include "simftpserver.h"

#include <QTcpSocket>

#include "simftpsession.h"

SimFtpServer::SimFtpServer(quint16 port, const QString &user, const QString &password, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_user(user)
    , m_password(password)
{
    connect(&m_server, &QTcpServer::newConnection, this, &SimFtpServer::onNewConnection);
}

SimFtpServer::~SimFtpServer()
{
    close();
}

bool SimFtpServer::listen()
{
    if (m_server.isListening())
        return true;
    if (!m_server.listen(QHostAddress::AnyIPv4, m_port)) {
        qWarning().noquote() << "devsim: ftp: cannot listen on TCP port" << m_port << m_server.errorString();
        return false;
    }
    qInfo().noquote() << "devsim: ftp: listening on port" << m_port;
    return true;
}

void SimFtpServer::close()
{
    m_server.close();
    // The sessions are cut off from this object before the abort, so a closed signal cannot run
    // the handler in onNewConnection and change the list during the loop.
    const QList<SimFtpSession *> sessions = m_sessions;
    m_sessions.clear();
    for (SimFtpSession *session : sessions) {
        session->disconnect(this);
        session->abort();
        session->deleteLater();
    }
}

void SimFtpServer::onNewConnection()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *session = new SimFtpSession(socket, this);
        m_sessions.append(session);
        connect(session, &SimFtpSession::closed, this, [this, session] {
            m_sessions.removeOne(session);
            session->deleteLater();
        });
        qInfo().noquote() << "devsim: ftp: session from" << session->peerText();
        session->greet();
    }
}

bool SimFtpServer::checkAccount(const QString &user, const QString &password) const
{
    return user == m_user && password == m_password;
}

QString SimFtpServer::checkUpload(
    const QHostAddress &local, const QString &name, const QByteArray &data) const
{
    return m_check ? m_check(local, name, data) : QString();
}

void SimFtpServer::stored(const QHostAddress &local, const QString &name, const QByteArray &data)
{
    // Recorded before the signal, so receivers already find the new size. A later upload of the
    // same name replaces it.
    m_sizes.insert(name, data.size());
    emit accepted(local, name, data);
}
