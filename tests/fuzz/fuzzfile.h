#pragma once
// For the targets that read files: each input is handed to the application
// as a file in a scratch directory, kept in memory (/dev/shm) when it can be.
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The scratch directory of the target; removed when libFuzzer ends the run
// (it exits normally).
inline QTemporaryDir *createFuzzScratchDir(const QString &target)
{
    static QTemporaryDir *dir = nullptr;
    const QString shm = QStringLiteral("/dev/shm");
    dir = QFileInfo(shm).isWritable() ? new QTemporaryDir(shm + QLatin1Char('/') + target + QStringLiteral("-XXXXXX"))
                                      : new QTemporaryDir;
    if (!dir->isValid())
        std::abort();
    std::atexit([] { delete dir; });
    return dir;
}

// Writes the bytes as the file `name` of the directory; returns its path.
inline QString writeFuzzFile(const QTemporaryDir *dir, const QString &name, const uint8_t *data, size_t size)
{
    const QString path = dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}
