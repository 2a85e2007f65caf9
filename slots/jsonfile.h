#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

// Every file the application writes or reads goes through here: indented JSON,
// or its compressed form (4-byte big-endian length, then a zlib stream) when the
// file name ends with the format's own extension (compared case-sensitively).
// Writes go unbuffered through QSaveFile, so a failed write (a full disk too)
// never leaves a torn file and the previous file stays as it was.
namespace JsonFile {

// The largest text a file may give (plain, or once inflated): well above a
// session of a full show, far below what would strain the memory.
constexpr int MaxTextSize = 48 * 1024 * 1024;
// The most values a document may separate with commas: a full show holds
// under a million; a text of tiny values would otherwise parse into many
// times its own size.
constexpr int MaxJsonValues = 2 * 1000 * 1000;

enum class ReadError { None, CannotRead, NotCompressed, NotJson };

struct ReadResult
{
    QJsonDocument document;
    ReadError error = ReadError::None;
    QString errorText; // what went wrong, for the log line
    bool ok() const { return error == ReadError::None; }
};

// True when `path` ends with `compressedExtension` (for example ".crd"), case-sensitively.
bool isCompressedName(const QString &path, const QString &compressedExtension);

QByteArray encode(const QJsonDocument &document, bool compressed);
ReadResult decode(const QByteArray &bytes, bool compressed);

// Writes atomically; returns true only when the new file is committed. Otherwise
// the old file is left as it was, the reason is logged and given in `why`.
bool writeBytes(const QString &path, const QByteArray &bytes, QString *why = nullptr);
bool write(const QString &path, const QJsonDocument &document,
           const QString &compressedExtension = QString(), QString *why = nullptr);

ReadResult read(const QString &path, const QString &compressedExtension = QString());

// "cannot read", "not a compressed buffer", "not JSON" (empty for None).
QString describe(ReadError error);

} // namespace JsonFile
