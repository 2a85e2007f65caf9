#pragma once

#include <QHash>
#include <QStringList>

#include "slotconv.h"

// One text of a fixed list; the device word is the text's position.
// Unknown words and texts fall back to the first entry.
class LookupConv : public SlotConv
{
public:
    explicit LookupConv(const QStringList &texts);

    QVariant decode(const SlotValue &value) const override;
    SlotValue encode(const QVariant &value) const override;

    const QStringList &texts() const { return m_texts; }

private:
    QStringList m_texts;
    QHash<QString, int> m_wordByText;
};
