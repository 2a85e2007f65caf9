#include "stringmachineparameter.h"

StringMachineParameter::StringMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial)
    : m_parameter(this, [](QObject *owner) { emit static_cast<StringMachineParameter *>(owner)->valueChanged(); },
                  lease, path, initial)
{
}

QString StringMachineParameter::value() const
{
    return m_parameter.get();
}

void StringMachineParameter::actionSet(const QString & value)
{
    m_parameter.write(value);
}

void StringMachineParameter::setValue(const QVariant &value)
{
    m_parameter.setValue(value);
}

QVariant StringMachineParameter::variantValue() const
{
    return m_parameter.value();
}

QString StringMachineParameter::slotPath() const
{
    return m_parameter.name();
}
