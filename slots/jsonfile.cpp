#include "jsonfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonParseError>
#include <QSaveFile>
#include <QtEndian>

namespace JsonFile {

namespace {
// No file of ours comes near this; a larger announced length is a damaged or foreign file.
constexpr quint32 MaxUncompressedSize = 256u * 1024u * 1024u;
// Deflate expands a stream at most about 1032 times: a length beyond that is
// not what the stream holds, and would only make the reader allocate it in vain.
constexpr quint64 MaxDeflateRatio = 1032;
} // namespace

bool isCompressedName(const QString &path, const QString &compressedExtension)
{
    return !compressedExtension.isEmpty() && path.endsWith(compressedExtension, Qt::CaseSensitive);
}

QByteArray encode(const QJsonDocument &document, bool compressed)
{
    const QByteArray text = document.toJson(QJsonDocument::Indented);
    // Every compressed format of ours uses the fastest level.
    return compressed ? qCompress(text, 1) : text;
}

ReadResult decode(const QByteArray &bytes, bool compressed)
{
    ReadResult result;
    QByteArray text = bytes;
    if (compressed) {
        if (bytes.size() < 4) {
            result.error = ReadError::NotCompressed;
            result.errorText = QStringLiteral("shorter than the length header");
            return result;
        }
        const quint32 announced = qFromBigEndian<quint32>(bytes.constData());
        if (announced > MaxUncompressedSize) {
            result.error = ReadError::NotCompressed;
            result.errorText = QStringLiteral("announced length %1 is too large").arg(announced);
            return result;
        }
        if (announced > quint64(bytes.size() - 4) * MaxDeflateRatio) {
            result.error = ReadError::NotCompressed;
            result.errorText = QStringLiteral("announced length %1 is more than %2 bytes of stream can hold")
                                   .arg(announced)
                                   .arg(bytes.size() - 4);
            return result;
        }
        text = qUncompress(bytes);
        if (text.isEmpty() && announced != 0) {
            result.error = ReadError::NotCompressed;
            result.errorText = QStringLiteral("the zlib stream is damaged");
            return result;
        }
    }
    QJsonParseError parseError;
    result.document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.document = QJsonDocument();
        result.error = ReadError::NotJson;
        result.errorText = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
    }
    return result;
}

namespace {
// A disk with room for part of the bytes takes that part without an error:
// writing the rest then gives the system's reason.
bool writeAll(QSaveFile *file, const QByteArray &bytes, QString *reason)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file->write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written == bytes.size() && file->flush() && file->error() == QFileDevice::NoError)
        return true;
    *reason = file->error() != QFileDevice::NoError
        ? file->errorString()
        : QStringLiteral("only %1 of %2 bytes written").arg(written).arg(bytes.size());
    return false;
}
} // namespace

bool writeBytes(const QString &path, const QByteArray &bytes, QString *why)
{
    QSaveFile file(path);
    QString reason;
    // Unbuffered: a write that does not fit on the disk fails here, in write(),
    // and not in the last flush inside commit(), which Qt does not check before
    // it renames the torn file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else if (!writeAll(&file, bytes, &reason)) {
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    }
    if (reason.isNull())
        return true;
    if (reason.isEmpty())
        reason = QStringLiteral("unknown error");
    qWarning() << "cannot write file" << path << reason;
    if (why)
        *why = reason;
    return false;
}

bool write(const QString &path, const QJsonDocument &document, const QString &compressedExtension, QString *why)
{
    return writeBytes(path, encode(document, isCompressedName(path, compressedExtension)), why);
}

ReadResult read(const QString &path, const QString &compressedExtension)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.error = ReadError::CannotRead;
        result.errorText = file.errorString();
        return result;
    }
    return decode(file.readAll(), isCompressedName(path, compressedExtension));
}

QString describe(ReadError error)
{
    switch (error) {
    case ReadError::None: return QString();
    case ReadError::CannotRead: return QStringLiteral("cannot read");
    case ReadError::NotCompressed: return QStringLiteral("not a compressed buffer");
    case ReadError::NotJson: return QStringLiteral("not JSON");
    }
    return QString();
}

} // namespace JsonFile
