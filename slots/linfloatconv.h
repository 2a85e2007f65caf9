#pragma once

#include "slotconv.h"

// Linear quantity in steps of 0.005.
class LinFloatConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;
};
