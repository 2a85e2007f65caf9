#pragma once

#include "slotconv.h"
#include "machinemetadata.h"

// 9-byte device form of MachineMetadata; a short blob reads its missing bytes as zero.
class MachineMetadataConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;

    static QByteArray toBytes(const MachineMetadata &record);
    static MachineMetadata fromBytes(const QByteArray &bytes);
};
