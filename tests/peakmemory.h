#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>

// Memory ceilings measured by a test: the process's peak resident memory
// (VmHWM of /proc/self/status), reset before the step it measures where the
// kernel allows (/proc/self/clear_refs), else counted since the start.
namespace PeakMemory {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Measured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Measured = false;
#else
constexpr bool Measured = true;
#endif
#else
constexpr bool Measured = true;
#endif

inline void reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// In MiB; -1 when it cannot be read.
inline int peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? int(match.captured(1).toLongLong() / 1024) : -1;
}

// Empty when the peak stayed under `ceilingMiB`, else why not. The address
// sanitizer's shadow memory and quarantine make a ceiling meaningless, so a
// sanitized build checks only that the peak can be read.
inline QString exceeds(int ceilingMiB)
{
    const int peak = peakMiB();
    if (peak <= 0)
        return QStringLiteral("the peak memory cannot be read");
    if (Measured && peak >= ceilingMiB)
        return QStringLiteral("peak %1 MiB, over %2 MiB").arg(peak).arg(ceilingMiB);
    return QString();
}

} // namespace PeakMemory
