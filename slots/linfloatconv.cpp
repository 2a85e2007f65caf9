/*
 * Scales by 200 words per unit, so 1.5 is word 300 and -0.5 is word -100.
 */
#include "linfloatconv.h"

QVariant LinFloatConv::decode(const SlotValue &value) const
{
    return value.word / 200.0;
}

SlotValue LinFloatConv::encode(const QVariant &value) const
{
    return SlotValue(roundToWord(200.0 * value.toDouble()));
}
