/*
 * Serialises a preset record to one binary blob and parses it back. The blob is a 19-byte header,
 * then channel records holding objects that hold fields, then a checksum byte. Slot templates, one
 * for inputs and one for outputs, translate between slot paths and object and field ids and supply
 * each value's conversion. Encoding skips what it cannot express; decoding checks the size before
 * it reads on and answers a size or checksum error with the empty record.
 */
#include "presetdataconv.h"

#include <QDebug>

#include "bytereader.h"
#include "fixedstrconv.h"
#include "slotmap.h"

namespace {

// Model number 2, firmware version 2, name 12, checksum flag 1, a zero byte 1 and channel count 1
// add up to 19.
constexpr int kHeaderSize = 19;
constexpr int kNameOffset = 4;
constexpr int kNameWidth = 12;
constexpr int kChecksumFlagOffset = 16;
constexpr int kChannelCountOffset = 18;
// The object count takes two bytes and a field at least three: 1 + 2 + (1 + 1 + 3) = 8.
constexpr int kMinChannelSize = 8; // channel byte, object count, one object with one field
constexpr quint8 kOutputBit = 0x80;
constexpr int kMaxChannelNumber = 128; // seven bits hold the number minus one
constexpr int kMaxChannels = 255;      // the count is one byte

void append16(QByteArray &out, int v)
{
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

// The sum wraps at 256: bytes 200 and 100 give 44.
quint8 checksum(const char *data, int size)
{
    quint8 sum = 0;
    for (int i = 0; i < size; ++i)
        sum = quint8(sum + quint8(data[i]));
    return sum;
}

// The body of one channel. A path the template lacks is logged and skipped,
// so the rest of the channel still reaches the device.
QByteArray channelBody(const QVariantMap &values, const SlotMap &tmpl)
{
    // Values arrive sorted by path, but the format writes each object once with its field count
    // ahead of its fields, so they are regrouped by id first.
    QMap<quint16, QMap<quint16, SlotValue>> objects;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const SlotDef &slot = tmpl.slotByName(it.key());
        if (!slot.isValid()) {
            qDebug() << "invalid slot name:" << it.key();
            continue;
        }
        objects[slot.objectId()][slot.fieldId()] = slot.conv()->encode(it.value());
    }
    QByteArray body;
    // An empty body tells appendChannels to drop the channel; the decoder rejects an object count
    // of 0.
    if (objects.isEmpty())
        return body;
    append16(body, objects.size());
    for (auto obj = objects.cbegin(); obj != objects.cend(); ++obj) {
        body.append(char(obj.key() & 0xFF));
        body.append(char(obj.value().size() & 0xFF));
        for (auto fld = obj.value().cbegin(); fld != obj.value().cend(); ++fld) {
            body.append(char(fld.key() & 0xFF));
            // For a blob slot the decoder takes this word as the number of bytes that follow.
            append16(body, fld.value().word);
            if (!fld.value().blob.isEmpty())
                body.append(fld.value().blob);
        }
    }
    return body;
}

// Channels the decoder could not read back (number outside 1..128, nothing
// encodable in them, more than the one-byte count holds) are left out.
void appendChannels(QByteArray &records, int &count, const PresetData::Channels &channels, const SlotMap &tmpl,
                    bool isOutput)
{
    for (auto ch = channels.cbegin(); ch != channels.cend(); ++ch) {
        if (ch.key() < 1 || ch.key() > kMaxChannelNumber) {
            qDebug() << "invalid preset channel number:" << ch.key() << "is_out?" << isOutput;
            continue;
        }
        const QByteArray body = channelBody(ch.value(), tmpl);
        if (body.isEmpty()) {
            qDebug() << "empty preset channel skipped:" << ch.key() << "is_out?" << isOutput;
            continue;
        }
        // Inputs go first, so 128 encodable inputs and 128 encodable outputs lose only output 128.
        if (count >= kMaxChannels) {
            qDebug() << "too many preset channels, skipped:" << ch.key() << "is_out?" << isOutput;
            continue;
        }
        // Input 3 is written as 0x02 and output 3 as 0x82.
        records.append(char((ch.key() - 1) | (isOutput ? kOutputBit : 0)));
        records.append(body);
        ++count;
    }
}

// Whatever was parsed so far is discarded.
PresetData sizeError(int size, qint64 required)
{
    qDebug() << "invalid preset data size:" << size << "should be at least" << required;
    return PresetData::empty();
}

} // namespace

QByteArray PresetDataConv::toBytes(const PresetData &record)
{
    // The records are built first because the header before them needs the final count.
    QByteArray records;
    int count = 0;
    appendChannels(records, count, record.inputs, SlotMap::inputTemplate(), false);
    appendChannels(records, count, record.outputs, SlotMap::outputTemplate(), true);

    QByteArray out;
    out.reserve(kHeaderSize + records.size() + 1);
    append16(out, record.modelNumber);
    append16(out, record.firmwareVersion);
    out.append(FixedStrConv::toFixedBytes(record.oemName, kNameWidth));
    // Flag 1 tells the decoder that the last byte is a checksum to verify.
    out.append(char(1));
    out.append(char(0));
    out.append(char(count & 0xFF));
    out.append(records);
    // Covers header and records, so it has to be appended last.
    out.append(char(checksum(out.constData(), out.size())));
    return out;
}

PresetData PresetDataConv::fromBytes(const QByteArray &bytes)
{
    const ByteReader in(bytes);
    const int size = in.size();
    if (size < kHeaderSize)
        return sizeError(size, kHeaderSize);

    const qint16 modelNumber = qint16(in.u16(0));
    const qint16 firmwareVersion = qint16(in.u16(2));
    const QString oemName = FixedStrConv::fromFixedBytes(bytes.mid(kNameOffset, kNameWidth));
    // With another flag value the sum is not compared, though the size check below still counts
    // its byte.
    if (in.u8(kChecksumFlagOffset) == 1) {
        if (size < kHeaderSize + 1)
            return sizeError(size, kHeaderSize + 1);
        const quint8 sum = checksum(bytes.constData(), size - 1);
        const quint8 stored = in.u8(size - 1);
        if (sum != stored) {
            qDebug() << "INVALID CHECKSUM :" << sum << "/" << stored;
            return PresetData::empty();
        }
    }
    const int n = in.u8(kChannelCountOffset);
    // A quick lower bound before any channel is parsed: one channel needs at least 19 + 1 + 8 = 28
    // bytes.
    if (size < kHeaderSize + 1 + kMinChannelSize * n)
        return sizeError(size, kHeaderSize + 1 + kMinChannelSize * n);

    PresetData r;
    const SlotMap &inputTemplate = SlotMap::inputTemplate();
    const SlotMap &outputTemplate = SlotMap::outputTemplate();
    // Positions are 64-bit so that nothing computed from the blob can wrap.
    qint64 t = kHeaderSize;
    for (int c = 0; c < n; ++c) {
        if (size < t + 3)
            return sizeError(size, t + 3);
        const quint8 channel = in.u8(int(t));
        const bool isOutput = channel & kOutputBit;
        const int objectCount = in.u16(int(t + 1));
        if (objectCount == 0) {
            qDebug() << "NOT RIGHT: obj_count is 0 at" << t;
            return PresetData::empty();
        }
        const SlotMap &tmpl = isOutput ? outputTemplate : inputTemplate;
        QVariantMap values;
        // t marks the channel, i the object and s the field being read; each inner position is
        // handed outwards when its loop ends.
        qint64 i = t + 3;
        for (int o = 0; o < objectCount; ++o) {
            if (size < i + 2)
                return sizeError(size, i + 2);
            const quint8 objectId = in.u8(int(i));
            const int fieldCount = in.u8(int(i + 1));
            if (fieldCount == 0) {
                qDebug() << "NOT RIGHT: fld_count is 0 at" << i << "for obj_id" << objectId;
                // Unlike the other failures, this keeps the channels completed so far; the current
                // channel is lost and the version, model and name stay at their defaults.
                PresetData partial;
                partial.inputs = r.inputs;
                partial.outputs = r.outputs;
                return partial;
            }
            qint64 s = i + 2;
            for (int f = 0; f < fieldCount; ++f) {
                if (size < s + 3)
                    return sizeError(size, s + 3);
                const quint8 fieldId = in.u8(int(s));
                const quint16 word = in.u16(int(s + 1));
                const SlotDef &slot = tmpl.slotById(objectId, fieldId);
                if (!slot.isValid()) {
                    // Without a definition the type is unknown, so the field is skipped as a plain
                    // three-byte one.
                    qCritical() << "invalid slot" << objectId << fieldId << "is_out?" << isOutput;
                    s += 3;
                } else if (isBlobType(slot.type())) {
                    // A word of 0x8000 or more is a length the device never writes;
                    // read as unsigned it runs past the end and rejects the record.
                    const qint64 length = word;
                    if (size < s + 3 + length)
                        return sizeError(size, s + 3 + length);
                    values.insert(slot.path(), slot.conv()->decode(SlotValue(bytes.mid(int(s + 3), int(length)))));
                    s += 3 + length;
                } else {
                    values.insert(slot.path(), slot.conv()->decode(SlotValue(qint16(word))));
                    s += 3;
                }
            }
            i = s;
        }
        // Undoes the encoder's minus one: 0x82 is output 3. A repeated number replaces the earlier
        // channel.
        const int number = (channel & 0x7F) + 1;
        if (isOutput)
            r.outputs.insert(number, values);
        else
            r.inputs.insert(number, values);
        t = i;
    }
    // Filled in last, so only a record parsed to its end carries the header values.
    r.modelNumber = modelNumber;
    r.firmwareVersion = firmwareVersion;
    r.oemName = oemName;
    return r;
}

QVariant PresetDataConv::decode(const SlotValue &value) const
{
    return QVariant::fromValue(fromBytes(value.blob));
}

SlotValue PresetDataConv::encode(const QVariant &value) const
{
    // A variant that cannot be converted is encoded as the empty record, 20 bytes with no
    // channels.
    const PresetData record = value.canConvert<PresetData>() ? value.value<PresetData>() : PresetData::empty();
    return SlotValue(toBytes(record));
}
