/*
 * Exposes a slot's word unchanged as an int and rounds numbers back.
 */
#pragma once

#include "slotconv.h"

// Signed 16-bit integer.
class Int16Conv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;
};
