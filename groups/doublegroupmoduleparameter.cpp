/*
 * Shows a group's double setting to the views through DoubleParamInterface: calls are passed to
 * the wrapped GroupModuleParameter, and its valueChanged is passed on as the interface's own
 * signal.
 */
#include "doublegroupmoduleparameter.h"

DoubleGroupModuleParameter::DoubleGroupModuleParameter(Group *group, const QString &name, const QVariant &initial)
    : m_parameter(group, name, initial)
{
    connect(&m_parameter, &Parameter::valueChanged, this, &DoubleParamInterface::valueChanged);
}

double DoubleGroupModuleParameter::value() const
{
    return m_parameter.get();
}

void DoubleGroupModuleParameter::actionSet(double value)
{
    m_parameter.write(value);
}

void DoubleGroupModuleParameter::setValue(const QVariant &value)
{
    m_parameter.setValue(value);
}

QVariant DoubleGroupModuleParameter::variantValue() const
{
    return m_parameter.value();
}

QString DoubleGroupModuleParameter::slotPath() const
{
    // The parameter's name within the group, without the group or input prefix.
    return m_parameter.name();
}
