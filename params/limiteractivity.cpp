/*
 * Several followed values are folded into one flag. A source's change signal or its destruction
 * lands in update(), which asks the sources afresh, so no answer is stored per source.
 */
#include "limiteractivity.h"

#include <algorithm>

LimiterActivity::LimiterActivity(QObject *parent) : QObject(parent) {}

QVariantList LimiterActivity::sources() const
{
    QVariantList list;
    for (const FollowedValue &source : m_sources) {
        if (QObject *object = source.object())
            list.append(QVariant::fromValue(object));
    }
    return list;
}

void LimiterActivity::setSources(const QVariantList &sources)
{
    // Entries without an object are dropped before the comparison, so a list that differs only in
    // them counts as unchanged.
    std::vector<QObject *> objects;
    for (const QVariant &entry : sources) {
        if (QObject *object = entry.value<QObject *>())
            objects.push_back(object);
    }
    // A lamp's binding gives the same list again whenever it runs.
    if (std::equal(objects.cbegin(), objects.cend(), m_sources.cbegin(), m_sources.cend(),
                   [](QObject *object, const FollowedValue &source) { return object == source.object(); }))
        return;
    // Gone with a source, the others decide.
    m_sources.clear();
    m_sources.resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        m_sources[i].follow(objects[i], this);
    emit sourcesChanged();
    // follow() only connects, so the flag for the new sources is worked out here; an empty list
    // turns it off.
    update();
}

void LimiterActivity::update()
{
    const bool active = std::any_of(m_sources.cbegin(), m_sources.cend(),
                                    [](const FollowedValue &source) { return source.isOn(); });
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}
