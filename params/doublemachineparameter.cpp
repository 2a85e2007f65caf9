#include "doublemachineparameter.h"

#include "displaypacer.h"

#include <QMetaMethod>

DoubleMachineParameter::DoubleMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial)
    : m_parameter(this, [](QObject *owner) { static_cast<DoubleMachineParameter *>(owner)->onParameterChanged(); },
                  lease, path, initial)
{
}

namespace {
const QMetaMethod &changedSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&DoubleParamInterface::valueChanged);
    return signal;
}
} // namespace

DoubleMachineParameter::~DoubleMachineParameter()
{
    DisplayPacer::cancel(this, &m_displayPosted);
}

void DoubleMachineParameter::connectNotify(const QMetaMethod &signal)
{
    if (signal == changedSignal())
        m_viewers.connected();
}

void DoubleMachineParameter::disconnectNotify(const QMetaMethod &signal)
{
    // Called with the connection lists locked: they can not be asked here.
    if (!signal.isValid())
        m_viewers.unknown();
    else if (signal == changedSignal())
        m_viewers.disconnected();
}

void DoubleMachineParameter::onParameterChanged()
{
    if (!m_paced) {
        emit valueChanged();
        return;
    }
    // A view made later reads the value when it binds to it.
    if (!m_viewers.any())
        return;
    DisplayPacer::post(
        this, [](QObject *target) { emit static_cast<DoubleMachineParameter *>(target)->valueChanged(); }, &m_displayPosted);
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
