#pragma once

#include <QVariant>

#include "slotvalue.h"

// Conversion between a slot's raw device value and its engineering value.
// Instances are immutable and shared by every slot definition that uses them.
class SlotConv
{
public:
    virtual ~SlotConv() = default;
    virtual QVariant decode(const SlotValue &value) const = 0;
    virtual SlotValue encode(const QVariant &value) const = 0;

    // Clamp to -32768 .. 32767, round halves upward; NaN becomes 32767.
    static qint16 roundToWord(double x);
};
