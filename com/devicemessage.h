#pragma once

#include <QByteArray>
#include <QVector>

// One device message as it travels inside an "$OIPD" frame: a 14-byte header
// (16-bit fields most significant byte first) and, for blob-typed messages,
// a data block whose length is the word. Both ends of the protocol use it;
// the connection's hot path decodes in place instead (ComCodec).
struct DeviceMessage
{
    quint16 sourceHandle = 0;
    quint16 sourceObject = 0;
    quint16 destinationHandle = 0;
    quint16 destinationObject = 0;
    quint8 typeCode = 0;
    quint8 command = 0;
    quint16 fieldId = 0;
    quint16 word = 0;
    QByteArray data; // written as is after the header; the word is not adjusted

    QByteArray toBytes() const;
    void appendTo(QByteArray *out) const;

    // Reads a message of any length: fields beyond the end read as zero; for
    // type code 63 the data block is as many of the word's bytes as are present.
    static DeviceMessage fromBytes(const char *bytes, int size);
    static DeviceMessage fromBytes(const QByteArray &bytes) { return fromBytes(bytes.constData(), bytes.size()); }

    // The records of a batch (command 15) data block, each with the
    // enclosing message's handles; a short block yields what is present.
    QVector<DeviceMessage> batchRecords() const;
    // A batch data block: the count byte and the records (at most 255).
    static QByteArray batchData(const QVector<DeviceMessage> &records);
};

// Bounds-safe reads of big-endian fields; bytes past the end read as zero.
class WireReader
{
public:
    WireReader(const char *data, int size) : m_data(reinterpret_cast<const uchar *>(data)), m_size(size) {}
    int size() const { return m_size; }
    quint8 u8(int pos) const { return pos >= 0 && pos < m_size ? m_data[pos] : 0; }
    quint16 u16(int pos) const { return quint16((u8(pos) << 8) | u8(pos + 1)); }
    quint16 u16le(int pos) const { return quint16(u8(pos) | (u8(pos + 1) << 8)); }
    // The bytes present of [pos, pos + length).
    QByteArray bytes(int pos, int length) const
    {
        if (pos < 0 || pos >= m_size || length <= 0)
            return QByteArray(0, '\0');
        return QByteArray(reinterpret_cast<const char *>(m_data) + pos, qMin(length, m_size - pos));
    }
    const char *at(int pos) const { return reinterpret_cast<const char *>(m_data) + pos; }
    // How many of [pos, pos + length) are present.
    int available(int pos, int length) const
    {
        return pos < 0 || pos >= m_size || length <= 0 ? 0 : qMin(length, m_size - pos);
    }

private:
    const uchar *m_data;
    int m_size;
};
