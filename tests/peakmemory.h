#pragma once

#include <QFile>
#include <QRegularExpression>

// The process's peak resident memory so far, in MiB (VmHWM of
// /proc/self/status); -1 when it cannot be read.
inline int peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? int(match.captured(1).toLongLong() / 1024) : -1;
}
