#pragma once

#include "slotconv.h"

// A text stored as a fixed-width, NUL-padded Latin-1 blob (9, 12 or 24 bytes).
// Only printable ASCII other than '?' survives either direction.
class FixedStrConv : public SlotConv
{
public:
    explicit FixedStrConv(int width);

    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;

    int width() const { return m_width; }

    // The encoder and decoder without the size warning; the preset record
    // embeds a 12-byte name this way.
    static QByteArray toFixedBytes(const QString &text, int width);
    static QString fromFixedBytes(const QByteArray &bytes);
    static QString filtered(const QString &text);

private:
    int m_width;
};
