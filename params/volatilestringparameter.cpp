/*
 * Keeps a text in memory with no lease behind it; a set coming from the views is only logged.
 */
#include "volatilestringparameter.h"

#include <QDebug>

QString VolatileStringParameter::value() const
{
    return m_value;
}

void VolatileStringParameter::actionSet(const QString &)
{
    qDebug() << "no actionSet on volatile strings";
}

void VolatileStringParameter::setValue(const QString &value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged();
}
