/*
 * Forwards the string interface to the wrapped parameter and passes its two signals on; after
 * actionSet() on a group with members, value() can still return the old text.
 */
#include "stringgroupparameter.h"

StringGroupParameter::StringGroupParameter(Group *group, const QString &name, const QVariant &initial)
    : m_parameter(group, name, initial)
{
    connect(&m_parameter, &Parameter::valueChanged, this, &StringParamInterface::valueChanged);
    connect(&m_parameter, &Parameter::refreshed, this, &StringParamInterface::refreshed);
}

QString StringGroupParameter::value() const
{
    return m_parameter.get();
}

void StringGroupParameter::actionSet(const QString &value)
{
    m_parameter.write(value);
}

// Only stores the text; no member machine is written.
void StringGroupParameter::setValue(const QVariant &value)
{
    m_parameter.setValue(value);
}

QVariant StringGroupParameter::variantValue() const
{
    return m_parameter.value();
}

QString StringGroupParameter::slotPath() const
{
    return m_parameter.name();
}
