#include "followedvalue.h"

#include "boolparaminterface.h"
#include "doubleparaminterface.h"

void FollowedValue::follow(QObject *object, QObject *receiver)
{
    release();
    m_object = object;
    if (!object)
        return;
    m_number = qobject_cast<DoubleParamInterface *>(object);
    m_flag = qobject_cast<BoolParamInterface *>(object);
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty("value");
    if (index >= 0)
        m_value = meta->property(index);
    const QMetaMethod update = receiver->metaObject()->method(receiver->metaObject()->indexOfSlot("update()"));
    // Through the signal's meta method, so the object counts its listener
    // (a paced parameter posts nothing for the display while none listens).
    if (m_value.hasNotifySignal())
        m_changed = QObject::connect(object, m_value.notifySignal(), receiver, update);
    m_destroyed = QObject::connect(object, QMetaMethod::fromSignal(&QObject::destroyed), receiver, update);
}

void FollowedValue::release()
{
    QObject::disconnect(m_changed);
    QObject::disconnect(m_destroyed);
    m_changed = m_destroyed = {};
    m_object = nullptr;
    m_number = nullptr;
    m_flag = nullptr;
    m_value = QMetaProperty();
}

double FollowedValue::number(double none) const
{
    QObject *object = m_object.data();
    if (!object)
        return none;
    if (m_number)
        return m_number->value();
    if (m_flag)
        return m_flag->value() ? 1.0 : 0.0;
    if (m_value.isValid())
        return m_value.read(object).toDouble();
    return none;
}

bool FollowedValue::isOn() const
{
    // A flag reads as 0 or 1, a value that is no number as none; NaN is
    // not equal to zero.
    return number(0.0) != 0;
}
