/*
 * Links the values of machines and groups to OSC arguments and addresses. A machine slot is judged
 * by its parameter's C++ type, its path and, for texts, its converter. A group value is found by
 * groupValue() from its path inside the group, read by readGroupValue() as a variant, and can then
 * pass through toArgument(). The list in groupPaths() and the branches of groupValue() must agree:
 * a path added to one needs its counterpart in the other.
 */
#include "oscvalues.h"

#include <QMetaEnum>
#include <QTime>

#include "boolparaminterface.h"
#include "doubleparaminterface.h"
#include "firhighshelf.h"
#include "fixedstrconv.h"
#include "group.h"
#include "highlowshelf.h"
#include "lookupconv.h"
#include "machine.h"
#include "machineparameter.h"
#include "osclimits.h"
#include "parametric.h"
#include "slotmap.h"
#include "stringparaminterface.h"

namespace OscValues {

bool toArgument(const QVariant &value, OscArgument *argument)
{
    // The variant's own type counts and nothing is converted: a float or an unsigned int is turned
    // down although it could become a double or an int. On false the argument is left as it was.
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
    // The value type shows in the template class alone, hence one cast for each type. A null
    // parameter fails all four and gives false.
    return dynamic_cast<const MachineParameter<bool> *>(parameter)
        || dynamic_cast<const MachineParameter<int> *>(parameter)
        || dynamic_cast<const MachineParameter<double> *>(parameter)
        || dynamic_cast<const MachineParameter<QString> *>(parameter);
}

QString writeRefusal(const Machine *machine, const QString &path)
{
    static const QString readOnly = QStringLiteral("not writable");
    const Parameter *parameter = machine->parameter(path);
    // Judged by path before type: a bool slot among these would otherwise pass as writable just
    // below. The last test catches a group slot inside a channel, as in "in/1/group/...".
    if (Machine::isStatusValue(path) || path.endsWith(QLatin1String("_hide"))
        || path.startsWith(QLatin1String("group/")) || path.contains(QLatin1String("/group/")))
        return readOnly;
    if (dynamic_cast<const MachineParameter<bool> *>(parameter))
        return QString();
    if (dynamic_cast<const MachineParameter<double> *>(parameter))
        return OscLimits::forPath(path).valid ? QString() : readOnly;
    if (dynamic_cast<const MachineParameter<QString> *>(parameter)) {
        // A text's type does not tell whether it can be written; the slot's converter does, and it
        // is looked up by model and path. Int parameters match no branch and, like a null
        // parameter, end as read-only.
        const SlotDef &def = SlotMap::slotMapForModel(machine->modelName()).slotByName(path);
        if (dynamic_cast<const LookupConv *>(def.conv()) || dynamic_cast<const FixedStrConv *>(def.conv()))
            return QString();
    }
    return readOnly;
}

OscMessage machineLine(const Machine *machine, bool inSession)
{
    const QMetaEnum statuses = QMetaEnum::fromType<Machine::ConnectionStatus>();
    // Null for a status without a key in the enum; the line then carries an empty text, so its
    // five arguments keep their places.
    const char *status = statuses.valueToKey(machine->connectionStatus());
    return OscMessage { QStringLiteral("/vossa/machine"),
        { OscArgument::integer(machine->handle()), OscArgument::text(machine->name()),
            OscArgument::text(machine->modelName()), OscArgument::text(QLatin1String(status ? status : "")),
            OscArgument::boolean(inSession) } };
}

QString machineAddress(int handle, const QString &path)
{
    // The handle goes in first: its digits cannot hold a place marker, so the second arg() finds
    // the %2 meant for the path. Handle 257 and "in/1/gain" give "/vossa/machine/257/in/1/gain".
    return QStringLiteral("/vossa/machine/%1/%2").arg(handle).arg(path);
}

const QStringList &groupPaths()
{
    // Built on the first call and kept until the process ends, so callers may hold the reference.
    static const QStringList paths = [] {
        QStringList list = { QStringLiteral("name"), QStringLiteral("mute"), QStringLiteral("gain"),
            QStringLiteral("delay"), QStringLiteral("polarity") };
        for (const char *shelf : { "low_shelf/1/", "low_shelf/2/" }) {
            for (const char *field : { "freq", "slope", "gain" })
                list.append(QLatin1String(shelf) + QLatin1String(field));
        }
        for (const char *field : { "freq", "gain", "enable" })
            list.append(QStringLiteral("fir_high_shelf/") + QLatin1String(field));
        for (int cell = 1; cell <= Group::EqCellCount; ++cell) {
            for (const char *field : { "freq", "width", "gain" })
                list.append(QStringLiteral("eq/%1/").arg(cell) + QLatin1String(field));
        }
        return list;
    }();
    return paths;
}

QObject *groupValue(Group *group, const QString &path)
{
    if (path == QLatin1String("name"))
        return group->name();
    if (path == QLatin1String("mute"))
        return group->mute();
    if (path == QLatin1String("gain"))
        return group->gain();
    if (path == QLatin1String("delay"))
        return group->delay();
    if (path == QLatin1String("polarity"))
        return group->polarity();
    // The plain names are done; what remains has two parts ("fir_high_shelf/freq") or three
    // ("eq/3/width").
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() == 2 && parts.first() == QLatin1String("fir_high_shelf")) {
        FirHighShelf *shelf = group->highShelf();
        if (!shelf)
            return nullptr;
        if (parts.at(1) == QLatin1String("freq"))
            return shelf->freq();
        if (parts.at(1) == QLatin1String("gain"))
            return shelf->gain();
        if (parts.at(1) == QLatin1String("enable"))
            return shelf->enabled();
        return nullptr;
    }
    if (parts.size() != 3)
        return nullptr;
    bool ok = false;
    const int number = parts.at(1).toInt(&ok);
    // toInt() also takes a sign, so "eq/+3/freq" would become a second name for cell 3 without the
    // digit test. An empty part has already failed the conversion, which keeps at(0) within the
    // text.
    if (!ok || !parts.at(1).at(0).isDigit())
        return nullptr;
    const QString &field = parts.at(2);
    if (parts.first() == QLatin1String("low_shelf")) {
        HighLowShelf *shelf = number == 1 ? group->lowShelf1() : number == 2 ? group->lowShelf2() : nullptr;
        if (!shelf)
            return nullptr;
        if (field == QLatin1String("freq"))
            return shelf->freq();
        if (field == QLatin1String("slope"))
            return shelf->slope();
        if (field == QLatin1String("gain"))
            return shelf->gain();
        return nullptr;
    }
    if (parts.first() == QLatin1String("eq")) {
        // Paths count cells from 1 and the list from 0: "eq/3" is index 2. Number 0 or one past
        // the end gives null here, not a failed access.
        Parametric *cell = group->eqCells().value(number - 1);
        if (!cell)
            return nullptr;
        if (field == QLatin1String("freq"))
            return cell->freq();
        if (field == QLatin1String("width"))
            return cell->width();
        if (field == QLatin1String("gain"))
            return cell->gain();
    }
    return nullptr;
}

QVariant readGroupValue(const QObject *value)
{
    if (const auto *b = qobject_cast<const BoolParamInterface *>(value))
        return b->value();
    if (const auto *d = qobject_cast<const DoubleParamInterface *>(value))
        return d->value();
    if (const auto *s = qobject_cast<const StringParamInterface *>(value))
        return s->value();
    // An invalid variant, for null or any other class; toArgument() answers false to it.
    return QVariant();
}

} // namespace OscValues
