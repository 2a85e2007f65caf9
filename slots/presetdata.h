#pragma once

#include <QDebug>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// A device preset memory: per channel number (from 1), the channel's values
// keyed by relative slot path ("gain", "eq/3/freq").
struct PresetData
{
    using Channels = QMap<int, QVariantMap>;

    // The shared record with every default; decoding returns it on failure.
    static const PresetData &empty();
    QString toString() const;

    qint16 firmwareVersion = 0;
    qint16 modelNumber = 0;
    QString oemName;
    Channels inputs;
    Channels outputs;
};

bool operator==(const PresetData &a, const PresetData &b);
inline bool operator!=(const PresetData &a, const PresetData &b) { return !(a == b); }
QDebug operator<<(QDebug dbg, const PresetData &v);

Q_DECLARE_METATYPE(PresetData)
