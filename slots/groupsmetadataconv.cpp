/*
 * Packs group positions and module flags into a fixed 64-byte blob and unpacks them. Twelve groups
 * take four bytes each, filling bytes 0 to 47; one byte of module bits per group follows at 48 to
 * 59, and the last four stay zero. Coordinates are written as 16 bits, high byte first, and read
 * back unsigned, so 0 to 65535 survive the trip.
 */
#include "groupsmetadataconv.h"

#include "bytereader.h"

namespace {
constexpr int kSize = 64;
constexpr int kModuleBitsOffset = 48;
} // namespace

QByteArray GroupsMetadataConv::toBytes(const GroupsMetadata &record)
{
    QByteArray bytes(kSize, '\0');
    for (int g = 0; g < GroupsMetadata::GroupCount; ++g) {
        // The lists are public and may be short; missing groups are written as zeros.
        const auto p = g < record.positions.size() ? record.positions.at(g) : qMakePair(0, 0);
        bytes[4 * g] = char(p.first >> 8);
        bytes[4 * g + 1] = char(p.first);
        bytes[4 * g + 2] = char(p.second >> 8);
        bytes[4 * g + 3] = char(p.second);
        quint8 bits = 0;
        if (g < record.isInModulesGroup.size()) {
            const QList<bool> &modules = record.isInModulesGroup.at(g);
            // Module m is bit m: modules 0 and 3 give 0x09.
            for (int m = 0; m < qMin(int(GroupsMetadata::ModuleCount), modules.size()); ++m)
                if (modules.at(m))
                    bits |= quint8(1u << m);
        }
        bytes[kModuleBitsOffset + g] = char(bits);
    }
    return bytes;
}

GroupsMetadata GroupsMetadataConv::fromBytes(const QByteArray &bytes)
{
    const ByteReader in(bytes);
    GroupsMetadata r;
    for (int g = 0; g < GroupsMetadata::GroupCount; ++g) {
        r.positions[g] = qMakePair(int(in.u16(4 * g)), int(in.u16(4 * g + 2)));
        const quint8 bits = in.u8(kModuleBitsOffset + g);
        for (int m = 0; m < GroupsMetadata::ModuleCount; ++m)
            r.isInModulesGroup[g][m] = (bits >> m) & 1;
    }
    return r;
}

QVariant GroupsMetadataConv::decode(const SlotValue &value) const
{
    return QVariant::fromValue(fromBytes(value.blob));
}

SlotValue GroupsMetadataConv::encode(const QVariant &value) const
{
    return SlotValue(toBytes(value.value<GroupsMetadata>()));
}
