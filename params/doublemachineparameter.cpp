#include "doublemachineparameter.h"

#include "displaypacer.h"

DoubleMachineParameter::DoubleMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial)
    : m_parameter(lease, path, initial)
{
    connect(&m_parameter, &Parameter::valueChanged, this, &DoubleMachineParameter::onParameterChanged);
}

void DoubleMachineParameter::onParameterChanged()
{
    if (!m_paced) {
        emit valueChanged();
        return;
    }
    if (m_changePending)
        return;
    m_changePending = true;
    DisplayPacer::post(this, [](QObject *target) {
        auto *self = static_cast<DoubleMachineParameter *>(target);
        self->m_changePending = false;
        emit self->valueChanged();
    });
}

double DoubleMachineParameter::value() const
{
    return m_parameter.get();
}

void DoubleMachineParameter::actionSet(double value)
{
    m_parameter.write(value);
}

void DoubleMachineParameter::setValue(const QVariant &value)
{
    m_parameter.setValue(value);
}

QVariant DoubleMachineParameter::variantValue() const
{
    return m_parameter.value();
}

QString DoubleMachineParameter::slotPath() const
{
    return m_parameter.name();
}
