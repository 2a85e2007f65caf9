/*
 * Holds one group value and decides where a new one goes: write() stores it through setValue()
 * when no machine is a member, and otherwise only sends it out, leaving the stored value unchanged
 * until setValue() is called with it.
 */
#include "groupparameter.h"

#include "group.h"
#include "machine.h"

template <typename T>
GroupParameter<T>::GroupParameter(Group *group, const QString &name, const QVariant &initial)
    : m_group(group), m_name(name), m_value(fromVariant(initial))
{
    m_group->addGroupLevelParameter(this);
}

template <typename T>
T GroupParameter<T>::fromVariant(const QVariant &v)
{
    const int type = qMetaTypeId<T>();
    if (v.userType() == type)
        return v.value<T>();
    // convert() works in place, hence the copy; the text "abc" fails for double and gives 0.0.
    QVariant converted(v);
    if (v.isValid() && converted.convert(type))
        return converted.value<T>();
    return T{};
}

template <typename T>
void GroupParameter<T>::setValue(const QVariant &value)
{
    const T v = fromVariant(value);
    // Written as "not equal" so that a NaN always counts as a change.
    if (!(v == m_value)) {
        m_value = v;
        emit valueChanged();
    }
    // Emitted for an unchanged value too, so listeners learn of every report.
    emit refreshed();
}

template <typename T>
QVariant GroupParameter<T>::value() const
{
    return QVariant::fromValue(m_value);
}

template <typename T>
void GroupParameter<T>::write(const T &value)
{
    const QList<Machine *> machines = m_group->memberMachines();
    if (machines.isEmpty()) {
        setValue(QVariant::fromValue(value));
        return;
    }
    const QString path = m_group->groupPath(m_name);
    for (Machine *machine : machines)
        machine->writeParameter(path, QVariant::fromValue(value));
}

// The template bodies are visible only here, so another T needs its own line.
template class GroupParameter<bool>;
template class GroupParameter<double>;
template class GroupParameter<QString>;
