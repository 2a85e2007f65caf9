#include "parameter.h"

#include <QMetaMethod>

namespace {
const QMetaMethod &refreshedSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Parameter::refreshed);
    return signal;
}

const QMetaMethod &valueChangedSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Parameter::valueChanged);
    return signal;
}

constexpr quint16 Unknown = 0xffff;

void listenerAdded(quint16 &count)
{
    if (count != Unknown)
        ++count;
}

void listenerRemoved(quint16 &count)
{
    if (count != Unknown && count > 0)
        --count;
}
} // namespace

void Parameter::connectNotify(const QMetaMethod &signal)
{
    if (signal == refreshedSignal())
        listenerAdded(m_refreshedListeners);
    else if (signal == valueChangedSignal())
        listenerAdded(m_changeListeners);
}

void Parameter::disconnectNotify(const QMetaMethod &signal)
{
    // Called with the connection lists locked: they can not be asked here.
    if (!signal.isValid()) {
        m_refreshedListeners = Unknown;
        m_changeListeners = Unknown;
    } else if (signal == refreshedSignal()) {
        listenerRemoved(m_refreshedListeners);
    } else if (signal == valueChangedSignal()) {
        listenerRemoved(m_changeListeners);
    }
}

QJsonValue Parameter::toJson() const
{
    return QJsonValue::fromVariant(value());
}

void Parameter::fromJson(const QJsonValue &json)
{
    setValue(json.toVariant());
}
