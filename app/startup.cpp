#include "startup.h"

#include "appversion.h"
#include "boolparaminterface.h"
#include "curve.h"
#include "curveitem.h"
#include "discitem.h"
#include "historycurveitem.h"
#include "showhistory.h"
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

namespace {
// A type QML knows but may not create; the refusal names `shown`, or the
// type's QML name.
template <class T> void registerUncreatable(const char *uri, const char *qmlName, const char *shown = nullptr)
{
    qmlRegisterUncreatableType<T>(uri, 1, 0, qmlName,
        QStringLiteral("can't create %1 from QML").arg(QLatin1String(shown ? shown : qmlName)));
}
} // namespace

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
    // Each side is capped separately, so the minimum never exceeds the available area: 1920x1040
    // gives 1024x640, and 1366x600 gives 1024x600.
    return QSize(std::min(available.width(), 1024), std::min(available.height(), 640));
}

std::optional<bool> forcedSoftwareRendering(const QSettings &settings)
{
    // Tells an absent key from a stored false; toBool() on a missing value would give false for
    // both.
    if (!settings.contains(QLatin1String(softwareRenderingKey)))
        return std::nullopt;
    // A value stored as text converts too: "false", "0" and the empty string give false, other
    // text gives true.
    return settings.value(QLatin1String(softwareRenderingKey)).toBool();
}

QString splashText()
{
    // The first arg() fills %1 and the second %2, so 2 and 5 read as "version 2.5" on the second
    // line.
    return QStringLiteral("Vossa Cardela\n version %1.%2").arg(AppVersion::version).arg(AppVersion::subVersion);
}

void registerQmlTypes()
{
    // Model classes join this table as they are written; every type except
    // GraphData is uncreatable from QML.
    const char *const uri = "Cardela";
    registerUncreatable<Machine>(uri, "Machine");
    registerUncreatable<HighLowPass>(uri, "HighLowPass");
    registerUncreatable<HighLowShelf>(uri, "HighLowShelf");
    registerUncreatable<FirHighShelf>(uri, "FirHighShelf");
    registerUncreatable<Parametric>(uri, "Parametric", "EqualizerCell");
    registerUncreatable<Limiter>(uri, "Limiter");
    registerUncreatable<Input>(uri, "Input");
    registerUncreatable<Output>(uri, "Output");
    registerUncreatable<Group>(uri, "Group");
    registerUncreatable<PresetInfo>(uri, "PresetInfo");
    registerUncreatable<Preset>(uri, "Preset");
    registerUncreatable<BoolParamInterface>(uri, "BoolParam");
    registerUncreatable<DoubleParamInterface>(uri, "DoubleParam");
    registerUncreatable<StringParamInterface>(uri, "StringParam");
    registerUncreatable<SelectParamInterface>(uri, "SelectParam");
    // For its ViewIds enumeration: WorkspaceView.SetupView and so on.
    registerUncreatable<WorkspaceView>(uri, "WorkspaceView");
    registerUncreatable<Curve>(uri, "Curve");
    qmlRegisterType<GraphData>(uri, 1, 0, "GraphData");
    qmlRegisterType<MeterBand>(uri, 1, 0, "MeterBand");
    qmlRegisterType<LimiterActivity>(uri, 1, 0, "LimiterActivity");
    // The scene-graph item the EQ views draw curves with.
    qmlRegisterType<CurveItem>(uri, 1, 0, "CurveItem");
    // The round lamps of the machines' rows.
    qmlRegisterType<DiscItem>(uri, 1, 0, "DiscItem");
    // The history view: a channel's rows of the show recorder, and their lines.
    qmlRegisterType<ShowHistory>(uri, 1, 0, "ShowHistory");
    qmlRegisterType<HistoryCurveItem>(uri, 1, 0, "HistoryCurveItem");
    // Known to the engine for properties and arguments of its type; QML
    // reaches the one instance through the context property.
    qmlRegisterAnonymousType<System>(uri, 1);
    qmlRegisterAnonymousType<MachineListModel>(uri, 1);
    qmlRegisterAnonymousType<MachineHealth>(uri, 1);
    qmlRegisterAnonymousType<EventLog>(uri, 1);
    qmlRegisterAnonymousType<SystemCheck>(uri, 1);
}
} // namespace Startup
