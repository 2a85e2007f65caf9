/*
 * Bytes pass through unchanged both ways; a QString is encoded as UTF-8.
 */
#pragma once

#include "slotconv.h"

// Raw byte string.
class BlobConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;
};
