#include "startup.h"

#include "appversion.h"
#include "boolparaminterface.h"
#include "curve.h"
#include "curveitem.h"
#include "discitem.h"
#include "doubleparaminterface.h"
#include "firhighshelf.h"
#include "group.h"
#include "graphdata.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "input.h"
#include "limiter.h"
#include "health.h"
#include "limiteractivity.h"
#include "machine.h"
#include "machinelistmodel.h"
#include "meterband.h"
#include "output.h"
#include "parametric.h"
#include "preset.h"
#include "presetinfo.h"
#include "selectparaminterface.h"
#include "stringparaminterface.h"
#include "system.h"
#include "workspaceview.h"

#include <QQmlEngine>
#include <QSettings>

#include <algorithm>

namespace Startup {
const char *const organizationName = "Vossa";
const char *const organizationDomain = "vossa-audio.com";
const char *const applicationName = "Vossa Cardela";
const char *const softwareRenderingKey = "force_software_rendering";
const char *const desktopFileName = "vossa-cardela";

QIcon windowIcon()
{
    return QIcon::fromTheme(QLatin1String(desktopFileName), QIcon(QStringLiteral(":/ui/images/logo.png")));
}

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
    qmlRegisterUncreatableType<Machine>(uri, 1, 0, "Machine", QStringLiteral("can't create Machine from QML"));
    qmlRegisterUncreatableType<HighLowPass>(uri, 1, 0, "HighLowPass",
                                            QStringLiteral("can't create HighLowPass from QML"));
    qmlRegisterUncreatableType<HighLowShelf>(uri, 1, 0, "HighLowShelf",
                                             QStringLiteral("can't create HighLowShelf from QML"));
    qmlRegisterUncreatableType<FirHighShelf>(uri, 1, 0, "FirHighShelf",
                                             QStringLiteral("can't create FirHighShelf from QML"));
    qmlRegisterUncreatableType<Parametric>(uri, 1, 0, "Parametric",
                                           QStringLiteral("can't create EqualizerCell from QML"));
    qmlRegisterUncreatableType<Limiter>(uri, 1, 0, "Limiter", QStringLiteral("can't create Limiter from QML"));
    qmlRegisterUncreatableType<Input>(uri, 1, 0, "Input", QStringLiteral("can't create Input from QML"));
    qmlRegisterUncreatableType<Output>(uri, 1, 0, "Output", QStringLiteral("can't create Output from QML"));
    qmlRegisterUncreatableType<Group>(uri, 1, 0, "Group", QStringLiteral("can't create Group from QML"));
    qmlRegisterUncreatableType<PresetInfo>(uri, 1, 0, "PresetInfo",
                                           QStringLiteral("can't create PresetInfo from QML"));
    qmlRegisterUncreatableType<Preset>(uri, 1, 0, "Preset", QStringLiteral("can't create Preset from QML"));
    qmlRegisterUncreatableType<BoolParamInterface>(uri, 1, 0, "BoolParam",
                                                   QStringLiteral("can't create BoolParam from QML"));
    qmlRegisterUncreatableType<DoubleParamInterface>(uri, 1, 0, "DoubleParam",
                                                     QStringLiteral("can't create DoubleParam from QML"));
    qmlRegisterUncreatableType<StringParamInterface>(uri, 1, 0, "StringParam",
                                                     QStringLiteral("can't create StringParam from QML"));
    qmlRegisterUncreatableType<SelectParamInterface>(uri, 1, 0, "SelectParam",
                                                     QStringLiteral("can't create SelectParam from QML"));
    // For its ViewIds enumeration: WorkspaceView.SetupView and so on.
    qmlRegisterUncreatableType<WorkspaceView>(uri, 1, 0, "WorkspaceView",
                                              QStringLiteral("can't create WorkspaceView from QML"));
    qmlRegisterUncreatableType<Curve>(uri, 1, 0, "Curve", QStringLiteral("can't create Curve from QML"));
    qmlRegisterType<GraphData>(uri, 1, 0, "GraphData");
    qmlRegisterType<MeterBand>(uri, 1, 0, "MeterBand");
    qmlRegisterType<LimiterActivity>(uri, 1, 0, "LimiterActivity");
    // The scene-graph item the EQ views draw curves with.
    qmlRegisterType<CurveItem>(uri, 1, 0, "CurveItem");
    // The round lamps of the machines' rows.
    qmlRegisterType<DiscItem>(uri, 1, 0, "DiscItem");
    // Known to the engine for properties and arguments of its type; QML
    // reaches the one instance through the context property.
    qmlRegisterAnonymousType<System>(uri, 1);
    qmlRegisterAnonymousType<MachineListModel>(uri, 1);
    qmlRegisterAnonymousType<MachineHealth>(uri, 1);
    qmlRegisterAnonymousType<EventLog>(uri, 1);
    qmlRegisterAnonymousType<SystemCheck>(uri, 1);
}
} // namespace Startup
