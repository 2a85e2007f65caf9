/*
 * Converts the position to JSON, text and debug output, and compares two positions.
 */
#include "machinemetadata.h"

#include <QJsonArray>

QJsonObject MachineMetadata::toJson() const
{
    return QJsonObject{{QStringLiteral("position"), QJsonArray{x, y}}};
}

MachineMetadata MachineMetadata::fromJson(const QJsonObject &json)
{
    // A missing key or wrong type gives an empty array, and an absent element reads as 0: [5]
    // gives x 5 and y 0.
    const QJsonArray p = json.value(QStringLiteral("position")).toArray();
    MachineMetadata r;
    r.x = p.at(0).toInt();
    r.y = p.at(1).toInt();
    return r;
}

QString MachineMetadata::toString() const
{
    return QStringLiteral("{ x: %1, y: %2 }").arg(x).arg(y);
}

bool operator==(const MachineMetadata &a, const MachineMetadata &b)
{
    return a.x == b.x && a.y == b.y;
}

QDebug operator<<(QDebug dbg, const MachineMetadata &v)
{
    QDebugStateSaver saver(dbg);
    dbg.noquote().nospace() << v.toString();
    return dbg;
}
