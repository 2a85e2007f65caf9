/*
 * Marks a parameter's path as done when its refreshed() arrives; once no path is left open, emits
 * its own refreshed(), disconnects and deletes itself.
 */
#include "refreshcollect.h"

#include <algorithm>

#include "parameter.h"

RefreshCollect::RefreshCollect(const QList<Parameter *> &parameters)
{
    for (Parameter *p : parameters) {
        m_refreshed.insert(p->name(), false);
        m_parameters.append(p);
        connect(p, &Parameter::refreshed, this, &RefreshCollect::onRefreshed);
    }
}

void RefreshCollect::onRefreshed()
{
    const auto *p = qobject_cast<const Parameter *>(sender());
    if (!p)
        return;
    m_refreshed.insert(p->name(), true);
    if (!std::all_of(m_refreshed.cbegin(), m_refreshed.cend(), [](bool done) { return done; }))
        return;
    emit refreshed();
    // deleteLater() takes effect only back in the event loop; without the disconnect, a refresh
    // arriving before then would report the set again.
    for (const QPointer<Parameter> &parameter : qAsConst(m_parameters)) {
        if (parameter)
            disconnect(parameter, nullptr, this, nullptr);
    }
    m_parameters.clear();
    deleteLater();
}
