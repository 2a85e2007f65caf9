/*
 * Puts a text slot behind the views' choice interface: the fixed list is kept here, while the
 * current text lives in the wrapped parameter and changes when setValue() delivers another.
 */
#include "selectmachineparameter.h"

SelectMachineParameter::SelectMachineParameter(ParamLease *lease, const QString &path, const QStringList &choices,
                                               const QVariant &initial)
    : m_parameter(lease, path, initial), m_choices(choices)
{
    // Signal to signal: a delivered text equal to the stored one raises nothing here, as the
    // parameter filters it first.
    connect(&m_parameter, &Parameter::valueChanged, this, &SelectParamInterface::valueChanged);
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
