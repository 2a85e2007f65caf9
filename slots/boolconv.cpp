/*
 * Encoding writes exactly 1 or 0, so 5 read back becomes 1.
 */
#include "boolconv.h"

QVariant BoolConv::decode(const SlotValue &value) const
{
    return value.word != 0;
}

SlotValue BoolConv::encode(const QVariant &value) const
{
    return SlotValue(qint16(value.toBool() ? 1 : 0));
}
