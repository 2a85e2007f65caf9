/*
 * Translates between raw discovery datagrams and NddpMessage, in both directions. A received
 * datagram should pass kindOf first, because fromAnnounce checks neither the command nor the
 * length. Decoding runs through a FieldReader whose position moves with every read, and toAnnounce
 * appends the same layout through the append helpers, so the two must change together.
 */
#include "nddpmessage.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>

#include "comconstants.h"

namespace {

struct ModelNames
{
    const char *model;
    const char *reported;
};

constexpr std::array<ModelNames, 6> modelNames { {
    { "Pelion", "Quill" },
    { "PelionF", "QuillF" },
    { "ArcoS", "SkuaS" },
    { "ArcoL", "SkuaL" },
    { "ArcoSF", "SkuaSF" },
    { "ArcoLF", "SkuaLF" },
} };

// Reads the fields one after the other; whatever lies past the end reads as
// zero, texts keep the characters present.
class FieldReader
{
public:
    explicit FieldReader(const QByteArray &data) : m_data(data) { }

    // Not checked against the end: the position may run past the data, and the reading methods
    // test for that themselves.
    void skip(int count) { m_pos += count; }

    quint8 byte()
    {
        const quint8 value = m_pos < m_data.size() ? quint8(m_data.at(m_pos)) : 0;
        ++m_pos;
        return value;
    }

    // Low byte first: 0x34 0x12 reads as 0x1234. A word with just one byte left reads as zero, not
    // as half a value, and the position still moves by two.
    quint16 word()
    {
        if (m_pos + 2 > m_data.size()) {
            m_pos += 2;
            return 0;
        }
        const quint16 value = quint16(quint8(m_data.at(m_pos)) | (quint8(m_data.at(m_pos + 1)) << 8));
        m_pos += 2;
        return value;
    }

    // High byte first, unlike word(); a cut-off address reads as zero as a whole.
    QHostAddress address()
    {
        if (m_pos + 4 > m_data.size()) {
            m_pos += 4;
            return QHostAddress(quint32(0));
        }
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | quint8(m_data.at(m_pos + i));
        m_pos += 4;
        return QHostAddress(value);
    }

    // A length byte, then that many Latin-1 characters. With length 10 and 4 bytes left, the text
    // has 4 characters but the position moves by 10, so the fields after it read as absent.
    QString text()
    {
        const int length = byte();
        // Clamped so that the pointer below stays within the data when an earlier field has run
        // past the end.
        const int start = std::min(m_pos, int(m_data.size()));
        const int present = std::max(0, std::min(length, int(m_data.size()) - start));
        m_pos += length;
        return QString::fromLatin1(m_data.constData() + start, present);
    }

private:
    // A reference, not a copy: the datagram must outlive the reader.
    const QByteArray &m_data;
    int m_pos = 0;
};

bool startsWith(const QByteArray &data, const char *command, int length)
{
    return data.size() >= length && std::memcmp(data.constData(), command, size_t(length)) == 0;
}

void appendText(QByteArray &out, const QString &text)
{
    // Cut to 255 because the length has to fit in the single byte before the text.
    const QByteArray bytes = text.toLatin1().left(255);
    out.append(char(bytes.size()));
    out.append(bytes);
}

void appendWord(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void appendAddress(QByteArray &out, const QHostAddress &address)
{
    // An address without an IPv4 form is written as four zero bytes, so the fields after it keep
    // their place.
    bool ok = false;
    quint32 value = address.toIPv4Address(&ok);
    if (!ok)
        value = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

} // namespace

NddpMessage::Kind NddpMessage::kindOf(const QByteArray &datagram)
{
    using namespace ComConstants;
    // The announce has its own minimum length and is tested first; the general minimum below
    // applies to the other commands.
    if (datagram.size() >= nddpMinAnnounceLength && startsWith(datagram, nddpAnnounceCommand, nddpCommandLength))
        return Kind::Announce;
    if (datagram.size() < nddpMinDatagramLength)
        return Kind::Ignored;
    if (startsWith(datagram, nddpDiscoveryCommand, nddpCommandLength))
        return Kind::DiscoveryRequest;
    if (startsWith(datagram, nddpSetOfflineCommand, int(std::strlen(nddpSetOfflineCommand))))
        return Kind::OfflineRequest;
    return Kind::Ignored;
}

NddpMessage NddpMessage::fromAnnounce(const QByteArray &datagram)
{
    NddpMessage msg;
    FieldReader reader(datagram);
    reader.skip(ComConstants::nddpCommandLength);
    msg.byte7 = reader.byte();
    msg.byte8 = reader.byte();
    msg.ipAddress = reader.address();
    msg.secondAddress = reader.address();
    // These two bytes, and the one skipped further down, are not kept; toAnnounce writes zeros in
    // their place.
    reader.skip(2);
    msg.handle = reader.word();
    msg.oemName = reader.text();
    msg.text2 = reader.text();
    reader.skip(1);
    msg.text3 = reader.text();
    msg.model = modelName(reader.text());
    msg.word1 = reader.word();
    msg.word2 = reader.word();
    msg.word3 = reader.word();
    msg.word4 = reader.word();
    msg.word5 = reader.word();
    msg.word6 = reader.word();
    msg.word7 = reader.word();
    return msg;
}

QString NddpMessage::modelName(const QString &modelText)
{
    // The pattern is not anchored at the start, so leading spaces are passed over: "Quill 8" and "
    // Quill 8" both give "Quill". An empty text gives an empty word, which matches no table entry.
    static const QRegularExpression firstWord(QStringLiteral("(\\S+)( (.*))?$"));
    const QString word = firstWord.match(modelText).captured(1);
    // Model names pass unchanged, which lets an announce written by toAnnounce be read back with
    // the same model.
    for (const ModelNames &names : modelNames) {
        if (word == QLatin1String(names.model))
            return word;
    }
    for (const ModelNames &names : modelNames) {
        if (word == QLatin1String(names.reported))
            return QLatin1String(names.model);
    }
    return QString();
}

QString NddpMessage::reportedModelName(const QString &model)
{
    for (const ModelNames &names : modelNames) {
        if (model == QLatin1String(names.model))
            return QLatin1String(names.reported);
    }
    return QString();
}

QByteArray NddpMessage::toAnnounce() const
{
    QByteArray out(ComConstants::nddpAnnounceCommand);
    out.append(char(byte7));
    out.append(char(byte8));
    appendAddress(out, ipAddress);
    appendAddress(out, secondAddress);
    out.append(2, '\0');
    appendWord(out, handle);
    appendText(out, oemName);
    appendText(out, text2);
    out.append('\0');
    appendText(out, text3);
    appendText(out, model);
    // Must list the words in the order in which fromAnnounce reads them.
    for (const quint16 word : { word1, word2, word3, word4, word5, word6, word7 })
        appendWord(out, word);
    return out;
}

QByteArray NddpMessage::discoveryRequest()
{
    QByteArray out(ComConstants::nddpDiscoveryCommand);
    // Padded because kindOf ignores a discovery request below the minimum length.
    out.append(ComConstants::nddpMinDatagramLength - out.size(), '\0');
    return out;
}

QByteArray NddpMessage::offlineRequest()
{
    return QByteArray(ComConstants::nddpSetOfflineCommand);
}
