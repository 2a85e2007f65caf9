#pragma once

#include <QByteArray>
#include <QDebug>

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

    // Decodes one device message addressed to the application and calls
    // `report(const ComMessage &)` for every accepted value report, batch
    // records in order. Wrong destinations are logged and dropped whole.
    template<typename Report>
    static DecodeResult decode(const char *payload, int size, const SlotMap &map, Report &&report);

private:
    template<typename Report>
    static void decodeValue(quint16 sourceHandle, quint16 sourceObject, quint8 typeCode, quint8 command,
                            quint16 fieldId, quint16 word, const WireReader &r, int dataPos, const SlotMap &map,
                            DecodeResult *result, Report &report);
};

template<typename Report>
ComCodec::DecodeResult ComCodec::decode(const char *payload, int size, const SlotMap &map, Report &&report)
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
        decodeValue(sourceHandle, r.u16(2), typeCode, command, r.u16(10), word, r, header, map, &result, report);
        return result;
    }
    // The batch block is the message's data: as many bytes as the word says,
    // of those present.
    const int blockEnd = typeCode == ComConstants::blobTypeCode ? qMin(size, header + int(word)) : header;
    const WireReader block(payload, blockEnd);
    const int count = block.u8(header);
    int pos = header + 1;
    for (int i = 0; i < count && pos < blockEnd; ++i) {
        const quint8 recordType = block.u8(pos + 4);
        const quint16 recordWord = block.u16(pos + 8);
        decodeValue(sourceHandle, block.u16(pos), recordType, block.u8(pos + 5), block.u16(pos + 6), recordWord,
                    block, pos + ComConstants::batchRecordHeaderLength, map, &result, report);
        pos += ComConstants::batchRecordHeaderLength;
        if (recordType == ComConstants::blobTypeCode)
            pos += recordWord;
    }
    return result;
}

template<typename Report>
void ComCodec::decodeValue(quint16 sourceHandle, quint16 sourceObject, quint8 typeCode, quint8 command,
                           quint16 fieldId, quint16 word, const WireReader &r, int dataPos, const SlotMap &map,
                           DecodeResult *result, Report &report)
{
    if (command != ComConstants::commandSet)
        return;
    ++result->valueMessages;
    int slotIndex = -1;
    const SlotDef &slot = map.slotById(sourceObject, fieldId, &slotIndex);
    if (!slot.isValid() || int(typeCode) != int(slot.type()))
        return;
    const SlotValue raw = typeCode == ComConstants::blobTypeCode ? SlotValue(r.bytes(dataPos, word))
                                                                  : SlotValue(qint16(word));
    ++result->reports;
    ComMessage msg(sourceHandle, ComMessage::Write, slot.path(), slot.decode(raw));
    msg.slotIndex = slotIndex;
    report(msg);
}
