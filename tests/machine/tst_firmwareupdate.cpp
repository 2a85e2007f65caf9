#include <QSignalSpy>
#include <QtTest>

#include "machine.h"
#include "machinetesthost.h"
#include "messagelog.h"

// The firmware update of one machine without a device: which image a model
// takes, the progress, and that an update never locks the machine.
class TstFirmwareUpdate : public QObject
{
    Q_OBJECT

private slots:
    void compatibility_data();
    void compatibility();
    void progress_data();
    void progress();
    void secondUpdateRefusedAndFailureUnlocks();
};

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
    MessageLog log;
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
    // Still one upload: the refused request neither started a second one nor cleared the updating
    // flag of the first.
    QCOMPARE(log.matching("Sending firmware file").size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(!machine.isUpdating(), 30000);
    // One change to updating and one back. The refused request in between emitted nothing, and the
    // failure put the progress back to 0.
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
    // Waits for the second failure too, so that the machine is not destroyed in the middle of an
    // upload.
    QTRY_VERIFY_WITH_TIMEOUT(!machine.isUpdating(), 30000);
}

QTEST_GUILESS_MAIN(TstFirmwareUpdate)
#include "tst_firmwareupdate.moc"
