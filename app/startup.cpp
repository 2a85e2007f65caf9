#include "startup.h"

#include "appversion.h"
#include "boolparaminterface.h"
#include "doubleparaminterface.h"
#include "selectparaminterface.h"
#include "stringparaminterface.h"

#include <QQmlEngine>
#include <QSettings>

#include <algorithm>

namespace Startup {
const char *const organizationName = "Vossa";
const char *const organizationDomain = "vossa-audio.com";
const char *const applicationName = "Vossa Cardela";
const char *const softwareRenderingKey = "force_software_rendering";

QSize minimumWindowSize(const QSize &available)
{
    return QSize(std::min(available.width(), 1024), std::min(available.height(), 640));
}

std::optional<bool> forcedSoftwareRendering(const QSettings &settings)
{
    if (!settings.contains(QLatin1String(softwareRenderingKey)))
        return std::nullopt;
    return settings.value(QLatin1String(softwareRenderingKey)).toBool();
}

QString splashText()
{
    return QStringLiteral("Vossa Cardela\n version %1.%2").arg(AppVersion::version).arg(AppVersion::subVersion);
}

void registerQmlTypes()
{
    // Model classes join this table as they are written; every type except
    // GraphData is uncreatable from QML.
    const char *const uri = "Cardela";
    qmlRegisterUncreatableType<BoolParamInterface>(uri, 1, 0, "BoolParam",
                                                   QStringLiteral("can't create BoolParam from QML"));
    qmlRegisterUncreatableType<DoubleParamInterface>(uri, 1, 0, "DoubleParam",
                                                     QStringLiteral("can't create DoubleParam from QML"));
    qmlRegisterUncreatableType<StringParamInterface>(uri, 1, 0, "StringParam",
                                                     QStringLiteral("can't create StringParam from QML"));
    qmlRegisterUncreatableType<SelectParamInterface>(uri, 1, 0, "SelectParam",
                                                     QStringLiteral("can't create SelectParam from QML"));
}
} // namespace Startup
