/*
 * Shows a group's bool setting to the views through BoolParamInterface: calls are passed to the
 * wrapped GroupModuleParameter, and its valueChanged is passed on as the interface's own signal.
 */
#include "boolgroupmoduleparameter.h"

BoolGroupModuleParameter::BoolGroupModuleParameter(Group *group, const QString &name, const QVariant &initial)
    : m_parameter(group, name, initial)
{
    connect(&m_parameter, &Parameter::valueChanged, this, &BoolParamInterface::valueChanged);
}

bool BoolGroupModuleParameter::value() const
{
    return m_parameter.get();
}

void BoolGroupModuleParameter::actionSet(bool value)
{
    m_parameter.write(value);
}

void BoolGroupModuleParameter::setValue(const QVariant &value)
{
    m_parameter.setValue(value);
}

QVariant BoolGroupModuleParameter::variantValue() const
{
    return m_parameter.value();
}

QString BoolGroupModuleParameter::slotPath() const
{
    // The parameter's name within the group, without the group or input prefix.
    return m_parameter.name();
}
