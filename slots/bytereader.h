#pragma once

#include <QByteArray>

// Bounds-safe big-endian reads from a device blob; bytes past the end read as zero.
class ByteReader
{
public:
    explicit ByteReader(const QByteArray &bytes)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData())), m_size(bytes.size())
    {
    }

    int size() const { return m_size; }
    quint8 u8(int pos) const { return pos >= 0 && pos < m_size ? m_data[pos] : 0; }
    quint16 u16(int pos) const { return quint16((u8(pos) << 8) | u8(pos + 1)); }

private:
    const uchar *m_data;
    int m_size;
};
