/*
 * Turns machine values into OSC arguments and decides which slots remote clients may write. Both
 * type checks rest on the concrete MachineParameter template, while writeRefusal() also weighs the
 * slot's path, its limits and its converter. An empty refusal text means that the write may go
 * ahead.
 */
#include "oscvalues.h"

#include <QTime>

#include "fixedstrconv.h"
#include "lookupconv.h"
#include "machine.h"
#include "machineparameter.h"
#include "osclimits.h"
#include "slotmap.h"

namespace OscValues {

bool toArgument(const QVariant &value, OscArgument *argument)
{
    // An unhandled type leaves the output argument untouched, so the result must be checked before
    // using it.
    switch (int(value.type())) {
    case QMetaType::Bool:
        *argument = OscArgument::boolean(value.toBool());
        return true;
    case QMetaType::Int:
        *argument = OscArgument::integer(value.toInt());
        return true;
    case QMetaType::Double:
        *argument = OscArgument::real(value.toDouble());
        return true;
    case QMetaType::QString:
        *argument = OscArgument::text(value.toString());
        return true;
    default:
        return false;
    }
}

bool isExposed(const Parameter *parameter)
{
    return dynamic_cast<const MachineParameter<bool> *>(parameter)
        || dynamic_cast<const MachineParameter<int> *>(parameter)
        || dynamic_cast<const MachineParameter<double> *>(parameter)
        || dynamic_cast<const MachineParameter<QString> *>(parameter);
}

QString writeRefusal(const Machine *machine, const QString &path)
{
    static const QString readOnly = QStringLiteral("not writable");
    const Parameter *parameter = machine->parameter(path);
    // The path is tested before the type, or a bool such as "out/1/x_hide" would be accepted
    // below.
    if (Machine::isStatusValue(path) || path.endsWith(QLatin1String("_hide"))
        || path.startsWith(QLatin1String("group/")) || path.contains(QLatin1String("/group/")))
        return readOnly;
    if (dynamic_cast<const MachineParameter<bool> *>(parameter))
        return QString();
    if (dynamic_cast<const MachineParameter<double> *>(parameter))
        return OscLimits::forPath(path).valid ? QString() : readOnly;
    if (dynamic_cast<const MachineParameter<QString> *>(parameter)) {
        const SlotDef &def = SlotMap::slotMapForModel(machine->modelName()).slotByName(path);
        if (dynamic_cast<const LookupConv *>(def.conv()) || dynamic_cast<const FixedStrConv *>(def.conv()))
            return QString();
    }
    // Int slots end here, and so does a null parameter, which fails every cast.
    return readOnly;
}

QString machineAddress(int handle, const QString &path)
{
    // The path is filled in last, so a "%1" inside it stays as it is.
    return QStringLiteral("/vossa/machine/%1/%2").arg(handle).arg(path);
}

} // namespace OscValues
