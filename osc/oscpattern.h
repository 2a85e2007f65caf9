#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// An OSC 1.0 address pattern, matched one path element at a time: "*" and
// "?" never cross a "/", as the standard says. Within an element "*", "?",
// "[a-c]", "[!x]" and "{one,two}" have their OSC meanings; the matching
// itself is liblo's (lo_pattern_match). Malformed elements (an unclosed "["
// or "{", nested brackets) make the pattern invalid instead of reaching it.
class OscPattern
{
public:
    OscPattern() = default;
    explicit OscPattern(const QString &pattern);

    // A pattern of at least one element, no element empty or malformed.
    bool isValid() const { return m_valid; }
    const QString &text() const { return m_text; }
    int size() const { return m_elements.size(); }
    // True when the element at `index` is a plain name (no wildcard).
    bool isLiteral(int index) const { return m_literal.at(index); }
    const QString &element(int index) const { return m_texts.at(index); }

    bool matchesElement(int index, const QString &element) const;
    // The elements of an address ("/a/b" -> a, b) against the whole pattern.
    bool matches(const QStringList &addressElements) const;
    // The elements from `first` on against a relative path ("out/3/gain").
    bool matchesTail(int first, const QStringList &pathElements) const;

    static bool hasWildcard(const QString &element);
    static QStringList elementsOf(const QString &address);

private:
    QString m_text;
    QStringList m_texts;
    QVector<QByteArray> m_elements;
    QVector<bool> m_literal;
    bool m_valid = false;
};
