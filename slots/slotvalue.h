#pragma once

#include <QByteArray>
#include <QDebug>
#include <QMetaType>
#include <QString>

// The raw value of one device slot: a signed word for scalar slots, or a byte
// string for blob slots (whose word then holds the blob's length).
struct SlotValue
{
    SlotValue() = default;
    explicit SlotValue(qint16 w) : word(w) {}
    // The word is the length cut to 16 bits, as the device protocol carries it.
    explicit SlotValue(const QByteArray &b) : word(static_cast<qint16>(b.size())), blob(b) {}

    bool isBlob() const { return !blob.isNull(); }
    QString toString() const;

    qint16 word = 0;
    QByteArray blob;
};

bool operator==(const SlotValue &a, const SlotValue &b);
inline bool operator!=(const SlotValue &a, const SlotValue &b) { return !(a == b); }
QDebug operator<<(QDebug dbg, const SlotValue &v);

Q_DECLARE_METATYPE(SlotValue)
