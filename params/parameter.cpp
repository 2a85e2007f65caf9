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

} // namespace

void Parameter::connectNotify(const QMetaMethod &signal)
{
    if (signal == refreshedSignal())
        m_refreshedListeners.connected();
    else if (signal == valueChangedSignal())
        m_changeListeners.connected();
}

void Parameter::disconnectNotify(const QMetaMethod &signal)
{
    // Called with the connection lists locked: they can not be asked here.
    if (!signal.isValid()) {
        m_refreshedListeners.unknown();
        m_changeListeners.unknown();
    } else if (signal == refreshedSignal()) {
        m_refreshedListeners.disconnected();
    } else if (signal == valueChangedSignal()) {
        m_changeListeners.disconnected();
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
