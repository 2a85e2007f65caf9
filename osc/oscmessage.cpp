/*
 * Converts between OscMessage and liblo's messages, and through them to and from datagram bytes.
 * Incoming bytes pass through decode() to fromLo(), which copies the values out; outgoing messages
 * pass through toLo() to encode(). The liblo message is freed inside decode() and encode(), while
 * a direct caller of toLo() owns the result.
 */
#include "oscmessage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

QString OscMessage::typeTags() const
{
    QString tags;
    for (const OscArgument &argument : arguments)
        tags.append(QLatin1Char(argument.type));
    return tags;
}

// The tags already tell the values of T and F, so "/a" with the int 5 and true reads "/a ,iT 5".
QString OscMessage::toText() const
{
    QString text = address + QStringLiteral(" ,") + typeTags();
    for (const OscArgument &argument : arguments) {
        if (argument.value.isValid() && argument.type != 'T' && argument.type != 'F')
            text += QLatin1Char(' ') + argument.value.toString();
    }
    return text;
}

OscMessage OscMessage::fromLo(const char *path, const char *types, lo_arg **argv, int argc)
{
    // liblo's arguments are only 4-byte aligned inside the datagram: they are
    // copied out, never read through the union.
    const auto read = [](const lo_arg *arg, auto value) {
        // The second argument of read() only fixes the type, and with it how many bytes are
        // copied.
        std::memcpy(&value, arg, sizeof value);
        return value;
    };
    OscMessage message;
    message.address = QString::fromUtf8(path ? path : "");
    // The tags come without the leading comma; the loop ends at argc or at the end of the tags,
    // whichever is first.
    for (int i = 0; i < argc && types && types[i]; ++i) {
        OscArgument argument;
        argument.type = types[i];
        switch (types[i]) {
        case LO_INT32:
            argument.value = read(argv[i], qint32(0));
            break;
        case LO_FLOAT:
            argument.value = double(read(argv[i], float(0)));
            break;
        case LO_DOUBLE:
            argument.value = read(argv[i], double(0));
            break;
        case LO_INT64:
            argument.value = qint64(read(argv[i], qint64(0)));
            break;
        case LO_STRING:
        case LO_SYMBOL:
            argument.value = QString::fromUtf8(reinterpret_cast<const char *>(argv[i]));
            break;
        case LO_TRUE:
            argument.value = true;
            break;
        case LO_FALSE:
            argument.value = false;
            break;
        // An unknown tag still becomes an argument, with an invalid value, so positions and
        // typeTags() match what was received.
        default:
            break;
        }
        message.arguments.append(argument);
    }
    return message;
}

bool OscMessage::decode(const QByteArray &datagram, OscMessage *message, QString *error)
{
    QByteArray copy = datagram; // liblo swaps the bytes in place
    int result = 0;
    lo_message lo = lo_message_deserialise(copy.data(), size_t(copy.size()), &result);
    if (!lo) {
        if (error)
            *error = QStringLiteral("liblo error %1").arg(result);
        return false;
    }
    // The address is the first padded string of a well-formed message.
    const char *path = copy.constData();
    *message = fromLo(path, lo_message_get_types(lo), lo_message_get_argv(lo), lo_message_get_argc(lo));
    // fromLo() has copied the values, so nothing in *message points into lo any more.
    lo_message_free(lo);
    return true;
}

// Writes the five tags that OscArgument's factories produce; any other tag adds nothing to the
// message.
lo_message OscMessage::toLo() const
{
    lo_message lo = lo_message_new();
    for (const OscArgument &argument : arguments) {
        switch (argument.type) {
        case 'i':
            lo_message_add_int32(lo, argument.value.toInt());
            break;
        case 'f':
            lo_message_add_float(lo, float(argument.value.toDouble()));
            break;
        case 's':
            // The temporary UTF-8 array lives until the call returns, and liblo keeps its own copy
            // of the string.
            lo_message_add_string(lo, argument.value.toString().toUtf8().constData());
            break;
        case 'T':
            lo_message_add_true(lo);
            break;
        case 'F':
            lo_message_add_false(lo);
            break;
        default:
            break;
        }
    }
    return lo;
}

QByteArray OscMessage::encode() const
{
    lo_message lo = toLo();
    const QByteArray path = address.toUtf8();
    size_t size = 0;
    // Given no buffer, liblo allocates one with malloc and stores its length in size. QByteArray
    // copies the bytes, so the buffer is released with free() afterwards.
    void *data = lo_message_serialise(lo, path.constData(), nullptr, &size);
    QByteArray bytes(static_cast<const char *>(data), int(size));
    std::free(data);
    lo_message_free(lo);
    return bytes;
}

QString OscPeer::toText() const
{
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}
