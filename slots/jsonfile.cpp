#include "jsonfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonParseError>
#include <QSaveFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace JsonFile {

namespace {
// Inflated in pieces of this size, so the output grows with what the stream
// really gives, not with what its header announces.
constexpr int InflateChunk = 64 * 1024;

// The text of a compressed buffer, inflated up to MaxTextSize bytes; the
// reason in `why` when the stream is damaged, too large or not what its
// header announces.
bool inflateText(const QByteArray &bytes, QByteArray *text, QString *why)
{
    const quint32 announced = qFromBigEndian<quint32>(bytes.constData());
    if (announced > MaxTextSize) {
        *why = QStringLiteral("announced length %1 is too large").arg(announced);
        return false;
    }
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK) {
        *why = QStringLiteral("zlib cannot start");
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData() + 4));
    stream.avail_in = uInt(bytes.size() - 4);
    QByteArray out;
    int status = Z_OK;
    for (;;) {
        if (out.size() >= MaxTextSize) {
            inflateEnd(&stream);
            *why = QStringLiteral("the stream inflates beyond %1 bytes").arg(MaxTextSize);
            return false;
        }
        const int used = out.size();
        const int room = std::min(InflateChunk, MaxTextSize - used);
        out.resize(used + room);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(used + room - int(stream.avail_out));
        // Anything but progress (a damaged or truncated stream) ends here.
        if (status != Z_OK)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        *why = QStringLiteral("the zlib stream is damaged");
        return false;
    }
    if (quint32(out.size()) != announced) {
        *why = QStringLiteral("announced length %1 is not the %2 bytes the stream holds")
                   .arg(announced)
                   .arg(out.size());
        return false;
    }
    *text = out;
    return true;
}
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
    // Every compressed format of ours uses the fastest level.
    return compressed ? qCompress(text, 1) : text;
}

ReadResult decode(const QByteArray &bytes, bool compressed)
{
    ReadResult result;
    QByteArray text;
    if (compressed) {
        if (bytes.size() < 4) {
            result.error = ReadError::NotCompressed;
            result.errorText = QStringLiteral("shorter than the length header");
            return result;
        }
        QString why;
        if (!inflateText(bytes, &text, &why)) {
            result.error = ReadError::NotCompressed;
            result.errorText = why;
            return result;
        }
    } else if (bytes.size() > MaxTextSize) {
        result.error = ReadError::NotJson;
        result.errorText = QStringLiteral("%1 bytes is more than any file of ours holds").arg(bytes.size());
        return result;
    } else {
        text = bytes;
    }
    // Counted before parsing (commas inside texts count too: never too few).
    const int separators = text.count(',');
    if (separators > MaxJsonValues) {
        result.error = ReadError::NotJson;
        result.errorText = QStringLiteral("%1 values, more than any file of ours holds").arg(separators);
        return result;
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
    // Not read at all when larger than the largest text a file may give.
    if (file.size() > MaxTextSize) {
        ReadResult result;
        result.error = ReadError::CannotRead;
        result.errorText = QStringLiteral("%1 bytes is more than any file of ours holds").arg(file.size());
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
