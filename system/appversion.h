#pragma once

#include <QString>

// The application's version, one definition for start-up, System and the
// update check.
namespace AppVersion {
constexpr double version = 1.8;
constexpr int subVersion = 10;

inline QString text()
{
    return QStringLiteral("%1.%2").arg(version).arg(subVersion);
}
} // namespace AppVersion
