/*
 * Keeps each slot definition in a shared read-only record and forwards conversions to its codec;
 * relocating builds a new record.
 */
#include "slotdef.h"

#include "internedstring.h"

SlotDef::SlotDef(quint16 objectId, quint16 fieldId, SlotType type, int modelMask, const QString &path,
                 QSharedPointer<const SlotConv> conv)
    : d(new Data{objectId, fieldId, type, modelMask, path, std::move(conv)})
{
}

QVariant SlotDef::decode(const SlotValue &value) const
{
    // A valid definition can still hold a null conversion, hence both tests.
    return d && d->conv ? d->conv->decode(value) : QVariant();
}

SlotValue SlotDef::encode(const QVariant &value) const
{
    return d && d->conv ? d->conv->encode(value) : SlotValue();
}

SlotDef SlotDef::relocated(const QString &prefix, quint16 objectOffset, quint16 fieldOffset) const
{
    if (!d)
        return SlotDef();
    // The int sums are cut to 16 bits: 65535 + 2 gives 1. An empty prefix reuses the path as it
    // is.
    return SlotDef(quint16(d->objectId + objectOffset), quint16(d->fieldId + fieldOffset), d->type, d->modelMask,
                   prefix.isEmpty() ? d->path : internedString(prefix + d->path), d->conv);
}
