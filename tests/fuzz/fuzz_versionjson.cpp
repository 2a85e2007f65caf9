// libFuzzer target for the reader of the published "version.json".
#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

#include "autoupdate.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Bad input logs by design; formatted, but not written.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    double version = 0;
    int subVersion = 0;
    if (AutoUpdate::readPublishedVersion(QByteArray(reinterpret_cast<const char *>(data), int(size)), &version,
                                         &subVersion))
        AutoUpdate::isNewer(version, subVersion);
    return 0;
}
