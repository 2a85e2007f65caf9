// What a session load or a retrieval from the network would overwrite on the
// devices connected now, so that the window can ask before a running rig
// changes. Nothing here changes the session or the devices.
#include "system.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

#include "jsonfile.h"
#include "machine.h"
#include "parameter.h"

namespace {

// Positions beyond this were never stored by the application (sessionfile.cpp).
constexpr int MaxStoredCoordinate = 7000;

bool isLive(const Machine *machine)
{
    const Machine::ConnectionStatus status = machine->connectionStatus();
    return status != Machine::Virtual && status != Machine::Disconnected;
}

QVariantMap overwrite(const Machine *machine, int differences)
{
    return { { QStringLiteral("handle"), machine->handle() }, { QStringLiteral("name"), machine->name() },
        { QStringLiteral("model"), machine->modelName() }, { QStringLiteral("differences"), differences } };
}

} // namespace

QVariantList System::sessionLoadOverwrites(const QString &filename) const
{
    QVariantList list;
    const JsonFile::ReadResult file = JsonFile::read(filename, QStringLiteral(".crd"));
    if (!file.ok() || !file.document.isObject())
        return list; // the load itself says why and changes nothing
    const QJsonArray machines = file.document.object().value(QStringLiteral("machines")).toArray();
    for (const QJsonValue &value : machines) {
        const QJsonObject entry = value.toObject();
        const Machine *machine = machineByHandle(entry.value(QStringLiteral("handle")).toInt(-1));
        if (!machine || !isLive(machine))
            continue;
        // What the load pushes once the device is back: every configuration
        // value the file holds that the device does not hold now.
        int differences = 0;
        const QString model = machine->modelName();
        const QStringList names = machine->parameterNames();
        for (const QString &name : names) {
            if (!Machine::isConfigurationParameter(name, model))
                continue;
            const QJsonValue member = entry.value(name);
            if (member.isUndefined() || member.isNull())
                continue;
            const Parameter *parameter = machine->parameter(name);
            if (parameter && member != parameter->toJson())
                ++differences;
        }
        if (differences > 0)
            list.append(overwrite(machine, differences));
    }
    return list;
}

QVariantList System::networkRetrieveOverwrites() const
{
    // The devices keep their settings; one that shares its place with another
    // (or has none stored) is moved, and its new place written to it.
    QVariantList list;
    QList<QPoint> positions;
    for (const Machine *orphan : m_orphans)
        positions.append(orphan->position());
    for (const Machine *orphan : m_orphans) {
        if (!isLive(orphan))
            continue;
        const QPoint position = orphan->position();
        QList<QPoint> others = positions;
        others.removeOne(position);
        if (others.contains(position) || position.x() > MaxStoredCoordinate
            || position.y() > MaxStoredCoordinate)
            list.append(overwrite(orphan, 1));
    }
    return list;
}
