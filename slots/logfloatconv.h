#pragma once

#include "slotconv.h"

// Logarithmic quantity; word 0 is 1.0 and every 4000 is a decade.
class LogFloatConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;
};
