/*
 * Converts between text and fixed-width blobs through static helpers that the slot conversion and
 * the preset record share. Both directions pass through the same character filter.
 */
#include "fixedstrconv.h"

#include <QDebug>

FixedStrConv::FixedStrConv(int width) : m_width(width) {}

QString FixedStrConv::filtered(const QString &text)
{
    // Printable ASCII except '?': drops controls, NUL padding and non-ASCII.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u <= 0x7E && u != '?')
            out.append(c);
    }
    return out;
}

QString FixedStrConv::fromFixedBytes(const QByteArray &bytes)
{
    // Filtering before trimming removes the NUL padding first, so spaces just ahead of it are
    // trimmed too.
    return filtered(QString::fromLatin1(bytes)).trimmed();
}

QByteArray FixedStrConv::toFixedBytes(const QString &text, int width)
{
    QByteArray bytes = filtered(text).trimmed().toLatin1();
    // With width 9, "Kick?" becomes "Kick" and five NULs; longer text is cut.
    if (bytes.size() > width)
        bytes.truncate(width);
    else
        bytes.append(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

QVariant FixedStrConv::decode(const SlotValue &value) const
{
    // A wrong size is only logged; the text is still decoded.
    if (value.blob.size() != m_width)
        qWarning() << "wrong blob size:" << value.blob.size() << "(shoud be" << m_width << ")";
    return fromFixedBytes(value.blob);
}

SlotValue FixedStrConv::encode(const QVariant &value) const
{
    return SlotValue(toFixedBytes(value.toString(), m_width));
}
