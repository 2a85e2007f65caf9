#pragma once

#include <QSharedPointer>
#include <QString>

#include "slotconv.h"
#include "slottype.h"

// One slot definition. Copies share one record; a default-constructed
// definition is the null definition that lookups return on a miss.
class SlotDef
{
public:
    enum ModelBits { Processor = 1, Amplifier = 2, AllModels = 3 };

    SlotDef() = default;
    SlotDef(quint16 objectId, quint16 fieldId, SlotType type, int modelMask, const QString &path,
            QSharedPointer<const SlotConv> conv);

    bool isValid() const { return !d.isNull(); }
    quint16 objectId() const { return d ? d->objectId : 0; }
    quint16 fieldId() const { return d ? d->fieldId : 0; }
    SlotType type() const { return d ? d->type : SlotType(0); }
    int modelMask() const { return d ? d->modelMask : 0; }
    QString path() const { return d ? d->path : QString(); }
    // Null for the null definition.
    const SlotConv *conv() const { return d ? d->conv.data() : nullptr; }
    QSharedPointer<const SlotConv> sharedConv() const { return d ? d->conv : QSharedPointer<const SlotConv>(); }

    // The slot's address packed as (objectId << 16) | fieldId.
    quint32 address() const { return d ? packAddress(d->objectId, d->fieldId) : 0; }
    static quint32 packAddress(quint16 objectId, quint16 fieldId)
    {
        return (quint32(objectId) << 16) | fieldId;
    }

    // Convenience: decode/encode with the slot's conversion; the null
    // definition gives an invalid QVariant and an empty SlotValue.
    QVariant decode(const SlotValue &value) const;
    SlotValue encode(const QVariant &value) const;
    // The value as the device keeps it (encoded and decoded again), so that
    // it compares with what the device reports; the value itself for the
    // null definition.
    QVariant deviceForm(const QVariant &value) const { return d ? decode(encode(value)) : value; }

    // The same definition moved by the given offsets (modulo 2^16) under a prefixed path.
    SlotDef relocated(const QString &prefix, quint16 objectOffset, quint16 fieldOffset) const;

private:
    struct Data
    {
        quint16 objectId;
        quint16 fieldId;
        SlotType type;
        int modelMask;
        QString path;
        QSharedPointer<const SlotConv> conv;
    };
    QSharedPointer<const Data> d;
};
