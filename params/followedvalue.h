#pragma once

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>

class BoolParamInterface;
class DoubleParamInterface;

// The value a lamp's helper follows (MeterBand, LimiterActivity): a
// parameter (DoubleParam, BoolParam), read directly, or any object with a
// notifying "value" property (the views' tests give such objects). The
// helper's slot update() runs on every change and when the object goes.
class FollowedValue
{
public:
    FollowedValue() = default;
    FollowedValue(FollowedValue &&) = default;
    FollowedValue &operator=(FollowedValue &&) = default;
    FollowedValue(const FollowedValue &) = delete;
    FollowedValue &operator=(const FollowedValue &) = delete;
    ~FollowedValue() { release(); }

    // Follows `object`'s value (null: nothing) for `receiver`.
    void follow(QObject *object, QObject *receiver);
    void release();

    // Already null while the object's destroyed() runs.
    QObject *object() const { return m_object.data(); }
    // The value as a number (a flag is 0 or 1); `none` without an object or
    // a value to read.
    double number(double none) const;
    // A flag that is set, or a number other than zero (one not known, NaN,
    // included).
    bool isOn() const;

private:
    QPointer<QObject> m_object;
    DoubleParamInterface *m_number = nullptr;
    BoolParamInterface *m_flag = nullptr;
    QMetaProperty m_value; // of another kind of object
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_destroyed;
};
