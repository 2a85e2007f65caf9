/*
 * Turns JSON documents into files and back, with optional zlib compression chosen by the file
 * name. Writing runs from write through encode to writeBytes; reading runs from read through
 * decode, which checks the length header before decompressing and parsing. Read failures come back
 * in ReadResult with a kind and a text, while write failures are logged and reported as false.
 */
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
    // Any path ends with the empty string, so an empty extension must be ruled out first or plain
    // files would count as compressed.
    return !compressedExtension.isEmpty() && path.endsWith(compressedExtension, Qt::CaseSensitive);
}

QByteArray encode(const QJsonDocument &document, bool compressed)
{
    const QByteArray text = document.toJson(QJsonDocument::Indented);
    // qCompress itself puts the four-byte big-endian length ahead of the zlib stream.
    return compressed ? qCompress(text) : text;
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
        // The size check above guarantees these four bytes; the length is examined before
        // qUncompress can allocate a buffer from it.
        const quint32 announced = qFromBigEndian<quint32>(bytes.constData());
        if (announced > MaxUncompressedSize) {
            result.error = ReadError::NotCompressed;
            result.errorText = QStringLiteral("announced length %1 is too large").arg(announced);
            return result;
        }
        // Widening to 64 bits keeps the product from overflowing. Ten bytes of stream allow at
        // most 10320 bytes of text; a bare header allows none, so only a zero length passes.
        if (announced > quint64(bytes.size() - 4) * MaxDeflateRatio) {
            result.error = ReadError::NotCompressed;
            result.errorText = QStringLiteral("announced length %1 is more than %2 bytes of stream can hold")
                                   .arg(announced)
                                   .arg(bytes.size() - 4);
            return result;
        }
        text = qUncompress(bytes);
        // qUncompress returns an empty array on failure, so emptiness is an error only when the
        // header promised data. A zero length goes on to the parser, which rejects empty text as
        // NotJson.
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

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "cannot write file" << path << file.errorString();
        return false;
    }
    // A short write counts as a failure; cancelWriting makes sure the partial data cannot replace
    // the target.
    if (file.write(bytes) != bytes.size()) {
        qWarning() << "cannot write file" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    // The target is replaced only here, so errors that surface at the end are still caught.
    if (!file.commit()) {
        qWarning() << "cannot write file" << path << file.errorString();
        return false;
    }
    return true;
}

bool write(const QString &path, const QJsonDocument &document, const QString &compressedExtension)
{
    return writeBytes(path, encode(document, isCompressedName(path, compressedExtension)));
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
