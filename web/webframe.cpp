/*
 * Writes updates as JSON text straight into a caller's buffer. Each update puts its own comma in
 * front by looking at the buffer's last character, so calls can be chained freely after an opening
 * bracket. appendBundle() first checks a datagram's layout and then either copies meters directly
 * from its bytes or falls back to decoding it. The caller closes the list.
 */
#include "webframe.h"

#include <cmath>
#include <cstring>

#include "oscbundle.h"

namespace WebFrame {

namespace {

// JSON has no infinity or NaN, hence null. Seven significant digits hide the noise of a float
// widened to double: 0.1f is written as 0.1.
void appendNumber(QByteArray &out, double value)
{
    if (std::isfinite(value))
        out += QByteArray::number(value, 'g', 7);
    else
        out += "null";
}

void separate(QByteArray &out)
{
    // A finished update ends with ']', so a '[' at the end can only be the list's opening.
    if (!out.isEmpty() && !out.endsWith('['))
        out += ',';
}

quint32 bigEndian32(const char *at)
{
    // Read as unsigned, since a byte of 0x80 or more could be negative as char and spoil the upper
    // bits. The bytes 00 00 01 02 give 258.
    const auto *u = reinterpret_cast<const unsigned char *>(at);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

} // namespace

void appendText(QByteArray &out, const QByteArray &utf8)
{
    out += '"';
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendArgument(QByteArray &out, const OscArgument &argument)
{
    switch (argument.type) {
    case 'T':
        out += "true";
        break;
    case 'F':
        out += "false";
        break;
    case 'i':
        out += QByteArray::number(argument.value.toInt());
        break;
    case 'f':
    case 'd':
        appendNumber(out, argument.value.toDouble());
        break;
    case 's':
        appendText(out, argument.value.toString().toUtf8());
        break;
    default:
        // An unknown type still fills its place, so the arguments after it keep their positions.
        out += "null";
    }
}

void appendMeter(QByteArray &out, float value)
{
    // The bound also keeps the tenfold value well within the range of long.
    if (!std::isfinite(value) || std::abs(value) > 1e6f) {
        out += "null";
        return;
    }
    // Rounded to whole tenths, then written as integers: -12.34 becomes -123 and "-12.3". The sign
    // is written separately because -0.3 has the whole part 0, which would lose it; -0.04 rounds
    // to 0 and gets no sign.
    const long tenths = std::lround(double(value) * 10);
    if (tenths < 0)
        out += '-';
    const long magnitude = std::labs(tenths);
    out += QByteArray::number(qlonglong(magnitude / 10));
    if (magnitude % 10 != 0) {
        out += '.';
        out += char('0' + magnitude % 10);
    }
}

void appendUpdate(QByteArray &out, const QByteArray &address, const QVector<OscArgument> &arguments)
{
    separate(out);
    out += '[';
    appendText(out, address);
    out += ",[";
    for (int i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            out += ',';
        appendArgument(out, arguments.at(i));
    }
    out += "]]";
}

void appendMeterUpdate(QByteArray &out, const QByteArray &address, float value)
{
    separate(out);
    out += '[';
    appendText(out, address);
    out += ",[";
    appendMeter(out, value);
    out += "]]";
}

bool appendBundle(QByteArray &out, const QByteArray &datagram)
{
    const char *data = datagram.constData();
    const int size = datagram.size();
    // A bundle starts with "#bundle" and its zero byte, 8 bytes, followed by an 8-byte time tag;
    // the elements begin at 16.
    if (size < 16 || std::memcmp(data, "#bundle", 8) != 0)
        return false;
    // Checked whole before anything is written: a bundle of another shape is decoded instead.
    bool meters = true;
    for (int at = 16; at < size && meters;) {
        if (size - at < 4)
            return false;
        const quint32 length = bigEndian32(data + at);
        at += 4;
        // Compared without sign, so a huge length fails here, and the position can never pass the
        // end of the datagram.
        if (length > quint32(size - at) || length % 4 != 0)
            return false;
        const char *message = data + at;
        const int addressLength = int(qstrnlen(message, length));
        // The address has at least one zero byte and is padded to a multiple of four: 9 characters
        // put the types at 12, and so do 8. A meter is then exactly 8 bytes longer, tags and
        // float. The length is compared before memcmp, which keeps that read inside the message.
        const int typesAt = (addressLength + 4) & ~3;
        meters = addressLength > 0 && message[0] == '/' && quint32(typesAt + 8) == length
            && std::memcmp(message + typesAt, ",f\0\0", 4) == 0;
        at += int(length);
    }
    // A single element of another shape sends the whole bundle through the decoder, so its order
    // is kept.
    if (!meters) {
        QVector<OscMessage> messages;
        QString why;
        if (!OscBundle::decode(datagram, &messages, &why))
            return false;
        for (const OscMessage &message : qAsConst(messages))
            appendUpdate(out, message.address.toUtf8(), message.arguments);
        return true;
    }
    // Reads without checks of its own, relying on the first pass having accepted each element.
    for (int at = 16; at < size;) {
        const quint32 length = bigEndian32(data + at);
        at += 4;
        const char *message = data + at;
        const int addressLength = int(qstrnlen(message, length));
        const int typesAt = (addressLength + 4) & ~3;
        const quint32 bits = bigEndian32(message + typesAt + 4);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        separate(out);
        out += '[';
        // Wraps the address without copying it, which is sound because the datagram outlives the
        // call.
        appendText(out, QByteArray::fromRawData(message, addressLength));
        out += ",[";
        appendMeter(out, value);
        out += "]]";
        at += int(length);
    }
    return true;
}

} // namespace WebFrame
