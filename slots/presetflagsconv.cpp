/*
 * Both directions use one bit mapping, since applying it twice restores bits 0 to 2.
 */
#include "presetflagsconv.h"

namespace {
int swapFlags(int w)
{
    return (w & 1) | (~w & 6);
}
} // namespace

QVariant PresetFlagsConv::decode(const SlotValue &value) const
{
    return swapFlags(value.word);
}

SlotValue PresetFlagsConv::encode(const QVariant &value) const
{
    return SlotValue(qint16(swapFlags(value.toInt())));
}
