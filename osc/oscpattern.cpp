/*
 * Splits an address pattern at its slashes and compares it with real addresses one element at a
 * time. The constructor checks and stores the elements, and matches() and matchesTail() then walk
 * them in step with the caller's path. Plain elements are compared as text and the others go to
 * liblo. A pattern that failed the checks matches no path.
 */
#include "oscpattern.h"

#include <lo/lo.h>

namespace {

// Brackets and braces closed, neither nested, nothing after a "!" but a
// bracket's first place: liblo's matcher trusts its pattern to be well formed.
bool isWellFormed(const QString &element)
{
    // At most one of the two flags is set at a time, since an opening sign is refused while either
    // is on.
    bool inBracket = false;
    bool inBraces = false;
    for (const QChar c : element) {
        if (c == QLatin1Char('[')) {
            if (inBracket || inBraces)
                return false;
            inBracket = true;
        } else if (c == QLatin1Char(']')) {
            if (!inBracket)
                return false;
            inBracket = false;
        } else if (c == QLatin1Char('{')) {
            if (inBracket || inBraces)
                return false;
            inBraces = true;
        } else if (c == QLatin1Char('}')) {
            if (!inBraces)
                return false;
            inBraces = false;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Control characters are refused too, so no element holding one reaches liblo.
            return false;
        }
    }
    return !inBracket && !inBraces;
}

} // namespace

OscPattern::OscPattern(const QString &pattern)
    : m_text(pattern)
{
    // Without a leading slash the object keeps its text but stays invalid, with size() 0.
    if (!pattern.startsWith(QLatin1Char('/')))
        return;
    m_texts = elementsOf(pattern);
    for (const QString &element : qAsConst(m_texts)) {
        if (element.isEmpty() || !isWellFormed(element))
            return;
        // m_elements and m_literal grow together, so one index serves both and m_texts as well.
        m_elements.append(element.toUtf8());
        m_literal.append(!hasWildcard(element));
    }
    m_valid = !m_elements.isEmpty();
}

bool OscPattern::hasWildcard(const QString &element)
{
    for (const QChar c : element) {
        switch (c.unicode()) {
        case '*':
        case '?':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        default:
            break;
        }
    }
    return false;
}

QStringList OscPattern::elementsOf(const QString &address)
{
    // "/a/b" gives a and b, while "/" gives one empty element, which the constructor refuses.
    return address.mid(1).split(QLatin1Char('/'));
}

bool OscPattern::matchesElement(int index, const QString &element) const
{
    if (m_literal.at(index))
        return m_texts.at(index) == element;
    return lo_pattern_match(element.toUtf8().constData(), m_elements.at(index).constData()) != 0;
}

bool OscPattern::matches(const QStringList &addressElements) const
{
    return m_valid && matchesTail(0, addressElements);
}

bool OscPattern::matchesTail(int first, const QStringList &pathElements) const
{
    // The counts must agree: a pattern of six elements taken from index 3 fits only a path of
    // three.
    if (!m_valid || first < 0 || m_elements.size() - first != pathElements.size())
        return false;
    for (int i = 0; i < pathElements.size(); ++i) {
        if (!matchesElement(first + i, pathElements.at(i)))
            return false;
    }
    return true;
}
