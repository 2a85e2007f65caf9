#pragma once

#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QMetaType>

// The loudspeaker preset id and link group of each output ("outputs_metadata" slot).
class OutputsMetadata
{
public:
    static constexpr int OutputCount = 8;

    OutputsMetadata();
    virtual ~OutputsMetadata() = default;
    OutputsMetadata(const OutputsMetadata &) = default;
    OutputsMetadata &operator=(const OutputsMetadata &) = default;

    QJsonObject toJson() const;
    static OutputsMetadata fromJson(const QJsonObject &json);
    QString toString() const;

    QList<int> presetIds;
    QList<int> syncIds; // 0: not linked
};

bool operator==(const OutputsMetadata &a, const OutputsMetadata &b);
inline bool operator!=(const OutputsMetadata &a, const OutputsMetadata &b) { return !(a == b); }
// Lexicographic on presetIds, then syncIds; lets QVariants holding it compare.
bool operator<(const OutputsMetadata &a, const OutputsMetadata &b);
QDebug operator<<(QDebug dbg, const OutputsMetadata &v);

Q_DECLARE_METATYPE(OutputsMetadata)
