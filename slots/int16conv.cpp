#include "int16conv.h"

QVariant Int16Conv::decode(const SlotValue &value) const
{
    return int(value.word);
}

SlotValue Int16Conv::encode(const QVariant &value) const
{
    // Through double so that values beyond the int range clamp instead of wrapping.
    return SlotValue(roundToWord(value.toDouble()));
}
