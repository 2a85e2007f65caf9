/*
 * Reads and writes firmware images as bytes and finds the ones carried in the resources. parse and
 * toBytes share one header layout, so a change to its order or offsets belongs in both. To use a
 * carried image, initResources comes first, then familyOfModel gives the family, imagePath the
 * file, and parse checks its bytes.
 */
#include "firmwareimage.h"

#include <QtEndian>

#include <zlib.h>

// The resources live in an object that may reach a program only through this
// static library; naming their initialiser keeps the linker from dropping
// them. Q_INIT_RESOURCE must be used outside any namespace.
void FirmwareImage::initResources()
{
    // A function-local static is initialised once, even when several threads arrive together.
    static const bool done = [] {
        Q_INIT_RESOURCE(firmwares);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// There is no closing NUL, so each use passes the length 4.
const char Magic[4] = { 'V', 'C', 'F', 'W' };

// Does no bounds check: offset + 4 must lie within the bytes, which parse ensures by testing the
// header length first.
quint32 readU32(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData()) + offset);
}

void appendU32(QByteArray *bytes, quint32 value)
{
    uchar buffer[4];
    qToBigEndian(value, buffer);
    bytes->append(reinterpret_cast<const char *>(buffer), 4);
}

} // namespace

quint32 FirmwareImage::crc32(const QByteArray &bytes)
{
    // zlib's CRC-32 is the one the devices check (ISO-HDLC, reflected, 0xEDB88320).
    return quint32(::crc32(
        ::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// The checksum comes last, after the cheap header checks. A null `image` is allowed and only asks
// for the verdict.
FirmwareImage::Check FirmwareImage::parse(const QByteArray &bytes, FirmwareImage *image)
{
    if (bytes.size() < HeaderLength)
        return Check::TooShort;
    if (!bytes.startsWith(QByteArray::fromRawData(Magic, 4)))
        return Check::BadMagic;

    // A printable ASCII name, then only NUL bytes.
    const QByteArray field = bytes.mid(4, FamilyLength);
    // A name of all 16 characters has no NUL, so end is -1 and the whole field is the name.
    const int end = field.indexOf('\0');
    const QByteArray name = end < 0 ? field : field.left(end);
    if (name.isEmpty())
        return Check::BadFamily;
    for (const char c : name) {
        // Spaces are refused too. Bytes above 0x7F fail either way: as negative numbers where char
        // is signed, as large ones where it is not.
        if (c < 0x21 || c > 0x7E)
            return Check::BadFamily;
    }
    for (int i = name.size(); i < FamilyLength; ++i) {
        if (field.at(i) != '\0')
            return Check::BadFamily;
    }

    const quint32 version = readU32(bytes, 20);
    const quint32 length = readU32(bytes, 24);
    const quint32 crc = readU32(bytes, 28);
    // Extra bytes after the payload are refused just like missing ones. The subtraction can't go
    // negative after the first check.
    if (quint64(bytes.size() - HeaderLength) != length)
        return Check::LengthMismatch;
    const QByteArray payload = bytes.mid(HeaderLength);
    if (crc32(payload) != crc)
        return Check::CrcMismatch;
    if (image) {
        image->family = QString::fromLatin1(name);
        // A version above the int range is capped, as the plain cast would turn it negative.
        image->version = int(qMin<quint32>(version, 0x7FFFFFFF));
        image->payload = payload;
    }
    return Check::Valid;
}

QString FirmwareImage::describe(Check check)
{
    switch (check) {
    case Check::Valid:
        return QStringLiteral("valid");
    case Check::TooShort:
        return QStringLiteral("shorter than the image header");
    case Check::BadMagic:
        return QStringLiteral("not a firmware image");
    case Check::BadFamily:
        return QStringLiteral("unreadable family name");
    case Check::LengthMismatch:
        return QStringLiteral("length does not match the header (torn upload?)");
    case Check::CrcMismatch:
        return QStringLiteral("CRC-32 does not match the header");
    }
    return QString();
}

QByteArray FirmwareImage::toBytes() const
{
    QByteArray bytes(Magic, 4);
    // Cut first, then padded, so the field is 16 bytes for any name and the numbers after it stay
    // at offsets 20, 24 and 28.
    bytes.append(family.toLatin1().left(FamilyLength).leftJustified(FamilyLength, '\0'));
    appendU32(&bytes, quint32(version));
    appendU32(&bytes, quint32(payload.size()));
    appendU32(&bytes, crc32(payload));
    bytes.append(payload);
    return bytes;
}

QString FirmwareImage::familyOfModel(const QString &modelName)
{
    if (modelName == QLatin1String("Pelion") || modelName == QLatin1String("PelionF"))
        return modelName;
    // Both sizes take the same image; the F variants below have one of their own.
    if (modelName == QLatin1String("ArcoS") || modelName == QLatin1String("ArcoL"))
        return QStringLiteral("Arco");
    if (modelName == QLatin1String("ArcoSF") || modelName == QLatin1String("ArcoLF"))
        return QStringLiteral("ArcoF");
    return QString();
}

QString FirmwareImage::imagePath(const QString &family)
{
    return QStringLiteral(":/firmwares/%1/firmware.dfw").arg(family);
}

QString FirmwareImage::versionFilePath(const QString &family)
{
    // The folder keeps the family's case and the file name does not: "ArcoF" gives
    // ":/firmwares/ArcoF/arcof_firmware_version.json".
    return QStringLiteral(":/firmwares/%1/%2_firmware_version.json").arg(family, family.toLower());
}
