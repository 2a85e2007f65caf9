#pragma once

#include "slotconv.h"
#include "presetdata.h"

// Device form of a preset memory; a malformed blob decodes as the empty record.
class PresetDataConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;

    static QByteArray toBytes(const PresetData &record);
    static PresetData fromBytes(const QByteArray &bytes);
};
