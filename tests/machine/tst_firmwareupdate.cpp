#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "ftpaccount.h"
#include "machine.h"
#include "machinetesthost.h"
#include "messagelog.h"
#include "secretforms.h"

// The firmware update of one machine without a device: which image a model
// takes, the progress, and that an update never locks the machine.
class TstFirmwareUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void compatibility_data();
    void compatibility();
    void progress_data();
    void progress();
    void secondUpdateRefusedAndFailureUnlocks();
    void withoutSecrets_data();
    void withoutSecrets();
    void accountWithoutKeyring();
    void keyringBusWithoutSecretService();

private:
    // Every message of the whole run, scanned for the passwords at the end.
    std::unique_ptr<MessageLog> m_log;
};

namespace {
const QString User = QStringLiteral("fw-tester");

QSettings *settings()
{
    return new QSettings(QStringLiteral("Vossa"), QStringLiteral("Vossa Cardela"));
}

void setPassword(const QString &password)
{
    const std::unique_ptr<QSettings> store(settings());
    store->setValue(QLatin1String(FtpAccount::userKey), User);
    if (password.isNull())
        store->remove(QLatin1String(FtpAccount::passwordKey));
    else
        store->setValue(QLatin1String(FtpAccount::passwordKey), password);
    store->sync();
}
} // namespace

void TstFirmwareUpdate::initTestCase()
{
    // No desktop keyring here, whatever the machine runs.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    m_log = std::make_unique<MessageLog>();
    // The uploads below log in with one of the hostile passwords.
    setPassword(hostilePasswords().at(1));
}

void TstFirmwareUpdate::cleanupTestCase()
{
    const QString found = lineWithSecret(m_log->lines(), User, hostilePasswords());
    const std::unique_ptr<QSettings> store(settings());
    store->remove(QLatin1String(FtpAccount::userKey));
    store->remove(QLatin1String(FtpAccount::passwordKey));
    QVERIFY2(found.isEmpty(), qPrintable(found));
}

void TstFirmwareUpdate::compatibility_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("compatible");

    const QString pelion = QStringLiteral(":/firmwares/Pelion/firmware.dfw");
    const QString pelionF = QStringLiteral(":/firmwares/PelionF/firmware.dfw");
    const QString arco = QStringLiteral(":/firmwares/Arco/firmware.dfw");
    const QString arcoF = QStringLiteral(":/firmwares/ArcoF/firmware.dfw");
    QTest::newRow("Pelion takes its image") << "Pelion" << pelion << true;
    QTest::newRow("PelionF takes its image") << "PelionF" << pelionF << true;
    QTest::newRow("ArcoS takes the Arco image") << "ArcoS" << arco << true;
    QTest::newRow("ArcoL takes the Arco image") << "ArcoL" << arco << true;
    QTest::newRow("ArcoSF takes the ArcoF image") << "ArcoSF" << arcoF << true;
    QTest::newRow("ArcoLF takes the ArcoF image") << "ArcoLF" << arcoF << true;
    // A family name inside another is not that family.
    QTest::newRow("Pelion refuses the PelionF image") << "Pelion" << pelionF << false;
    QTest::newRow("PelionF refuses the Pelion image") << "PelionF" << pelion << false;
    QTest::newRow("ArcoL refuses the ArcoF image") << "ArcoL" << arcoF << false;
    QTest::newRow("ArcoLF refuses the Arco image") << "ArcoLF" << arco << false;
    QTest::newRow("processor refuses an amplifier image") << "Pelion" << arco << false;
    // The family may stand in the file name instead of a directory, and a version suffix after it
    // does not disturb the match.
    QTest::newRow("family in a file name") << "PelionF"
                                           << "/home/me/PelionF_1.462.dfw" << true;
    QTest::newRow("family case matters") << "Pelion"
                                         << ":/firmwares/pelion/firmware.dfw" << false;
    QTest::newRow(".bin is not an image") << "Pelion"
                                          << ":/firmwares/Pelion/firmware.bin" << false;
    QTest::newRow(".DFW is not an image") << "Pelion"
                                          << ":/firmwares/Pelion/firmware.DFW" << false;
}

void TstFirmwareUpdate::compatibility()
{
    QFETCH(QString, model);
    QFETCH(QString, file);
    MachineTestHost host;
    Machine machine(&host, 0x0102, model);
    // A wrong ending must also produce this warning. ignoreMessage() has to come before the call,
    // and it fails the test if the warning never appears. The rows refused for their family end in
    // .dfw and therefore expect no warning.
    if (!file.endsWith(QLatin1String(".dfw")))
        QTest::ignoreMessage(QtWarningMsg, "invalid firmware file format");
    QTEST(machine.isFirmwareFileCompatibleWithMachineModel(file), "compatible");
}

void TstFirmwareUpdate::progress_data()
{
    QTest::addColumn<qlonglong>("sent");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<int>("percent"); // -1: unchanged
    QTest::newRow("nothing known yet") << 0LL << 0LL << -1;
    QTest::newRow("a quarter") << 250LL << 1000LL << 25;
    // 999 * 100 / 1000 is 99.9 and must give 99, so 100 is reported only when everything was sent.
    QTest::newRow("rounds down") << 999LL << 1000LL << 99;
    QTest::newRow("all") << 1000LL << 1000LL << 100;
    // Both counts exceed the 32-bit signed limit of 2147483647, so the calculation must stay in 64
    // bits: 3000000000 of 4000000000 is 75.
    QTest::newRow("large image") << 3000000000LL << 4000000000LL << 75;
}

void TstFirmwareUpdate::progress()
{
    QFETCH(qlonglong, sent);
    QFETCH(qlonglong, total);
    QFETCH(int, percent);
    MachineTestHost host;
    Machine machine(&host, 0x0102, QStringLiteral("Pelion"));
    QSignalSpy changed(&machine, &Machine::firmwareUpdateProgressChanged);
    machine.firmwareUploadProgress(sent, total);
    // A new machine starts at 0, so a row marked -1 expects 0 and no signal. A total of 0 must
    // therefore not be divided by.
    QCOMPARE(machine.firmwareUpdateProgress(), percent < 0 ? 0 : percent);
    QCOMPARE(changed.count(), percent < 0 ? 0 : 1);
}

// A second request while an update runs is refused; an upload that fails
// (nothing listens on the device's FTP port) ends the update with a reason.
void TstFirmwareUpdate::secondUpdateRefusedAndFailureUnlocks()
{
    MessageLog &log = *m_log; // one log for the whole run: it is scanned at the end
    MachineTestHost host;
    Machine machine(&host, 0x0102, QStringLiteral("PelionF"));
    machine.handleComMessage(
        ComMessage(0x0102, ComMessage::Write, QStringLiteral("ip_address"), "127.0.0.1"));
    QSignalSpy updating(&machine, &Machine::isUpdatingChanged);

    machine.actionUpdateFirmware();
    QVERIFY(machine.isUpdating());
    QCOMPARE(log.matching("Sending firmware file").size(), 1);
    machine.actionUpdateFirmware();
    QVERIFY(machine.isUpdating());
    QCOMPARE(log.matching("refused: an update is already running").size(), 1);
    QCOMPARE(log.matching("Sending firmware file").size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(!machine.isUpdating(), 30000);
    QCOMPARE(updating.count(), 2);
    QCOMPARE(machine.firmwareUpdateProgress(), 0);
    const QStringList failed = log.matching("failed:");
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().contains("ftp://127.0.0.1/firmware.dfw")
            && failed.first().contains("ConnectionRefusedError"),
        qPrintable(failed.first()));

    // Unlocked: the next request starts a new upload.
    machine.actionUpdateFirmware();
    QVERIFY(machine.isUpdating());
    QCOMPARE(log.matching("Sending firmware file").size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!machine.isUpdating(), 30000);
}

void TstFirmwareUpdate::withoutSecrets_data()
{
    QTest::addColumn<QString>("password");
    for (const QString &password : hostilePasswords())
        QTest::newRow(qPrintable(password)) << password;
}

// Texts as Qt writes them about a transfer, quoting the URL in each of its
// forms: none keeps the password in any form, and each names the address.
void TstFirmwareUpdate::withoutSecrets()
{
    QFETCH(QString, password);
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(QStringLiteral("10.0.0.7"));
    url.setPath(QStringLiteral("/firmware.dfw"));
    url.setUserName(User, QUrl::DecodedMode);
    url.setPassword(password, QUrl::DecodedMode);
    QStringList texts;
    const QString decoded = QStringLiteral("ftp://%1:%2@10.0.0.7/firmware.dfw").arg(User, password);
    for (const QString &form : { url.toString(), url.toString(QUrl::FullyEncoded), decoded,
             url.toDisplayString(), QString::fromLatin1(url.toEncoded()) })
        texts << QStringLiteral("Error while uploading %1: Connection refused").arg(form);
    for (const QString &form : secretForms(User, password))
        texts << QStringLiteral("Logging in to 10.0.0.7 failed with %1").arg(form);
    for (const QString &text : qAsConst(texts)) {
        const QString scrubbed = FtpAccount::withoutSecrets(text, url);
        QVERIFY2(lineWithSecret({ scrubbed }, User, { password }).isEmpty(), qPrintable(scrubbed));
        QVERIFY2(scrubbed.contains(QLatin1String("10.0.0.7")), qPrintable(scrubbed));
    }
    QCOMPARE(FtpAccount::withoutSecrets(url.toString(), url), QStringLiteral("ftp://10.0.0.7/firmware.dfw"));
}

// Without a desktop keyring the account comes from the settings file at
// once (the defaults where it holds none); the file is made readable by
// this user only, and stays so when rewritten; the log says so once.
void TstFirmwareUpdate::accountWithoutKeyring()
{
    const QString password = hostilePasswords().at(0);
    setPassword(password);
    const std::unique_ptr<QSettings> store(settings());
    QFile::setPermissions(
        store->fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const int saidBefore = m_log->matching("FTP password: no desktop keyring").size();

    FtpAccount account(5000);
    QSignalSpy ready(&account, &FtpAccount::ready);
    account.read();
    QCOMPARE(ready.count(), 1);
    QCOMPARE(account.user(), User);
    QCOMPARE(account.password(), password);
    const auto othersMayRead = [&] {
        return QFile::permissions(store->fileName())
            & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
    };
    QVERIFY(QFile::permissions(store->fileName()) & QFile::ReadOwner);
    QVERIFY(!othersMayRead());
    store->setValue(QStringLiteral("another_key"), 1);
    store->sync();
    QVERIFY(!othersMayRead());
    store->remove(QStringLiteral("another_key"));

    // Never set: the defaults.
    store->remove(QLatin1String(FtpAccount::userKey));
    store->remove(QLatin1String(FtpAccount::passwordKey));
    store->sync();
    account.read();
    QCOMPARE(ready.count(), 2);
    QCOMPARE(account.user(), QLatin1String(FtpAccount::defaultUser));
    QCOMPARE(account.password(), QLatin1String(FtpAccount::defaultPassword));

    const QStringList said = m_log->matching("FTP password: no desktop keyring");
    QCOMPARE(said.size(), 1);
    QVERIFY2(saidBefore == 0 || said.size() == saidBefore, qPrintable(said.join('\n')));
    QVERIFY2(said.first().contains(store->fileName()), qPrintable(said.first()));
    setPassword(hostilePasswords().at(1));
}

// A D-Bus session without a secret service (a bus of the test's own): the
// account is read through the event loop, within the wait, never hanging,
// and falls back to the settings file.
void TstFirmwareUpdate::keyringBusWithoutSecretService()
{
    QProcess bus;
    bus.start(QStringLiteral("/usr/bin/dbus-daemon"),
        { "--session", "--nofork", "--nopidfile", "--print-address=1" });
    QVERIFY2(bus.waitForStarted(10000), qPrintable(bus.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 10000);
    const QByteArray address = bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(FtpAccount::keyringMayRun());
    setPassword(QString()); // nothing in the file: the keyring is asked

    constexpr int WaitMs = 3000;
    FtpAccount account(WaitMs);
    QSignalSpy ready(&account, &FtpAccount::ready);
    QElapsedTimer clock;
    clock.start();
    account.read();
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, WaitMs + 10000);
    const qint64 elapsedMs = clock.elapsed();
    QCOMPARE(account.password(), QLatin1String(FtpAccount::defaultPassword));
    QCOMPARE(account.user(), User);

    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    bus.terminate();
    QVERIFY(bus.waitForFinished(10000));
    QVERIFY2(elapsedMs < WaitMs + 10000, qPrintable(QString::number(elapsedMs)));
    setPassword(hostilePasswords().at(1));
}

QTEST_GUILESS_MAIN(TstFirmwareUpdate)
#include "tst_firmwareupdate.moc"
