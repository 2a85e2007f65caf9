/*
 * Uploads firmware over FTP to a simulated PelionF and checks both what the uploader sees and what
 * the simulator logs. One simulator is started for the whole run and its log is shared by the
 * tests. The data rows each spoil one thing, such as the password, the file name or the image
 * bytes, and send it through QNetworkAccessManager. The last test sends the intact image with
 * Python's ftplib and waits until the device reports its new version.
 */
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

#include "firmwareimage.h"
#include "labrig.h"
#include "netlab.h"

// The simulated device's firmware upload service: a PelionF (version 256)
// on host 2, uploads from host 1. Refused uploads are answered with an error
// and logged; a standard client (Python's ftplib) installs the right image.
class TstDevsimFtp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refused_data();
    void refused();
    // Qt Test runs the slots in the order they are declared. This one has to stay last, because
    // refused() demands a log without "accepted" and so no upload may succeed before it.
    void standardClientInstalls();

private:
    QByteArray simLog() { return m_rig.output(0x0102); }

    LabRig m_rig;
};

namespace {
const QString User = QStringLiteral("device-admin");
const QString Password = QStringLiteral("Kp3-device");

// Reads the image file for a family after initialising the resources. A file that cannot be opened
// gives an empty array, which the check at the start of refused() turns into a failure.
QByteArray carried(const QString &family)
{
    FirmwareImage::initResources();
    QFile file(FirmwareImage::imagePath(family));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A standard FTP client: asks the features, stores the file, reads its size back.
const char *const FtpLibClient = R"(
import ftplib, sys
host, user, password, path = sys.argv[1:5]
ftp = ftplib.FTP(host, timeout=20)
ftp.login(user, password)
print("features", ftp.sendcmd("FEAT").splitlines()[0])
ftp.sendcmd("HELP")
with open(path, "rb") as f:
    print("stored", ftp.storbinary("STOR firmware.dfw", f))
sys.stdout.flush()
)";
} // namespace

void TstDevsimFtp::initTestCase()
{
    // The simulator's own options, its FTP account's among them.
    LabRig::Options options;
    options.hostCommandLine[2] = QStringList { "--model", "PelionF", "--handle", "0x0102", "--firmware",
        "256", "--ftp-user", User, "--ftp-password", Password, "--install-ms", "1000" };
    // The FTP service's own line is taken as the sign of readiness, since the first upload needs
    // that port.
    options.readyText = "devsim: ftp: listening on port 21";
    QVERIFY2(m_rig.start({ { 0x0102, "PelionF", QString() } }, options), qPrintable(m_rig.error()));
}

void TstDevsimFtp::cleanupTestCase()
{
    m_rig.finish();
}

void TstDevsimFtp::refused_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("logged");

    const QByteArray image = carried(QStringLiteral("PelionF"));
    QByteArray flipped = image;
    // Turning over one bit in the middle leaves the length as it was, so the length check passes
    // and the CRC is left to catch the damage.
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x40);
    // Just the case of the last letter differs, so the password must be compared case-sensitively.
    QTest::newRow("wrong account") << "Kp3-devicE"
                                   << "firmware.dfw" << image
                                   << QByteArray("login refused for user device-admin");
    // This image is sound in itself; the family it was made for is the sole reason to refuse it.
    QTest::newRow("wrong family") << Password << "firmware.dfw" << carried(QStringLiteral("Pelion"))
                                  << QByteArray("refused: image for Pelion, the device is a PelionF");
    // Half of the image still has a valid start, so it gets past the "not a firmware image" check
    // and fails on its length.
    QTest::newRow("torn upload") << Password << "firmware.dfw" << image.left(image.size() / 2)
                                 << QByteArray("refused: length does not match");
    QTest::newRow("damaged image") << Password << "firmware.dfw" << flipped
                                   << QByteArray("refused: CRC-32 does not match");
    QTest::newRow("not an image") << Password << "firmware.dfw" << QByteArray(5000, 'x')
                                  << QByteArray("refused: not a firmware image");
    QTest::newRow("other file name") << Password << "update.bin" << image
                                     << QByteArray("refused: the device takes firmware.dfw, not update.bin");
}

void TstDevsimFtp::refused()
{
    QFETCH(QString, password);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, logged);
    // An image that could not be read would be refused for being empty, and the row would no
    // longer test its own reason.
    QVERIFY(!bytes.isEmpty());

    QUrl url(QStringLiteral("ftp://%1/%2").arg(m_rig.lab().hostAddress(2).toString(), file));
    url.setUserName(User);
    url.setPassword(password);
    QNetworkAccessManager network;
    QNetworkReply *reply = network.put(QNetworkRequest(url), bytes);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
    QVERIFY2(reply->error() != QNetworkReply::NoError, "the upload was accepted");
    // The reply can finish before the log line has been read from the process, hence the wait. No
    // two rows expect the same text, so a line from an earlier row cannot stand in for this one.
    QTRY_VERIFY2_WITH_TIMEOUT(simLog().contains(logged), simLog().constData(), 10000);
    QVERIFY(!simLog().contains("accepted"));
    delete reply;
}

// Runs last: the device installs the image and comes back with its version.
void TstDevsimFtp::standardClientInstalls()
{
    const QByteArray image = carried(QStringLiteral("PelionF"));
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(image);
    // Python opens the file by its name, so buffered bytes must reach the disk first; otherwise it
    // could send a shortened image.
    file.flush();
    // With -c, Python puts "-c" itself in sys.argv[0], so the four arguments after the script are
    // argv[1] to argv[4], as the script's slice expects.
    QProcess *client = m_rig.lab().start(1, QStringLiteral("/usr/bin/python3"),
        { "-c", FtpLibClient, m_rig.lab().hostAddress(2).toString(), User, Password, file.fileName() });
    QVERIFY(client->waitForFinished(30000));
    const QByteArray out = m_rig.lab().output(client);
    // An FTP error raises an exception in ftplib that the script does not catch, so Python then
    // ends with a non-zero code.
    QVERIFY2(client->exitCode() == 0, out.constData());
    // storbinary returns the server's final reply; 226 there means that the transfer was
    // completed.
    QVERIFY2(out.contains("features 211-Features:") && out.contains("stored 226"), out.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(simLog().contains("devsim: ftp: upload of firmware.dfw ( "
                                  + QByteArray::number(image.size()) + " bytes )"),
        simLog().constData(), 10000);
    // The simulator was started with version 256, so 1462 shows that the device took its version
    // from the upload. The wait leaves ample room for the 1000 ms install time set in
    // initTestCase().
    QTRY_VERIFY2_WITH_TIMEOUT(simLog().contains("devsim: device 0x0102 back with firmware version 1462"),
        simLog().constData(), 20000);
}

QTEST_GUILESS_MAIN(TstDevsimFtp)
#include "tst_devsimftp.moc"
