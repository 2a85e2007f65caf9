/*
 * Builds a bundle directly as bytes and reads datagrams back into messages. The buffer starts with
 * the 16-byte header; add() appends one size-prefixed message at a time and clear() returns to the
 * bare header, so datagram() is complete after any of these calls. Decoding walks nested bundles
 * recursively and leaves each single message to OscMessage::decode().
 */
#include "oscbundle.h"

#include <QtEndian>

#include <cstring>

namespace {
// The literal's own \0 counts, so the tag is eight bytes long and startsWith() compares the
// terminator as well.
const QByteArray BundleTag = QByteArrayLiteral("#bundle\0");
// The time tag "immediately".
const QByteArray Immediately = QByteArray::fromRawData("\0\0\0\0\0\0\0\1", 8);
constexpr int HeaderSize = 16;

// Adds one to four NULs, never none, since the text must end with one: 3 bytes grow to 4, but 4
// grow to 8.
void appendPadded(QByteArray &out, const QByteArray &text)
{
    out.append(text);
    out.append(4 - text.size() % 4, '\0');
}

void appendWord(QByteArray &out, quint32 word)
{
    char bytes[4];
    qToBigEndian(word, bytes);
    out.append(bytes, 4);
}

bool decodeInto(const QByteArray &datagram, QVector<OscMessage> *messages, QString *error, int depth)
{
    if (!datagram.startsWith(BundleTag)) {
        OscMessage message;
        if (!OscMessage::decode(datagram, &message, error))
            return false;
        messages->append(message);
        return true;
    }
    if (depth > 8 || datagram.size() < HeaderSize) {
        *error = QStringLiteral("bundle too short or nested too deep");
        return false;
    }
    for (int at = HeaderSize; at < datagram.size();) {
        if (datagram.size() - at < 4) {
            *error = QStringLiteral("bundle element without its size");
            return false;
        }
        const quint32 size = qFromBigEndian<quint32>(datagram.constData() + at);
        at += 4;
        // Compared unsigned before the cast to int, so a huge size cannot turn negative and move
        // the position backwards.
        if (size == 0 || size % 4 != 0 || size > quint32(datagram.size() - at)) {
            *error = QStringLiteral("bundle element of a wrong size (%1)").arg(size);
            return false;
        }
        if (!decodeInto(datagram.mid(at, int(size)), messages, error, depth + 1))
            return false;
        at += int(size);
    }
    return true;
}
} // namespace

OscBundle::OscBundle()
{
    clear();
}

QByteArray OscBundle::encodeAddress(const QString &address)
{
    QByteArray encoded;
    appendPadded(encoded, address.toUtf8());
    return encoded;
}

bool OscBundle::add(const QByteArray &encodedAddress, const OscArgument &argument)
{
    QByteArray text;
    int size = encodedAddress.size() + 4; // the type tags ",x" fit in four bytes
    switch (argument.type) {
    case 'i':
    case 'f':
        size += 4;
        break;
    case 's':
        text = argument.value.toString().toUtf8();
        // The same length appendPadded() produces: 4 bytes of text take (4 / 4 + 1) * 4 = 8.
        size += (text.size() / 4 + 1) * 4;
        break;
    case 'T':
    case 'F':
        break;
    default:
        return false;
    }
    // The extra 4 is the size word. With address "/a" and an int, size is 4 + 4 + 4 = 12, so an
    // empty bundle grows from 16 to 32 bytes. Nothing is written before this check, so a refusal
    // leaves the bundle as it was.
    if (m_count > 0 && m_data.size() + 4 + size > MaxSize)
        return false;
    appendWord(m_data, quint32(size));
    m_data.append(encodedAddress);
    const char tags[4] = { ',', argument.type, '\0', '\0' };
    m_data.append(tags, 4);
    if (argument.type == 'i') {
        appendWord(m_data, quint32(qint32(argument.value.toInt())));
    } else if (argument.type == 'f') {
        const float value = float(argument.value.toDouble());
        quint32 word = 0;
        std::memcpy(&word, &value, 4);
        appendWord(m_data, word);
    } else if (argument.type == 's') {
        appendPadded(m_data, text);
    }
    ++m_count;
    return true;
}

void OscBundle::clear()
{
    m_data = BundleTag + Immediately;
    m_count = 0;
}

bool OscBundle::decode(const QByteArray &datagram, QVector<OscMessage> *messages, QString *error)
{
    QString why;
    const bool read = decodeInto(datagram, messages, &why, 0);
    if (!read && error)
        *error = why;
    return read;
}
