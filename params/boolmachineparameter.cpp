#include "boolmachineparameter.h"

#include "displaypacer.h"

BoolMachineParameter::BoolMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial)
    : m_parameter(lease, path, initial)
{
    connect(&m_parameter, &Parameter::valueChanged, this, &BoolMachineParameter::onParameterChanged);
}

void BoolMachineParameter::onParameterChanged()
{
    if (!m_paced) {
        emit valueChanged();
        return;
    }
    if (m_changePending)
        return;
    m_changePending = true;
    DisplayPacer::post(this, [](QObject *target) {
        auto *self = static_cast<BoolMachineParameter *>(target);
        self->m_changePending = false;
        emit self->valueChanged();
    });
}

bool BoolMachineParameter::value() const
{
    return m_parameter.get();
}

void BoolMachineParameter::actionSet(bool value)
{
    m_parameter.write(value);
}

void BoolMachineParameter::setValue(const QVariant &value)
{
    m_parameter.setValue(value);
}

QVariant BoolMachineParameter::variantValue() const
{
    return m_parameter.value();
}

QString BoolMachineParameter::slotPath() const
{
    return m_parameter.name();
}
