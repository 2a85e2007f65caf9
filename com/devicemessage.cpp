/*
 * Converts device messages between the struct and big-endian wire bytes, singly or as records of a
 * batch block. Reading goes through WireReader, whose zero for absent bytes lets a truncated
 * message decode without length checks. Batch records carry no handles, so batchRecords() copies
 * them from the enclosing message.
 */
#include "devicemessage.h"

#include "comconstants.h"

namespace {

void put16(QByteArray *out, quint16 v)
{
    out->append(char(v >> 8));
    out->append(char(v & 0xFF));
}

} // namespace

QByteArray DeviceMessage::toBytes() const
{
    QByteArray out;
    out.reserve(ComConstants::deviceMessageHeaderLength + data.size());
    appendTo(&out);
    return out;
}

void DeviceMessage::appendTo(QByteArray *out) const
{
    put16(out, sourceHandle);
    put16(out, sourceObject);
    put16(out, destinationHandle);
    put16(out, destinationObject);
    out->append(char(typeCode));
    out->append(char(command));
    put16(out, fieldId);
    put16(out, word);
    out->append(data);
}

DeviceMessage DeviceMessage::fromBytes(const char *bytes, int size)
{
    const WireReader r(bytes, size);
    DeviceMessage m;
    m.sourceHandle = r.u16(0);
    m.sourceObject = r.u16(2);
    m.destinationHandle = r.u16(4);
    m.destinationObject = r.u16(6);
    m.typeCode = r.u8(8);
    m.command = r.u8(9);
    m.fieldId = r.u16(10);
    m.word = r.u16(12);
    // With other type codes, bytes after the header are ignored and data stays empty.
    if (m.typeCode == ComConstants::blobTypeCode)
        m.data = r.bytes(ComConstants::deviceMessageHeaderLength, m.word);
    return m;
}

QVector<DeviceMessage> DeviceMessage::batchRecords() const
{
    QVector<DeviceMessage> records;
    const WireReader r(data.constData(), data.size());
    const int count = r.u8(0);
    int pos = 1;
    for (int i = 0; i < count; ++i) {
        DeviceMessage m;
        m.sourceHandle = sourceHandle;
        m.destinationHandle = destinationHandle;
        m.sourceObject = r.u16(pos);
        m.destinationObject = r.u16(pos + 2);
        m.typeCode = r.u8(pos + 4);
        m.command = r.u8(pos + 5);
        m.fieldId = r.u16(pos + 6);
        m.word = r.u16(pos + 8);
        pos += ComConstants::batchRecordHeaderLength;
        // The word moves the position for blobs only: a blob record at pos 1 with word 4 puts the
        // next one at 1 + 10 + 4 = 15.
        if (m.typeCode == ComConstants::blobTypeCode) {
            m.data = r.bytes(pos, m.word);
            pos += m.word;
        }
        records.append(m);
    }
    return records;
}

QByteArray DeviceMessage::batchData(const QVector<DeviceMessage> &records)
{
    QByteArray out;
    const int count = qMin(records.size(), 255);
    out.append(char(count));
    for (int i = 0; i < count; ++i) {
        const DeviceMessage &m = records.at(i);
        put16(&out, m.sourceObject);
        put16(&out, m.destinationObject);
        out.append(char(m.typeCode));
        out.append(char(m.command));
        put16(&out, m.fieldId);
        put16(&out, m.word);
        // Here the word must equal data.size(), or batchRecords() looks for the next record at the
        // wrong position.
        if (m.typeCode == ComConstants::blobTypeCode)
            out.append(m.data);
    }
    return out;
}
