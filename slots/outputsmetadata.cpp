/*
 * Keeps two parallel lists, indexed by output, and gives them JSON, text, equality and ordering.
 * The constructor sizes both lists to eight, and fromJson overwrites those defaults in place
 * through fillFrom. Small local helpers treat both lists alike, so the two JSON arrays follow the
 * same rules.
 */
#include "outputsmetadata.h"

#include <QJsonArray>

#include <algorithm>

OutputsMetadata::OutputsMetadata()
{
    for (int i = 0; i < OutputCount; ++i) {
        // A default record has preset 1 and no link on each output.
        presetIds.append(1);
        syncIds.append(0);
    }
}

namespace {
QJsonArray toArray(const QList<int> &list)
{
    QJsonArray a;
    for (int v : list)
        a.append(v);
    return a;
}

void fillFrom(QList<int> &list, const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    // Extra elements are ignored and missing ones keep the default, but an element that is present
    // and not a number becomes 0, even in the preset list.
    for (int i = 0; i < qMin(list.size(), a.size()); ++i)
        list[i] = a.at(i).toInt();
}

QString listText(const QList<int> &list)
{
    QString s;
    for (int v : list)
        s += QString::number(v) + QLatin1Char(',');
    return s;
}
} // namespace

QJsonObject OutputsMetadata::toJson() const
{
    return QJsonObject{{QStringLiteral("preset_ids"), toArray(presetIds)},
                       {QStringLiteral("sync_ids"), toArray(syncIds)}};
}

OutputsMetadata OutputsMetadata::fromJson(const QJsonObject &json)
{
    OutputsMetadata r;
    fillFrom(r.presetIds, json.value(QStringLiteral("preset_ids")));
    fillFrom(r.syncIds, json.value(QStringLiteral("sync_ids")));
    return r;
}

QString OutputsMetadata::toString() const
{
    return QStringLiteral("{ presetsIds: [") + listText(presetIds) + QStringLiteral("], syncIds: [")
        + listText(syncIds) + QStringLiteral("] }");
}

bool operator==(const OutputsMetadata &a, const OutputsMetadata &b)
{
    return a.presetIds == b.presetIds && a.syncIds == b.syncIds;
}

bool operator<(const OutputsMetadata &a, const OutputsMetadata &b)
{
    // Preset lists starting 1,2 sort before 1,3 whatever the sync ids; those count only between
    // equal preset lists.
    if (a.presetIds != b.presetIds)
        return std::lexicographical_compare(a.presetIds.cbegin(), a.presetIds.cend(), b.presetIds.cbegin(),
                                            b.presetIds.cend());
    return std::lexicographical_compare(a.syncIds.cbegin(), a.syncIds.cend(), b.syncIds.cbegin(),
                                        b.syncIds.cend());
}

QDebug operator<<(QDebug dbg, const OutputsMetadata &v)
{
    QDebugStateSaver saver(dbg);
    dbg.noquote().nospace() << v.toString();
    return dbg;
}
