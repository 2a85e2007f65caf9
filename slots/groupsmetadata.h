#pragma once

#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QPair>

// Which groups the machine and its modules take part in, and where each of
// the twelve groups stands in the workspace ("overlays" slot).
class GroupsMetadata
{
public:
    static constexpr int GroupCount = 12;
    static constexpr int ModuleCount = 8;

    GroupsMetadata();
    virtual ~GroupsMetadata() = default;
    GroupsMetadata(const GroupsMetadata &) = default;
    GroupsMetadata &operator=(const GroupsMetadata &) = default;

    QJsonObject toJson() const;
    // Missing keys, short arrays and wrong JSON types leave the defaults.
    static GroupsMetadata fromJson(const QJsonObject &json);
    QString toString() const;

    QList<QPair<int, int>> positions;
    QList<bool> isInDeviceGroup;
    QList<QList<bool>> isInModulesGroup;
};

bool operator==(const GroupsMetadata &a, const GroupsMetadata &b);
inline bool operator!=(const GroupsMetadata &a, const GroupsMetadata &b) { return !(a == b); }
QDebug operator<<(QDebug dbg, const GroupsMetadata &v);

Q_DECLARE_METATYPE(GroupsMetadata)
