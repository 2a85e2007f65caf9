/*
 * Holds group positions and membership flags and gives them JSON, debug text and equality. The
 * constructor gives each list its full size; fromJson starts from such a default object and
 * overwrites only the entries it finds, so its indexing depends on those sizes. The lists are
 * public and can be resized by callers, so the output methods walk the actual lengths.
 */
#include "groupsmetadata.h"

#include <QJsonArray>

GroupsMetadata::GroupsMetadata()
{
    // Twelve positions, twelve device flags and a 12 by 8 table of module flags, indexed first by
    // group and then by module.
    for (int g = 0; g < GroupCount; ++g) {
        positions.append(qMakePair(0, 0));
        isInDeviceGroup.append(false);
        QList<bool> modules;
        for (int m = 0; m < ModuleCount; ++m)
            modules.append(false);
        isInModulesGroup.append(modules);
    }
}

QJsonObject GroupsMetadata::toJson() const
{
    QJsonArray pos, device, modules;
    for (const auto &p : positions)
        pos.append(QJsonArray{p.first, p.second});
    for (bool b : isInDeviceGroup)
        device.append(b);
    for (const auto &group : isInModulesGroup) {
        QJsonArray flags;
        for (bool b : group)
            flags.append(b);
        modules.append(flags);
    }
    return QJsonObject{{QStringLiteral("positions"), pos},
                       {QStringLiteral("is_in_device_group"), device},
                       {QStringLiteral("is_in_modules_group"), modules}};
}

GroupsMetadata GroupsMetadata::fromJson(const QJsonObject &json)
{
    GroupsMetadata r;
    const QJsonArray pos = json.value(QStringLiteral("positions")).toArray();
    // The smaller size bounds the loop: 5 stored positions leave groups 5 to 11 at (0,0), and a
    // 13th entry is ignored.
    for (int g = 0; g < qMin(r.positions.size(), pos.size()); ++g) {
        const QJsonArray p = pos.at(g).toArray();
        // An entry that does not have exactly two elements keeps the default; a non-numeric
        // element in a proper pair reads as 0.
        if (p.size() == 2)
            r.positions[g] = qMakePair(p.at(0).toInt(), p.at(1).toInt());
    }
    const QJsonArray device = json.value(QStringLiteral("is_in_device_group")).toArray();
    for (int g = 0; g < qMin(r.isInDeviceGroup.size(), device.size()); ++g)
        r.isInDeviceGroup[g] = device.at(g).toBool();
    const QJsonArray modules = json.value(QStringLiteral("is_in_modules_group")).toArray();
    for (int g = 0; g < qMin(r.isInModulesGroup.size(), modules.size()); ++g) {
        const QJsonArray flags = modules.at(g).toArray();
        // An element that is not a boolean reads as false.
        for (int m = 0; m < qMin(int(ModuleCount), flags.size()); ++m)
            r.isInModulesGroup[g][m] = flags.at(m).toBool();
    }
    return r;
}

QString GroupsMetadata::toString() const
{
    QString s = QStringLiteral("{ device: [");
    for (bool b : isInDeviceGroup)
        s += QString::number(int(b));
    s += QStringLiteral("], module: [");
    for (const auto &group : isInModulesGroup) {
        for (bool b : group)
            s += QString::number(int(b));
        s += QLatin1Char(',');
    }
    s += QStringLiteral("], positions: [");
    for (const auto &p : positions)
        s += QStringLiteral("(%1,%2) ").arg(p.first).arg(p.second);
    s += QStringLiteral("] }");
    return s;
}

bool operator==(const GroupsMetadata &a, const GroupsMetadata &b)
{
    return a.positions == b.positions && a.isInDeviceGroup == b.isInDeviceGroup
        && a.isInModulesGroup == b.isInModulesGroup;
}

QDebug operator<<(QDebug dbg, const GroupsMetadata &v)
{
    // Restores the caller's quoting and spacing settings once the text is out.
    QDebugStateSaver saver(dbg);
    dbg.noquote().nospace() << v.toString();
    return dbg;
}
