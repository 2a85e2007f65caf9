/*
 * Turns requests into the bytes sent to a device, without keeping any state between calls. A
 * request passes through requestFrame(), which opens a frame in the caller's buffer, has
 * appendRequest() add the device message behind it and then fills in the length. The slot map
 * supplies the ids, type and encoding that go into the message. Numbers go out most significant
 * byte first, except the frame's length.
 */
#include "comcodec.h"

#include <cstring>

namespace {

void put16(char *p, quint16 v)
{
    p[0] = char(v >> 8);
    p[1] = char(v & 0xFF);
}

void put32(char *p, quint32 v)
{
    p[0] = char(v >> 24);
    p[1] = char((v >> 16) & 0xFF);
    p[2] = char((v >> 8) & 0xFF);
    p[3] = char(v & 0xFF);
}

// The source pair comes first, then the destination, at the offsets decode() reads back. `word` is
// either the value itself or, for a blob type, the number of data bytes that follow.
void appendHeader(QByteArray *out, quint16 destinationHandle, quint16 objectId, quint8 typeCode, quint8 command,
                  quint16 fieldId, quint16 word)
{
    char h[ComConstants::deviceMessageHeaderLength];
    put16(h, ComConstants::applicationHandle);
    put16(h + 2, quint16(objectId + ComConstants::applicationObjectOffset));
    put16(h + 4, destinationHandle);
    put16(h + 6, objectId);
    h[8] = char(typeCode);
    h[9] = char(command);
    put16(h + 10, fieldId);
    put16(h + 12, word);
    out->append(h, sizeof h);
}

} // namespace

bool ComCodec::appendRequest(QByteArray *out, const ComMessage &msg, const SlotMap &map, const SlotDef **slotOut,
                             SlotValue *encoded)
{
    using namespace ComConstants;
    // Handled before the slot lookup because a cancel names no slot: object and field stay 0.
    if (msg.type == ComMessage::CancelSubscriptions) {
        appendHeader(out, msg.handle, 0, blobTypeCode, commandCancel, 0, cancelRecordLength);
        out->append(cancelRecord());
        return true;
    }
    if (msg.type != ComMessage::Write && msg.type != ComMessage::Read && msg.type != ComMessage::Subscribe)
        return false;
    const SlotDef &slot = map.slotByName(msg.name);
    // Checked before anything is appended, so an unknown name leaves `out` as it was.
    if (!slot.isValid())
        return false;
    if (slotOut)
        *slotOut = &slot;
    const quint8 typeCode = quint8(slot.type());
    switch (msg.type) {
    case ComMessage::Write: {
        const SlotValue value = slot.encode(msg.value);
        appendHeader(out, msg.handle, slot.objectId(), typeCode, commandSet, slot.fieldId(), quint16(value.word));
        if (value.isBlob())
            out->append(value.blob);
        // sendRequest() decodes this for its local echo, so the model sees the value as encoded,
        // not as asked for.
        if (encoded)
            *encoded = value;
        return true;
    }
    case ComMessage::Read:
        appendHeader(out, msg.handle, slot.objectId(), typeCode, commandGet, slot.fieldId(), 0);
        return true;
    default:
        // The header carries the blob type because a record follows; the slot's own type travels
        // inside that record.
        appendHeader(out, msg.handle, slot.objectId(), blobTypeCode, commandSubscribe, slot.fieldId(),
                     subscriptionRecordLength);
        out->append(subscriptionRecord(slot));
        return true;
    }
}

// `length` must fit 16 bits. A payload of 300 bytes (0x012C) is stored as 0x2C, 0x01, which
// onReadyRead() puts together again.
void ComCodec::appendFrame(QByteArray *out, const char *prefix, quint32 peer, quint32 local, const char *payload,
                           int length)
{
    char h[ComConstants::frameHeaderLength];
    std::memcpy(h, prefix, ComConstants::framePrefixLength);
    h[5] = 0;
    h[6] = 0;
    put32(h + 7, peer);
    put32(h + 11, local);
    h[15] = char(length & 0xFF);
    h[16] = char((length >> 8) & 0xFF);
    out->append(h, sizeof h);
    out->append(payload, length);
}

QByteArray ComCodec::frame(const char *prefix, quint32 peer, quint32 local, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(ComConstants::frameHeaderLength + payload.size());
    appendFrame(&out, prefix, peer, local, payload.constData(), payload.size());
    return out;
}

QByteArray ComCodec::heartbeatFrame(quint32 peer, quint32 local)
{
    const char payload = ComConstants::heartbeatPayload;
    QByteArray out;
    appendFrame(&out, ComConstants::framePrefixHeartbeat, peer, local, &payload, 1);
    return out;
}

bool ComCodec::requestFrame(QByteArray *out, const ComMessage &msg, const SlotMap &map, quint32 peer,
                            quint32 local, const SlotDef **slot, SlotValue *encoded)
{
    using namespace ComConstants;
    // Unlike clear(), this keeps reserved capacity, so a reused buffer need not be allocated for
    // each frame.
    out->resize(0);
    if (msg.type == ComMessage::Heartbeat) {
        const char payload = heartbeatPayload;
        appendFrame(out, framePrefixHeartbeat, peer, local, &payload, 1);
        return true;
    }
    // Header first with a placeholder length, the message after it.
    appendFrame(out, framePrefixMessage, peer, local, nullptr, 0);
    if (!appendRequest(out, msg, map, slot, encoded)) {
        // The frame header is already in the buffer and must not be left there without a message.
        out->resize(0);
        return false;
    }
    const int length = out->size() - frameHeaderLength;
    (*out)[15] = char(length & 0xFF);
    (*out)[16] = char((length >> 8) & 0xFF);
    return true;
}

QByteArray ComCodec::subscriptionRecord(const SlotDef &slot)
{
    using namespace ComConstants;
    QByteArray r(subscriptionRecordLength, '\0');
    put16(r.data(), applicationHandle);
    put16(r.data() + 2, quint16(slot.objectId() + applicationObjectOffset));
    r[4] = char(quint8(slot.type()));
    // The command decodeValue() requires of a value report.
    r[5] = char(commandSet);
    put16(r.data() + 6, slot.fieldId());
    // Matched on the end of the path, case-sensitively; other slots send 0 here, and the bytes
    // after it stay zero.
    put16(r.data() + 8, slot.path().endsWith(QLatin1String("meter")) ? meterSubscriptionFlags : 0);
    return r;
}

QByteArray ComCodec::cancelRecord()
{
    QByteArray r(ComConstants::cancelRecordLength, '\0');
    put16(r.data(), ComConstants::applicationHandle);
    return r;
}
