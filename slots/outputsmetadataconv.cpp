/*
 * Packs eight preset ids, one byte each, and eight sync ids, two to a byte, into a 12-byte blob.
 * Bytes 0 to 7 hold the presets and bytes 8 to 11 the sync ids. Preset ids outside 0 to 255 and
 * sync ids outside 0 to 15 lose their upper bits.
 */
#include "outputsmetadataconv.h"

#include "bytereader.h"

namespace {
constexpr int kSize = 12;
constexpr int kSyncOffset = 8;
} // namespace

QByteArray OutputsMetadataConv::toBytes(const OutputsMetadata &record)
{
    QByteArray bytes(kSize, '\0');
    // Reads 0 past the end, since the public lists may be short.
    auto at = [](const QList<int> &list, int i) { return i < list.size() ? list.at(i) : 0; };
    for (int i = 0; i < OutputsMetadata::OutputCount; ++i)
        bytes[i] = char(at(record.presetIds, i) & 0xFF);
    // The even output takes the high half: sync ids 3 and 5 make 0x35.
    for (int k = 0; k < OutputsMetadata::OutputCount / 2; ++k)
        bytes[kSyncOffset + k] =
            char(((at(record.syncIds, 2 * k) & 0x0F) << 4) | (at(record.syncIds, 2 * k + 1) & 0x0F));
    return bytes;
}

OutputsMetadata OutputsMetadataConv::fromBytes(const QByteArray &bytes)
{
    const ByteReader in(bytes);
    OutputsMetadata r;
    for (int i = 0; i < OutputsMetadata::OutputCount; ++i)
        r.presetIds[i] = in.u8(i);
    for (int k = 0; k < OutputsMetadata::OutputCount / 2; ++k) {
        const quint8 b = in.u8(kSyncOffset + k);
        r.syncIds[2 * k] = b >> 4;
        r.syncIds[2 * k + 1] = b & 0x0F;
    }
    return r;
}

QVariant OutputsMetadataConv::decode(const SlotValue &value) const
{
    return QVariant::fromValue(fromBytes(value.blob));
}

SlotValue OutputsMetadataConv::encode(const QVariant &value) const
{
    return SlotValue(toBytes(value.value<OutputsMetadata>()));
}
