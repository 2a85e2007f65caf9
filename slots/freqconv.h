#pragma once

#include "slotconv.h"

// Hertz; word 0 is 1 kHz and every 4000 is a decade.
class FreqConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;
};
