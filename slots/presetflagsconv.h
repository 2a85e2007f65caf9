#pragma once

#include "slotconv.h"

// Preset flags: the device keeps bit 0 as is and stores bits 1 and 2 inverted.
class PresetFlagsConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;
};
