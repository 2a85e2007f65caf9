#include "selectmachineparameter.h"

SelectMachineParameter::SelectMachineParameter(ParamLease *lease, const QString &path, const QStringList &choices,
                                               const QVariant &initial)
    : m_parameter(this, [](QObject *owner) { emit static_cast<SelectMachineParameter *>(owner)->valueChanged(); },
                  lease, path, initial)
    , m_choices(choices)
{
}

QString SelectMachineParameter::value() const
{
    return m_parameter.get();
}

QStringList SelectMachineParameter::enumeration() const
{
    return m_choices;
}

void SelectMachineParameter::actionSet(const QString &value)
{
    m_parameter.write(value);
}

void SelectMachineParameter::setValue(const QVariant &value)
{
    m_parameter.setValue(value);
}

QVariant SelectMachineParameter::variantValue() const
{
    return m_parameter.value();
}

QString SelectMachineParameter::slotPath() const
{
    return m_parameter.name();
}
