/*
 * Keeps the listener counts a subclass asks before emitting, and gives the JSON conversion,
 * through value() and setValue(), that a subclass may override.
 */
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
    m_refreshedListeners.connectNotified(signal, refreshedSignal());
    m_changeListeners.connectNotified(signal, valueChangedSignal());
}

void Parameter::disconnectNotify(const QMetaMethod &signal)
{
    // Both counts get each notice: a disconnection of everything comes with an invalid signal and
    // must make both unknown.
    m_refreshedListeners.disconnectNotified(signal, refreshedSignal());
    m_changeListeners.disconnectNotified(signal, valueChangedSignal());
}

QJsonValue Parameter::toJson() const
{
    return QJsonValue::fromVariant(value());
}

void Parameter::fromJson(const QJsonValue &json)
{
    setValue(json.toVariant());
}
