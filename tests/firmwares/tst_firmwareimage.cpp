/*
 * Checks the firmware image format and the images the application carries. sample() builds a valid
 * image, check_data() damages copies of it in one place each, and check() expects parse() to name
 * the matching fault. The carried images go through the same parse() and are compared with their
 * version files. A last table maps model names to the image family they use.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

#include "firmwareimage.h"

// Lets the enum be stored as test data, which addColumn() and QFETCH need.
Q_DECLARE_METATYPE(FirmwareImage::Check)

// The image check a device runs on an upload, and the images the
// application carries.
class TstFirmwareImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void check_data();
    void check();
    void crc32KnownValue();
    void carriedImages_data();
    void carriedImages();
    void familyOfModel_data();
    void familyOfModel();
};

namespace {

// Payload bytes step by 7 and wrap at 256 (3, 10, 17 and so on), so neighbours differ. The payload
// does not depend on the family, which check() relies on when it compares every valid row with
// sample().payload.
FirmwareImage sample(const QString &family = QStringLiteral("PelionF"))
{
    FirmwareImage image;
    image.family = family;
    image.version = 1462;
    for (int i = 0; i < 1000; ++i)
        image.payload.append(char(i * 7 + 3));
    return image;
}

// Writes big-endian, as the header stores its numbers: 999 becomes 00 00 03 E7. The bytes must
// already exist at the offset.
void putU32(QByteArray *bytes, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[offset + i] = char(value >> (24 - 8 * i));
}

} // namespace

// Runs once before the first test, ahead of carriedImages() opening its files.
void TstFirmwareImage::initTestCase()
{
    FirmwareImage::initResources();
}

// Apart from the empty input, each faulty row changes a valid image in one respect, so the
// expected result points at a single check. The family field starts at offset 4, the payload
// length is at 24 and the CRC at 28.
void TstFirmwareImage::check_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FirmwareImage::Check>("expected");
    QTest::addColumn<QString>("family");

    const QByteArray good = sample().toBytes();
    QTest::newRow("valid") << good << FirmwareImage::Check::Valid << "PelionF";
    // Sixteen characters fill the field, leaving no room for a terminating NUL; the name must
    // still be read correctly.
    QTest::newRow("family of 16 characters") << sample(QStringLiteral("ABCDEFGHIJKLMNOP")).toBytes()
                                             << FirmwareImage::Check::Valid << "ABCDEFGHIJKLMNOP";
    QTest::newRow("empty") << QByteArray() << FirmwareImage::Check::TooShort << "";
    QTest::newRow("header cut short")
        << good.left(FirmwareImage::HeaderLength - 1) << FirmwareImage::Check::TooShort << "";

    QByteArray magic = good;
    magic[3] = 'X';
    QTest::newRow("wrong magic") << magic << FirmwareImage::Check::BadMagic << "";
    QByteArray noFamily = good;
    noFamily.replace(4, FirmwareImage::FamilyLength, QByteArray(FirmwareImage::FamilyLength, '\0'));
    QTest::newRow("empty family") << noFamily << FirmwareImage::Check::BadFamily << "";
    QByteArray trailing = good;
    // "PelionF" covers offsets 4 to 10 and its NUL is at 11, so offset 14 lies in the padding,
    // which has to stay zero.
    trailing[4 + 10] = 'X'; // after the NUL that ends "PelionF"
    QTest::newRow("bytes after the family's end") << trailing << FirmwareImage::Check::BadFamily << "";
    QByteArray control = good;
    control[5] = '\n';
    QTest::newRow("control character in family") << control << FirmwareImage::Check::BadFamily << "";

    QTest::newRow("torn: payload one byte short")
        << good.left(good.size() - 1) << FirmwareImage::Check::LengthMismatch << "";
    // A complete header is no longer too short; it fails because its length field still promises
    // 1000 bytes.
    QTest::newRow("torn: only the header")
        << good.left(FirmwareImage::HeaderLength) << FirmwareImage::Check::LengthMismatch << "";
    QTest::newRow("one byte too many") << good + 'x' << FirmwareImage::Check::LengthMismatch << "";
    QByteArray length = good;
    // The payload really has 1000 bytes, so the field is one too small.
    putU32(&length, 24, 999);
    QTest::newRow("length field wrong") << length << FirmwareImage::Check::LengthMismatch << "";

    QByteArray flipped = good;
    // Length and header remain right, so only the checksum can notice this.
    flipped[FirmwareImage::HeaderLength + 500] = char(flipped.at(FirmwareImage::HeaderLength + 500) ^ 0x01);
    QTest::newRow("payload bit flipped") << flipped << FirmwareImage::Check::CrcMismatch << "";
    QByteArray crc = good;
    putU32(&crc, 28, 0);
    QTest::newRow("crc field wrong") << crc << FirmwareImage::Check::CrcMismatch << "";
}

void TstFirmwareImage::check()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FirmwareImage::Check, expected);
    QFETCH(QString, family);
    FirmwareImage image;
    QCOMPARE(FirmwareImage::parse(bytes, &image), expected);
    QVERIFY(!FirmwareImage::describe(expected).isEmpty());
    if (expected != FirmwareImage::Check::Valid) {
        // A rejected upload must leave the caller's image without family or payload, not partly
        // filled.
        QVERIFY(image.family.isEmpty() && image.payload.isEmpty());
        return;
    }
    QCOMPARE(image.family, family);
    QCOMPARE(image.version, 1462);
    QCOMPARE(image.payload, sample().payload);
    // Encoding the parsed image again must give the same bytes, which covers header fields not
    // compared above.
    QCOMPARE(image.toBytes(), bytes);
}

// The generator uses zlib's CRC-32; both must agree on the standard check value.
void TstFirmwareImage::crc32KnownValue()
{
    QCOMPARE(FirmwareImage::crc32("123456789"), quint32(0xCBF43926));
    // The initial and final inversions of CRC-32 cancel out when there is no data.
    QCOMPARE(FirmwareImage::crc32(QByteArray()), quint32(0));
}

void TstFirmwareImage::carriedImages_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("version");
    QTest::newRow("Pelion") << "Pelion" << 1455;
    QTest::newRow("PelionF") << "PelionF" << 1462;
    QTest::newRow("Arco") << "Arco" << 1434;
    QTest::newRow("ArcoF") << "ArcoF" << 1518;
}

// Each family's image is valid, names its own family exactly and carries
// the version its version file announces.
void TstFirmwareImage::carriedImages()
{
    QFETCH(QString, family);
    QFETCH(int, version);

    QFile versionFile(FirmwareImage::versionFilePath(family));
    QVERIFY2(versionFile.open(QIODevice::ReadOnly), qPrintable(versionFile.fileName()));
    const double announced
        = QJsonDocument::fromJson(versionFile.readAll()).object().value("version").toDouble();
    // The version file holds a decimal such as 1.462, the image an integer in thousandths.
    // Rounding matters because the product may land just below 1462, which a plain conversion
    // would turn into 1461. A missing or non-numeric entry reads as 0 and fails here.
    QCOMPARE(int(std::lround(announced * 1000)), version);

    QFile file(FirmwareImage::imagePath(family));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();
    FirmwareImage image;
    QCOMPARE(FirmwareImage::parse(bytes, &image), FirmwareImage::Check::Valid);
    QCOMPARE(image.family, family);
    QCOMPARE(image.version, version);
    // A well-formed image with only a token payload would pass the checks above, so the size is
    // tested as well.
    QVERIFY(image.payload.size() > 64 * 1024);
}

// The S and L models share one image, while a trailing F selects a separate family. Names that are
// not exact model names give an empty family.
void TstFirmwareImage::familyOfModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("family");
    QTest::newRow("Pelion") << "Pelion"
                            << "Pelion";
    QTest::newRow("PelionF") << "PelionF"
                             << "PelionF";
    QTest::newRow("ArcoS") << "ArcoS"
                           << "Arco";
    QTest::newRow("ArcoL") << "ArcoL"
                           << "Arco";
    QTest::newRow("ArcoSF") << "ArcoSF"
                            << "ArcoF";
    QTest::newRow("ArcoLF") << "ArcoLF"
                            << "ArcoF";
    QTest::newRow("reported name is not a model") << "SkuaL"
                                                  << "";
    QTest::newRow("case matters") << "pelion"
                                  << "";
}

void TstFirmwareImage::familyOfModel()
{
    QFETCH(QString, model);
    QTEST(FirmwareImage::familyOfModel(model), "family");
}

QTEST_GUILESS_MAIN(TstFirmwareImage)
#include "tst_firmwareimage.moc"
