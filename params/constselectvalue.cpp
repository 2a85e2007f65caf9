/*
 * Holds one text that is both the value and the whole list of choices.
 */
#include "constselectvalue.h"

ConstSelectValue::ConstSelectValue(const QString &value) : m_value(value) {}

QString ConstSelectValue::value() const
{
    return m_value;
}

QStringList ConstSelectValue::enumeration() const
{
    return {m_value};
}

void ConstSelectValue::actionSet(const QString &)
{
}
