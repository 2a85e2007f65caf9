#pragma once

#include "slotconv.h"
#include "outputsmetadata.h"

// 12-byte device form of OutputsMetadata; a short blob reads its missing bytes as zero.
class OutputsMetadataConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;

    static QByteArray toBytes(const OutputsMetadata &record);
    static OutputsMetadata fromBytes(const QByteArray &bytes);
};
