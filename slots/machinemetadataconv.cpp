/*
 * Stores the position in the first four bytes of a nine-byte blob, each coordinate as 16 bits with
 * the high byte first; the other five bytes are written as zero and not read.
 */
#include "machinemetadataconv.h"

#include "bytereader.h"

namespace {
constexpr int kSize = 9;
} // namespace

QByteArray MachineMetadataConv::toBytes(const MachineMetadata &record)
{
    QByteArray bytes(kSize, '\0');
    bytes[0] = char(record.x >> 8);
    bytes[1] = char(record.x);
    bytes[2] = char(record.y >> 8);
    bytes[3] = char(record.y);
    return bytes;
}

MachineMetadata MachineMetadataConv::fromBytes(const QByteArray &bytes)
{
    const ByteReader in(bytes);
    MachineMetadata r;
    // Read back unsigned, so the range is 0 to 65535.
    r.x = in.u16(0);
    r.y = in.u16(2);
    return r;
}

QVariant MachineMetadataConv::decode(const SlotValue &value) const
{
    return QVariant::fromValue(fromBytes(value.blob));
}

SlotValue MachineMetadataConv::encode(const QVariant &value) const
{
    return SlotValue(toBytes(value.value<MachineMetadata>()));
}
