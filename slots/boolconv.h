#pragma once

#include "slotconv.h"

// Boolean; any non-zero word is true.
class BoolConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;
};
