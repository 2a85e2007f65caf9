#pragma once

#include <QString>
#include <QVariant>

#include <type_traits>
#include <utility>

// What a view interface (BoolParamInterface, DoubleParamInterface, ...) needs
// of the parameter behind it, for every kind of parameter that only stores a
// T: reads and writes go to the parameter, the model reaches the parameter
// itself through parameter(). The concrete classes (a Q_OBJECT each, for
// qobject_cast and QML) add only how a change reaches valueChanged().
template <class Interface, typename T, class Storage> class ParamView : public Interface
{
public:
    // How the interface takes a value: small values by copy, others by reference.
    using Arg = std::conditional_t<std::is_scalar_v<T>, T, const T &>;

    T value() const override { return m_parameter.get(); }
    void actionSet(Arg value) override { m_parameter.write(value); }

    virtual void setValue(const QVariant &value) { m_parameter.setValue(value); }
    virtual QVariant variantValue() const { return m_parameter.value(); }
    virtual QString slotPath() const { return m_parameter.name(); }

    Storage *parameter() { return &m_parameter; }

protected:
    // For a parameter that calls its owner, this object, at each change
    // (OwnedMachineParameter): the call it makes.
    struct Owned
    {
        void (*notify)(QObject *owner);
    };

    template <class... Args>
    explicit ParamView(Owned owned, Args &&...args)
        // The interface is built by now: `this` is a QObject already.
        : m_parameter(this, owned.notify, std::forward<Args>(args)...)
    {
    }

    // For a parameter that signals its changes: the arguments it is made with.
    template <class... Args>
    explicit ParamView(Args &&...args)
        : m_parameter(std::forward<Args>(args)...)
    {
    }

    Storage m_parameter;
};
