/*
 * Plain value type of two coordinates with JSON, text and equality support. The metatype
 * declaration lets a QVariant carry it, which the slot conversion relies on.
 */
#pragma once

#include <QDebug>
#include <QJsonObject>
#include <QMetaType>

// The machine's position in the workspace ("metadata" slot).
struct MachineMetadata
{
    QJsonObject toJson() const;
    static MachineMetadata fromJson(const QJsonObject &json);
    QString toString() const;

    int x = 0;
    int y = 0;
};

bool operator==(const MachineMetadata &a, const MachineMetadata &b);
inline bool operator!=(const MachineMetadata &a, const MachineMetadata &b) { return !(a == b); }
QDebug operator<<(QDebug dbg, const MachineMetadata &v);

Q_DECLARE_METATYPE(MachineMetadata)
