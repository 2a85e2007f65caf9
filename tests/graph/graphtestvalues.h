#pragma once

#include "boolparaminterface.h"
#include "doubleparaminterface.h"

#include <QQmlListProperty>

#include <memory>

// Settings held in the test, for filters built over values kept elsewhere
// (as a group's are): any value can be set, including ones a device slot
// would refuse.
class TestDouble : public DoubleParamInterface
{
    Q_OBJECT

public:
    explicit TestDouble(double value)
        : m_value(value)
    {
    }
    double value() const override { return m_value; }
    void actionSet(double value) override
    {
        if (value == m_value)
            return;
        m_value = value;
        emit valueChanged();
    }

private:
    double m_value;
};

class TestBool : public BoolParamInterface
{
    Q_OBJECT

public:
    explicit TestBool(bool value)
        : m_value(value)
    {
    }
    bool value() const override { return m_value; }
    void actionSet(bool value) override
    {
        if (value == m_value)
            return;
        m_value = value;
        emit valueChanged();
    }

private:
    bool m_value;
};

inline std::unique_ptr<DoubleParamInterface> testDouble(double value)
{
    return std::make_unique<TestDouble>(value);
}

// QML's way of filling a list property.
template <class T> void appendTo(QQmlListProperty<T> list, T *item)
{
    list.append(&list, item);
}

template <class T> int listCount(QQmlListProperty<T> list)
{
    return list.count(&list);
}

template <class T> void clearList(QQmlListProperty<T> list)
{
    list.clear(&list);
}
