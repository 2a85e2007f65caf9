/*
 * Translates between list texts and their positions, using the list to decode and a hash to
 * encode.
 */
#include "lookupconv.h"

LookupConv::LookupConv(const QStringList &texts) : m_texts(texts)
{
    m_wordByText.reserve(texts.size());
    // Filling from the back lets the first of duplicate texts win: in A, B, A the text A encodes
    // as 0.
    for (int i = texts.size() - 1; i >= 0; --i)
        m_wordByText.insert(texts.at(i), i);
}

QVariant LookupConv::decode(const SlotValue &value) const
{
    // The fallback to first() below needs a non-empty list.
    if (m_texts.isEmpty())
        return QString();
    const int w = value.word;
    return w >= 0 && w < m_texts.size() ? m_texts.at(w) : m_texts.first();
}

SlotValue LookupConv::encode(const QVariant &value) const
{
    return SlotValue(qint16(m_wordByText.value(value.toString(), 0)));
}
