#pragma once

#include <QByteArray>
#include <QDebug>

#include <vector>

#include "comconstants.h"
#include "commessage.h"
#include "devicemessage.h"
#include "slotmap.h"

// The application's side of the device byte formats: requests out, value
// reports in, and the frame around both. Decoding works in place on the
// received payload so that a stream of meter reports costs no allocation
// beyond what a blob value needs.
class ComCodec
{
public:
    // The device message of a type 0-3 request, appended to `out`. Nothing is
    // appended (false) for another type or a slot path the map does not know.
    // For a write, `encoded` receives the raw value that was sent.
    static bool appendRequest(QByteArray *out, const ComMessage &msg, const SlotMap &map,
                              const SlotDef **slot = nullptr, SlotValue *encoded = nullptr);

    // A whole frame: prefix, two zero bytes, the peer's and the local IPv4
    // address, the payload length (least significant byte first), the payload.
    static void appendFrame(QByteArray *out, const char *prefix, quint32 peer, quint32 local, const char *payload,
                            int length);
    static QByteArray frame(const char *prefix, quint32 peer, quint32 local, const QByteArray &payload);
    static QByteArray heartbeatFrame(quint32 peer, quint32 local);
    // The frame of a type 0-4 request into `out` (replacing its content);
    // false when the request produces nothing.
    static bool requestFrame(QByteArray *out, const ComMessage &msg, const SlotMap &map, quint32 peer,
                             quint32 local, const SlotDef **slot = nullptr, SlotValue *encoded = nullptr);

    // The subscription record of a slot (12 bytes) and the cancel record (8 bytes).
    static QByteArray subscriptionRecord(const SlotDef &slot);
    static QByteArray cancelRecord();

    struct DecodeResult
    {
        bool wrongDestination = false;
        int valueMessages = 0; // command-1 messages seen, known slot or not
        int reports = 0;       // value reports handed on
    };

    // Where the records of a connection's last messages found their slots.
    // A device reports the same slots in the same order tick after tick, so
    // each record is compared with the one at its place in the last batch
    // before the map is asked.
    class SlotCache
    {
    public:
        const SlotDef &find(const SlotMap &map, int position, quint16 objectId, quint16 fieldId, int *pathIndex);

    private:
        struct Entry
        {
            const SlotMap *map = nullptr;
            quint32 address = 0;
            const SlotDef *slot = nullptr;
            int pathIndex = -1;
        };
        std::vector<Entry> m_entries;
    };

    // Decodes one device message addressed to the application and calls
    // `report(ComMessage &&)` for every accepted value report, batch
    // records in order. Wrong destinations are logged and dropped whole.
    template<typename Report>
    static DecodeResult decode(const char *payload, int size, const SlotMap &map, Report &&report,
                               SlotCache *cache = nullptr);
    // The same, as it came: `report(quint16 sourceHandle, int slotIndex,
    // const SlotDef &slot, quint16 word, const char *blob)` for every
    // accepted value report, `blob` the value's bytes (as many as the word
    // says, valid during the call) or null for a word value. Nothing is
    // converted and nothing allocated.
    template<typename Report>
    static DecodeResult decodeRaw(const char *payload, int size, const SlotMap &map, Report &&report,
                                  SlotCache *cache = nullptr);

private:
    template<typename Report>
    static void decodeValue(quint16 sourceHandle, quint16 sourceObject, quint8 typeCode, quint8 command,
                            quint16 fieldId, quint16 word, const WireReader &r, int dataPos, const SlotMap &map,
                            DecodeResult *result, Report &report, SlotCache *cache, int position);
};

inline const SlotDef &ComCodec::SlotCache::find(const SlotMap &map, int position, quint16 objectId,
                                                quint16 fieldId, int *pathIndex)
{
    const quint32 address = SlotDef::packAddress(objectId, fieldId);
    if (position < int(m_entries.size())) {
        const Entry &entry = m_entries[size_t(position)];
        if (entry.map == &map && entry.address == address) {
            *pathIndex = entry.pathIndex;
            return *entry.slot;
        }
    } else {
        m_entries.resize(size_t(position) + 1);
    }
    Entry &entry = m_entries[size_t(position)];
    entry.map = &map;
    entry.address = address;
    entry.slot = &map.slotById(objectId, fieldId, &entry.pathIndex);
    *pathIndex = entry.pathIndex;
    return *entry.slot;
}

template<typename Report>
ComCodec::DecodeResult ComCodec::decode(const char *payload, int size, const SlotMap &map, Report &&report,
                                        SlotCache *cache)
{
    return decodeRaw(
        payload, size, map,
        [&report](quint16 source, int slotIndex, const SlotDef &slot, quint16 word, const char *blob) {
            const SlotValue raw = blob ? SlotValue(QByteArray(blob, word)) : SlotValue(qint16(word));
            ComMessage msg(source, ComMessage::Write, slot.path(), slot.decode(raw));
            msg.slotIndex = slotIndex;
            report(std::move(msg));
        },
        cache);
}

template<typename Report>
ComCodec::DecodeResult ComCodec::decodeRaw(const char *payload, int size, const SlotMap &map, Report &&report,
                                           SlotCache *cache)
{
    DecodeResult result;
    const WireReader r(payload, size);
    const quint16 sourceHandle = r.u16(0);
    const quint16 destinationHandle = r.u16(4);
    if (destinationHandle != ComConstants::applicationHandle) {
        qInfo().nospace() << "WARN: wrong dest handle " << destinationHandle;
        result.wrongDestination = true;
        return result;
    }
    const quint8 typeCode = r.u8(8);
    const quint8 command = r.u8(9);
    const quint16 word = r.u16(12);
    const int header = ComConstants::deviceMessageHeaderLength;
    if (command != ComConstants::commandBatch) {
        decodeValue(sourceHandle, r.u16(2), typeCode, command, r.u16(10), word, r, header, map, &result, report,
                    cache, 0);
        return result;
    }
    // The batch block is the message's data: as many bytes as the word says,
    // of those present.
    const int blockEnd = typeCode == ComConstants::blobTypeCode ? qMin(size, header + int(word)) : header;
    const WireReader block(payload, blockEnd);
    const int count = block.u8(header);
    int pos = header + 1;
    for (int i = 0; i < count && pos < blockEnd; ++i) {
        quint16 objectId, fieldId, recordWord;
        quint8 recordType, recordCommand;
        if (pos + ComConstants::batchRecordHeaderLength <= blockEnd) {
            // A whole record header: read as it stands, no check per byte.
            const auto *h = reinterpret_cast<const uchar *>(payload + pos);
            objectId = quint16(h[0] << 8 | h[1]);
            recordType = h[4];
            recordCommand = h[5];
            fieldId = quint16(h[6] << 8 | h[7]);
            recordWord = quint16(h[8] << 8 | h[9]);
        } else {
            objectId = block.u16(pos);
            recordType = block.u8(pos + 4);
            recordCommand = block.u8(pos + 5);
            fieldId = block.u16(pos + 6);
            recordWord = block.u16(pos + 8);
        }
        decodeValue(sourceHandle, objectId, recordType, recordCommand, fieldId, recordWord, block,
                    pos + ComConstants::batchRecordHeaderLength, map, &result, report, cache, i);
        pos += ComConstants::batchRecordHeaderLength;
        if (recordType == ComConstants::blobTypeCode)
            pos += recordWord;
    }
    return result;
}

template<typename Report>
void ComCodec::decodeValue(quint16 sourceHandle, quint16 sourceObject, quint8 typeCode, quint8 command,
                           quint16 fieldId, quint16 word, const WireReader &r, int dataPos, const SlotMap &map,
                           DecodeResult *result, Report &report, SlotCache *cache, int position)
{
    if (command != ComConstants::commandSet)
        return;
    ++result->valueMessages;
    int slotIndex = -1;
    const SlotDef &slot = cache ? cache->find(map, position, sourceObject, fieldId, &slotIndex)
                                : map.slotById(sourceObject, fieldId, &slotIndex);
    if (!slot.isValid() || int(typeCode) != int(slot.type()))
        return;
    ++result->reports;
    if (typeCode != ComConstants::blobTypeCode) {
        report(sourceHandle, slotIndex, slot, word, static_cast<const char *>(nullptr));
        return;
    }
    // As many of the word's bytes as the message holds.
    const int length = r.available(dataPos, word);
    report(sourceHandle, slotIndex, slot, quint16(length), r.at(dataPos));
}
