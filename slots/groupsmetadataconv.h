#pragma once

#include "slotconv.h"
#include "groupsmetadata.h"

// 64-byte device form of GroupsMetadata; a short blob reads its missing bytes as zero.
class GroupsMetadataConv : public SlotConv
{
public:
    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;

    static QByteArray toBytes(const GroupsMetadata &record);
    static GroupsMetadata fromBytes(const QByteArray &bytes);
};
