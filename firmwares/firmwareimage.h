#pragma once

#include <QByteArray>
#include <QString>

// A firmware image as the devices take it: a 32-byte header (magic "VCFW",
// the family name padded to 16 bytes, the version in thousandths, the payload
// length and the payload's CRC-32, numbers big-endian), then the payload.
// The build writes one image per family into the resources
// (generate_firmware_images.py), beside the family's version file.
class FirmwareImage
{
public:
    enum class Check { Valid, TooShort, BadMagic, BadFamily, LengthMismatch, CrcMismatch };

    static constexpr int HeaderLength = 32;
    static constexpr int FamilyLength = 16;

    QString family;
    int version = 0; // thousandths: 1462 is version 1.462
    QByteArray payload;

    // Checks the whole image; fills `image` only when it is valid.
    static Check parse(const QByteArray &bytes, FirmwareImage *image);
    static QString describe(Check check);
    QByteArray toBytes() const;

    // The image family of a model ("Pelion", "PelionF", "Arco", "ArcoF"),
    // empty for a name that is not a model.
    static QString familyOfModel(const QString &modelName);
    // The carried image and version file of a family.
    static QString imagePath(const QString &family);
    static QString versionFilePath(const QString &family);
    // Makes the carried images and version files readable under
    // ":/firmwares/"; cheap after the first call.
    static void initResources();

    static quint32 crc32(const QByteArray &bytes);
};
