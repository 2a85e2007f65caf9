/*
 * Drives one FTP session from Qt socket signals and keeps an upload in memory until it is
 * complete. Control bytes collect in m_pending, are cut into lines and go to execute(), which
 * replies or hands on to the passive and store steps. PASV or EPSV opens a listener whose
 * connection fills m_upload, while STOR supplies the name. The client may connect before or after
 * STOR, so m_storing and m_dataEnded record which half has happened. With both in place,
 * finishStore() asks the server to judge the bytes, replies and passes them on. closeData() resets
 * the data side between transfers.
 */
#include "simftpsession.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "simftpserver.h"

namespace {
// Limit in bytes for what remains in m_pending without a line feed.
constexpr int MaxLineLength = 1024;

// Commands that need no login.
bool isOpenCommand(const QString &command)
{
    // The match is case sensitive, which works because onControlReadable() upper-cases the command
    // first.
    static const QStringList open { "USER", "PASS", "QUIT", "FEAT", "HELP", "SYST", "NOOP", "OPTS" };
    return open.contains(command);
}
} // namespace

SimFtpSession::SimFtpSession(QTcpSocket *control, SimFtpServer *server)
    : QObject(server)
    , m_control(control)
    , m_server(server)
{
    // The session owns the socket from here on, and is itself a child of the server.
    control->setParent(this);
    connect(control, &QTcpSocket::readyRead, this, &SimFtpSession::onControlReadable);
    connect(control, &QTcpSocket::disconnected, this, [this] {
        // Logged before closeData(), which empties m_upload and would turn the byte count into 0.
        if (m_storing)
            qInfo().noquote() << "devsim: ftp: upload of" << m_storeName << "from" << peerText()
                              << "aborted: control connection closed after" << m_upload.size() << "bytes";
        closeData();
        qInfo().noquote() << "devsim: ftp: session from" << peerText() << "closed";
        emit closed();
    });
}

QString SimFtpSession::peerText() const
{
    return QStringLiteral("%1:%2").arg(m_control->peerAddress().toString()).arg(m_control->peerPort());
}

void SimFtpSession::greet()
{
    reply(220, QStringLiteral("Vossa device FTP service ready"));
}

void SimFtpSession::abort()
{
    closeData();
    // With the signals cut first, the disconnected handler does not run, so closed() is not
    // emitted on this path.
    m_control->disconnect(this);
    m_control->abort();
}

void SimFtpSession::reply(int code, const QString &text)
{
    m_control->write(QStringLiteral("%1 %2\r\n").arg(code).arg(text).toUtf8());
}

// The first line carries the code and a dash, the middle ones a leading space, the last the code
// and a space, which tells the client that the reply is over. FEAT gives "211-Features:", " EPSV",
// " PASV", " SIZE", "211 End". Pass at least two lines: a single one would be sent as both first
// and last.
void SimFtpSession::replyLines(int code, const QStringList &lines)
{
    QByteArray out = QStringLiteral("%1-%2\r\n").arg(code).arg(lines.value(0)).toUtf8();
    for (int i = 1; i < lines.size() - 1; ++i)
        out += " " + lines.at(i).toUtf8() + "\r\n";
    out += QStringLiteral("%1 %2\r\n").arg(code).arg(lines.value(lines.size() - 1)).toUtf8();
    m_control->write(out);
}

void SimFtpSession::onControlReadable()
{
    // TCP keeps no line boundaries: one read may bring half a command or several, so the
    // unfinished rest stays in m_pending for the next call.
    m_pending += m_control->readAll();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        const int space = text.indexOf(QLatin1Char(' '));
        // Only the first space separates, so "stor a b.bin" becomes STOR with the argument "a
        // b.bin".
        const QString command = (space < 0 ? text : text.left(space)).toUpper();
        const QString argument = space < 0 ? QString() : text.mid(space + 1);
        execute(command, argument);
        // After QUIT the socket is closing, and commands sent behind it in the same packet must
        // not be executed.
        if (m_control->state() != QAbstractSocket::ConnectedState)
            return;
    }
    // The loop has taken out the complete lines, so this measures a line still waiting for its
    // line feed and keeps m_pending from growing without end.
    if (m_pending.size() > MaxLineLength) {
        qInfo().noquote() << "devsim: ftp: command line too long from" << peerText();
        reply(500, QStringLiteral("Command line too long"));
        m_control->disconnectFromHost();
    }
}

void SimFtpSession::execute(const QString &command, const QString &argument)
{
    // The argument of PASS is the password, so that command is kept out of the log.
    if (command != QLatin1String("PASS"))
        qInfo().noquote() << "devsim: ftp:" << peerText() << ">" << command << argument;
    if (!m_loggedIn && !isOpenCommand(command)) {
        reply(530, QStringLiteral("Please login with USER and PASS"));
        return;
    }
    if (command == QLatin1String("USER")) {
        m_user = argument;
        // A new USER in the middle of a session ends the old login until its own PASS succeeds.
        m_loggedIn = false;
        reply(331, QStringLiteral("Password required"));
    } else if (command == QLatin1String("PASS")) {
        if (m_user.isEmpty()) {
            reply(503, QStringLiteral("Login with USER first"));
        } else if (m_server->checkAccount(m_user, argument)) {
            m_loggedIn = true;
            qInfo().noquote() << "devsim: ftp: user" << m_user << "logged in from" << peerText();
            reply(230, QStringLiteral("Logged in"));
        } else {
            // The password is not logged, not even a wrong one: it may be
            // the right password of another account.
            qInfo().noquote() << "devsim: ftp: login refused for user" << m_user << "from" << peerText();
            // Without a name the next PASS gets 503, so each new attempt has to start with USER.
            m_user.clear();
            reply(530, QStringLiteral("Login incorrect"));
        }
    } else if (command == QLatin1String("QUIT")) {
        reply(221, QStringLiteral("Goodbye"));
        m_control->disconnectFromHost();
    } else if (command == QLatin1String("FEAT")) {
        replyLines(211,
            { QStringLiteral("Features:"), QStringLiteral("EPSV"), QStringLiteral("PASV"),
                QStringLiteral("SIZE"), QStringLiteral("End") });
    } else if (command == QLatin1String("HELP")) {
        replyLines(214,
            { QStringLiteral("The following commands are recognized:"),
                QStringLiteral("USER PASS QUIT TYPE PASV EPSV STOR SIZE FEAT HELP SYST NOOP PWD CWD"),
                QStringLiteral("Help OK") });
    } else if (command == QLatin1String("SYST")) {
        reply(215, QStringLiteral("UNIX Type: L8"));
    } else if (command == QLatin1String("NOOP")) {
        reply(200, QStringLiteral("OK"));
    } else if (command == QLatin1String("OPTS")) {
        reply(200, QStringLiteral("OK"));
    } else if (command == QLatin1String("TYPE")) {
        // Only the first word counts, so "A N" is taken as A. Both types are merely acknowledged:
        // the received bytes are kept without conversion.
        const QString type = argument.section(QLatin1Char(' '), 0, 0).toUpper();
        if (type == QLatin1String("I") || type == QLatin1String("A"))
            reply(200, QStringLiteral("Type set to ") + type);
        else
            reply(504, QStringLiteral("Type not supported"));
    } else if (command == QLatin1String("MODE") || command == QLatin1String("STRU")) {
        // Each command has one accepted value: S for MODE and F for STRU.
        const QString wanted = command == QLatin1String("MODE") ? QStringLiteral("S") : QStringLiteral("F");
        if (argument.toUpper() == wanted)
            reply(200, QStringLiteral("OK"));
        else
            reply(504, QStringLiteral("Not supported"));
    } else if (command == QLatin1String("PWD")) {
        reply(257, QStringLiteral("\"/\" is the current directory"));
    } else if (command == QLatin1String("CWD")) {
        if (argument == QLatin1String("/") || argument.isEmpty())
            reply(250, QStringLiteral("OK"));
        else
            reply(550, QStringLiteral("No such directory"));
    } else if (command == QLatin1String("PASV") || command == QLatin1String("EPSV")) {
        openPassive(command == QLatin1String("EPSV"));
    } else if (command == QLatin1String("SIZE")) {
        QString name = argument;
        // Stripped as in startStore(), so that both give the server the bare file name.
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        // A negative size means that there is no such file; 0 is a valid answer for an empty one.
        const qint64 size = m_server->storedSize(name);
        if (size < 0)
            reply(550, QStringLiteral("No such file"));
        else
            reply(213, QString::number(size));
    } else if (command == QLatin1String("ALLO")) {
        reply(202, QStringLiteral("No storage allocation necessary"));
    } else if (command == QLatin1String("STOR")) {
        startStore(argument);
    } else {
        reply(502, QStringLiteral("Command not implemented"));
    }
}

void SimFtpSession::openPassive(bool extended)
{
    // A new PASV or EPSV replaces the previous listener and drops any data connection along with
    // its buffered bytes.
    closeData();
    m_passive = new QTcpServer(this);
    const QHostAddress local = m_control->localAddress();
    // Port 0 lets the system choose a free port. After a failure m_passive stays set but is not
    // listening, which startStore() checks for, and the next closeData() frees it.
    if (!m_passive->listen(local, 0)) {
        reply(425, QStringLiteral("Cannot open a data connection"));
        return;
    }
    connect(m_passive, &QTcpServer::newConnection, this, &SimFtpSession::onDataConnection);
    const quint16 port = m_passive->serverPort();
    if (extended) {
        reply(229, QStringLiteral("Entering Extended Passive Mode (|||%1|)").arg(port));
        return;
    }
    // PASV spells out address and port as decimal bytes, high byte first: port 50000 is sent as
    // 195,80, since 195 * 256 + 80 = 50000. EPSV above needs the port alone.
    const quint32 ip = local.toIPv4Address();
    reply(227,
        QStringLiteral("Entering Passive Mode (%1,%2,%3,%4,%5,%6)")
            .arg(ip >> 24)
            .arg((ip >> 16) & 0xFF)
            .arg((ip >> 8) & 0xFF)
            .arg(ip & 0xFF)
            .arg(port >> 8)
            .arg(port & 0xFF));
}

// Accepts the first pending connection that comes from the control peer's address and aborts the
// others. The accepted socket is a child of m_passive, so the listener is only closed here and not
// deleted: deleting it would take the running transfer with it.
void SimFtpSession::onDataConnection()
{
    while (QTcpSocket *socket = m_passive->nextPendingConnection()) {
        if (m_data || socket->peerAddress() != m_control->peerAddress()) {
            qInfo().noquote() << "devsim: ftp: data connection from" << socket->peerAddress().toString()
                              << "refused for session" << peerText();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_data = socket;
        m_dataEnded = false;
        m_upload.clear();
        m_tooLarge = false;
        connect(m_data, &QTcpSocket::readyRead, this, &SimFtpSession::onDataReadable);
        connect(m_data, &QTcpSocket::disconnected, this, &SimFtpSession::onDataEnded);
        // STOR came first and is still without its 150. In the opposite order startStore() sends
        // it.
        if (m_storing)
            reply(150, QStringLiteral("Data connection open; receiving ") + m_storeName);
    }
    // One data connection per PASV/EPSV.
    m_passive->close();
}

// Collects bytes whether or not STOR has arrived, since a client may send as soon as it is
// connected.
void SimFtpSession::onDataReadable()
{
    const QByteArray chunk = m_data->readAll();
    if (m_tooLarge)
        return;
    if (m_upload.size() + chunk.size() > SimFtpServer::MaxUploadBytes) {
        // Set before abort(), which emits disconnected and so runs onDataEnded() and perhaps
        // finishStore() at once; they must already see the flag. An upload of exactly
        // MaxUploadBytes still passes.
        m_tooLarge = true;
        m_upload.clear();
        m_data->abort();
        return;
    }
    m_upload += chunk;
}

void SimFtpSession::onDataEnded()
{
    // The last bytes can still be unread when the connection closes, and without this the file
    // would lose its end.
    if (m_data && m_data->bytesAvailable() > 0)
        onDataReadable();
    m_dataEnded = true;
    if (m_storing)
        finishStore();
}

void SimFtpSession::startStore(const QString &argument)
{
    QString name = argument;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    // One leading slash is already gone, so "/a.bin" passes as "a.bin", while "//a.bin",
    // "dir/a.bin" and a lone "/" are refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String("..") || name == QLatin1String(".")) {
        reply(553, QStringLiteral("Files go to the root directory only"));
        return;
    }
    // The listener closes once a client has connected, so either an existing data socket or a
    // listening port will do.
    if (!m_data && !(m_passive && m_passive->isListening())) {
        reply(425, QStringLiteral("Use PASV or EPSV first"));
        return;
    }
    m_storing = true;
    m_storeName = name;
    if (m_data) {
        reply(150, QStringLiteral("Data connection open; receiving ") + name);
        // A client that has already sent everything and closed triggers no further signal, so the
        // store has to finish here.
        if (m_dataEnded)
            finishStore();
    }
}

void SimFtpSession::finishStore()
{
    m_storing = false;
    // Data and flag are copied out because closeData() resets both.
    const QByteArray data = m_upload;
    const bool tooLarge = m_tooLarge;
    closeData();
    const QHostAddress local = m_control->localAddress();
    if (tooLarge) {
        qInfo().noquote() << "devsim: ftp: upload of" << m_storeName << "from" << peerText()
                          << "refused: larger than" << SimFtpServer::MaxUploadBytes << "bytes";
        reply(552, QStringLiteral("Upload too large"));
        return;
    }
    // The server answers with the reason for a refusal, or an empty string to accept.
    const QString why = m_server->checkUpload(local, m_storeName, data);
    if (!why.isEmpty()) {
        qInfo().noquote() << "devsim: ftp: upload of" << m_storeName << "(" << data.size() << "bytes ) from"
                          << peerText() << "refused:" << why;
        reply(550, QStringLiteral("Refused: ") + why);
        return;
    }
    qInfo().noquote() << "devsim: ftp: upload of" << m_storeName << "(" << data.size() << "bytes ) from"
                      << peerText() << "accepted";
    // The reply is written before stored() runs, so it precedes anything the server does with the
    // file.
    reply(226, QStringLiteral("Transfer complete"));
    m_server->stored(local, m_storeName, data);
}

void SimFtpSession::closeData()
{
    if (m_data) {
        // Disconnected first, because abort() emits disconnected and would otherwise run
        // onDataEnded() and end a store in progress. Deletion is deferred, as this may be running
        // inside a signal of the same socket.
        m_data->disconnect(this);
        m_data->abort();
        m_data->deleteLater();
        m_data = nullptr;
    }
    if (m_passive) {
        m_passive->close();
        m_passive->deleteLater();
        m_passive = nullptr;
    }
    m_upload.clear();
    m_dataEnded = false;
    m_tooLarge = false;
}
