#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "firmwareimage.h"
#include "machine.h"
#include "machinetesthost.h"
#include "messagelog.h"
#include "labrig.h"
#include "netlab.h"
#include "secretforms.h"
#include "system.h"

// Firmware updates over a test network: the application on host 1, a
// simulated PelionF (handle 0x0102, version 256) on host 2 with its own FTP
// account, a standard FTP server (pyftpdlib) on host 3, nothing on host 4.
class TstFirmwareNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void refusedUploadUnlocks_data();
    void refusedUploadUnlocks();
    void standardFtpServer();
    void urlSpecialPasswords_data();
    void urlSpecialPasswords();
    void simulatedPelionFUpdated();

private:
    static QByteArray carriedImage(const QString &family);
    void setAccount(const QString &user, const QString &password);
    bool passwordLogged() const;

    std::unique_ptr<MessageLog> m_log;
    LabRig m_rig;
    QProcess *m_sim = nullptr;
    QString m_lastPassword;
};

namespace {
const QString User = QStringLiteral("fw-tester");
const QString Password = QStringLiteral("Qx7!lab-Secret");
const QString WrongPassword = QStringLiteral("Zr4?not-It");
constexpr int SimHandle = 0x0102;

// A standard FTP server: the account, writable root directory, port 21.
const char *const PyFtpServer = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, user, password = sys.argv[1:4]
perm = sys.argv[4] if len(sys.argv) > 4 else "elradfmw"
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm=perm)
FTPHandler.authorizer = authorizer
FTPServer(("0.0.0.0", 21), FTPHandler).serve_forever()
)";

// A device that takes the connection and then says nothing.
const char *const SilentServer = R"(
import socket, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 21))
s.listen(4)
print("listening", flush=True)
c, _ = s.accept()
print("accepted", flush=True)
time.sleep(300)
)";
} // namespace

void TstFirmwareNetwork::initTestCase()
{
    // No desktop keyring here, whatever the machine runs.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    NetLab::quietWriteLog();
    m_log = std::make_unique<MessageLog>();
    // Hosts 3 and 4 serve firmware files or stay silent.
    LabRig::Options options;
    options.hosts = 4;
    options.simulatorArgs
        = QStringList { "--ftp-user", User, "--ftp-password", Password, "--install-ms", "1500" };
    options.readyText = "devsim: ftp: listening on port 21";
    QVERIFY2(m_rig.start({ { SimHandle, "PelionF", "Front", 2, R"("firmware": 256)" } }, options),
        qPrintable(m_rig.error()));
    m_sim = m_rig.simulator(SimHandle);
}

void TstFirmwareNetwork::cleanupTestCase()
{
    QSettings settings(QStringLiteral("Vossa"), QStringLiteral("Vossa Cardela"));
    settings.remove(QStringLiteral("firmware_ftp_user"));
    settings.remove(QStringLiteral("firmware_ftp_password"));
    m_rig.finish();
    m_log.reset();
}

void TstFirmwareNetwork::init()
{
    setAccount(User, Password);
}

void TstFirmwareNetwork::setAccount(const QString &user, const QString &password)
{
    QSettings settings(QStringLiteral("Vossa"), QStringLiteral("Vossa Cardela"));
    settings.setValue(QStringLiteral("firmware_ftp_user"), user);
    settings.setValue(QStringLiteral("firmware_ftp_password"), password);
    settings.sync();
}

QByteArray TstFirmwareNetwork::carriedImage(const QString &family)
{
    FirmwareImage::initResources();
    QFile file(FirmwareImage::imagePath(family));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// No line of the whole log holds a password of the tests, in any form.
bool TstFirmwareNetwork::passwordLogged() const
{
    const QString found
        = lineWithSecret(m_log->lines(), User, QStringList { Password, WrongPassword } + hostilePasswords());
    if (!found.isEmpty())
        qWarning().noquote() << "password logged:" << found.toUtf8().toBase64();
    return !found.isEmpty();
}

void TstFirmwareNetwork::refusedUploadUnlocks_data()
{
    QTest::addColumn<int>("host");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong password") << 2 << WrongPassword << "AuthenticationRequiredError";
    QTest::newRow("no server") << 4 << Password << "ConnectionRefusedError";
    QTest::newRow("silent server") << 3 << Password
                                   << "after 2 s without progress with error 5 (OperationCanceledError)";
}

// The upload fails: the machine is unlocked again, its progress back at 0,
// and one log line says where and why, without the password.
void TstFirmwareNetwork::refusedUploadUnlocks()
{
    QFETCH(int, host);
    QFETCH(QString, password);
    QFETCH(QString, error);
    setAccount(User, password);
    QProcess *silent = nullptr;
    if (host == 3) {
        silent = m_rig.lab().start(3, QStringLiteral("/usr/bin/python3"), { "-c", SilentServer });
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.lab().output(silent).contains("listening"), 20000);
    }
    MachineTestHost machineHost;
    MachineTiming timing;
    timing.firmwareStallTimeoutMs = 2000;
    machineHost.setMachineTiming(timing);
    Machine machine(&machineHost, SimHandle, QStringLiteral("PelionF"));
    const QString address = m_rig.lab().hostAddress(host).toString();
    machine.handleComMessage(ComMessage(SimHandle, ComMessage::Write, QStringLiteral("ip_address"), address));

    const int failuresBefore = m_log->matching("failed:").size();
    machine.actionUpdateFirmware();
    QVERIFY(machine.isUpdating());
    QTRY_VERIFY_WITH_TIMEOUT(!machine.isUpdating(), 60000);
    QCOMPARE(machine.firmwareUpdateProgress(), 0);
    const QStringList failures = m_log->matching("failed:").mid(failuresBefore);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QStringLiteral("ftp://%1/firmware.dfw").arg(address))
            && failures.first().contains(error),
        qPrintable(failures.first()));
    QVERIFY(!passwordLogged());
    if (silent) {
        QVERIFY(m_rig.lab().output(silent).contains("accepted"));
        m_rig.lab().stop(silent);
    }
    if (host == 2) {
        QTRY_VERIFY_WITH_TIMEOUT(
            m_rig.lab().output(m_sim).contains("devsim: ftp: login refused for user " + User.toUtf8()),
            10000);
        QVERIFY(!m_rig.lab().output(m_sim).contains(password.toUtf8()));
    }
}

// Against a standard FTP server the client stores the exact image; with no
// device coming back the update ends failed after the return limit, and
// when the device reports the image's version it ends succeeded.
void TstFirmwareNetwork::standardFtpServer()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcess *server = m_rig.lab().start(
        3, QStringLiteral("/usr/bin/python3"), { "-c", PyFtpServer, root.path(), User, Password });
    QTRY_VERIFY2_WITH_TIMEOUT(m_rig.lab().output(server).contains("starting FTP server"),
        qPrintable(QString::fromUtf8(m_rig.lab().output(server))), 20000);

    MachineTestHost machineHost;
    MachineTiming timing;
    timing.firmwareReturnTimeoutMs = 1500;
    machineHost.setMachineTiming(timing);
    Machine machine(&machineHost, 0x0303, QStringLiteral("ArcoLF"));
    machine.handleComMessage(ComMessage(
        0x0303, ComMessage::Write, QStringLiteral("ip_address"), m_rig.lab().hostAddress(3).toString()));
    QSignalSpy progress(&machine, &Machine::firmwareUpdateProgressChanged);

    // No device behind this server: nobody reports the new version.
    machine.actionUpdateFirmware();
    QTRY_VERIFY_WITH_TIMEOUT(!machine.isUpdating(), 60000);
    QVERIFY(!m_log->matching("did not come back with version 1518").isEmpty());
    const QByteArray image = carriedImage(QStringLiteral("ArcoF"));
    QVERIFY(!image.isEmpty());
    QFile stored(root.filePath(QStringLiteral("firmware.dfw")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QVERIFY(stored.readAll() == image);
    stored.close();
    QVERIFY(QFile::remove(stored.fileName()));

    // Again, and this time the device returns with the image's version.
    progress.clear();
    const int waitsBefore = m_log->matching("waiting for").size();
    machine.actionUpdateFirmware();
    QTRY_COMPARE_WITH_TIMEOUT(machine.firmwareUpdateProgress(), 100, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m_log->matching("waiting for").size(), waitsBefore + 1, 30000);
    QVERIFY(machine.isUpdating());
    machine.handleComMessage(ComMessage(0x0303, ComMessage::Write, QStringLiteral("firmware_version"), 1518));
    QVERIFY(!machine.isUpdating());
    QCOMPARE(machine.firmwareVersion(), 1518);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QVERIFY(stored.readAll() == image);
    QVERIFY(!passwordLogged());
    // The update's connection closes once the client has said goodbye; a
    // server gone before that would leave the client waiting for ever.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.lab().output(server).count("FTP session closed"), 2, 10000);
    m_rig.lab().stop(server);
}

void TstFirmwareNetwork::urlSpecialPasswords_data()
{
    QTest::addColumn<QString>("password");
    for (const QString &password : hostilePasswords())
        QTest::newRow(qPrintable(password)) << password;
}

// A password with characters that mean something in a URL reaches the FTP
// server exactly (the upload to a standard server goes through); as the
// account of a server that refuses the file (Qt's error quotes the URL),
// as the wrong password of the simulated device, or for a host where
// nothing listens, it appears in no form in any line of the log.
void TstFirmwareNetwork::urlSpecialPasswords()
{
    QFETCH(QString, password);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcess *server = nullptr;
    const auto stopServer = qScopeGuard([this, &server] {
        if (server)
            m_rig.lab().stop(server);
    });
    setAccount(User, password);

    MachineTestHost machineHost;
    MachineTiming timing;
    timing.firmwareReturnTimeoutMs = 500;
    timing.firmwareStallTimeoutMs = 5000;
    machineHost.setMachineTiming(timing);
    // Host 3: a standard server that stores the file, then one that refuses
    // it; host 2: the simulated device; host 4: nothing.
    const QVector<QPair<int, QString>> cases { { 3, "elradfmw" }, { 3, "elr" }, { 2, "" }, { 4, "" } };
    for (const auto &[host, perm] : cases) {
        if (server) {
            m_rig.lab().stop(server);
            server = nullptr;
        }
        if (!perm.isEmpty()) {
            server = m_rig.lab().start(3, QStringLiteral("/usr/bin/python3"),
                { "-c", PyFtpServer, root.path(), User, password, perm });
            QTRY_VERIFY2_WITH_TIMEOUT(m_rig.lab().output(server).contains("starting FTP server"),
                qPrintable(QString::fromUtf8(m_rig.lab().output(server))), 20000);
        }
        Machine machine(&machineHost, 0x0303, QStringLiteral("ArcoLF"));
        machine.handleComMessage(ComMessage(0x0303, ComMessage::Write, QStringLiteral("ip_address"),
            m_rig.lab().hostAddress(host).toString()));
        const int failuresBefore = m_log->matching("failed:").size();
        machine.actionUpdateFirmware();
        QTRY_VERIFY_WITH_TIMEOUT(!machine.isUpdating(), 60000);
        const QStringList failures = m_log->matching("failed:").mid(failuresBefore);
        QCOMPARE(failures.size(), 1);
        if (perm.size() > 3) {
            // Logged in and stored; no device behind it comes back.
            QVERIFY2(failures.first().contains("did not come back"), qPrintable(failures.first()));
            QFile stored(root.filePath(QStringLiteral("firmware.dfw")));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QVERIFY(stored.readAll() == carriedImage(QStringLiteral("ArcoF")));
            QVERIFY(QFile::remove(stored.fileName()));
        } else {
            const char *error = host == 3
                ? "ContentAccessDenied"
                : (host == 2 ? "AuthenticationRequiredError" : "ConnectionRefusedError");
            QVERIFY2(failures.first().contains(error)
                    && failures.first().contains(QStringLiteral("ftp://%1/firmware.dfw")
                                                     .arg(m_rig.lab().hostAddress(host).toString())),
                qPrintable(failures.first()));
        }
    }
    QVERIFY(!passwordLogged());
}

// The whole road: the simulated PelionF at version 256 is found, joins the
// session, receives the exact PelionF image with the configured account,
// installs it and comes back announcing and reporting version 1462.
void TstFirmwareNetwork::simulatedPelionFUpdated()
{
    ComClientTiming clientTiming;
    clientTiming.heartbeatIntervalMs = 300;
    clientTiming.deadPeerTimeoutMs = 1000;
    System system(nullptr, clientTiming, 200);
    QTRY_VERIFY_WITH_TIMEOUT(system.orphanMap().contains(SimHandle), 20000);
    Machine *machine = system.orphanMap().value(SimHandle);
    QTRY_VERIFY_WITH_TIMEOUT(
        machine->connectionStatus() == Machine::Connected && machine->isRefreshed(), 30000);
    system.actionAddOrphanMachineToSession(machine);
    QTRY_VERIFY_WITH_TIMEOUT(system.machineMap().contains(SimHandle), 10000);
    QCOMPARE(machine->firmwareVersion(), 256);

    QSignalSpy progress(machine, &Machine::firmwareUpdateProgressChanged);
    QSignalSpy versionChanged(machine, &Machine::firmwareVersionChanged);
    machine->actionUpdateFirmware();
    QVERIFY(machine->isUpdating());
    QTRY_VERIFY_WITH_TIMEOUT(!machine->isUpdating(), 90000);
    QVERIFY2(!m_log->matching("Firmware update succeeded").isEmpty(), qPrintable(m_log->lines().join('\n')));
    QCOMPARE(machine->firmwareVersion(), 1462);
    QVERIFY(!versionChanged.isEmpty());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(machine->firmwareUpdateProgress(), 100);

    // The device took exactly the carried image, with the configured account.
    const QByteArray image = carriedImage(QStringLiteral("PelionF"));
    const QByteArray digest = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
    const QByteArray simLog = m_rig.lab().output(m_sim);
    QVERIFY2(simLog.contains("devsim: ftp: user " + User.toUtf8() + " logged in"), simLog.constData());
    QVERIFY2(
        simLog.contains("version 1462, " + QByteArray::number(image.size()) + " bytes, sha256 " + digest),
        simLog.constData());
    QVERIFY(!passwordLogged());
    // The client closed its session after the upload, before the device restarted.
    const int uploaded = simLog.lastIndexOf("ftp: upload of firmware.dfw");
    const int quit = simLog.indexOf("> QUIT", uploaded);
    QVERIFY2(uploaded >= 0 && quit > uploaded && quit < simLog.lastIndexOf("ftp: listening on port 21"),
        simLog.constData());

    // It comes back into the session and stays at the new version.
    QTRY_VERIFY_WITH_TIMEOUT(machine->connectionStatus() == Machine::Connected
            || machine->connectionStatus() == Machine::ConnectedDirty,
        30000);
    QCOMPARE(machine->firmwareVersion(), 1462);
}

QTEST_GUILESS_MAIN(TstFirmwareNetwork)
#include "tst_firmwarenetwork.moc"
