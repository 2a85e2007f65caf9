/*
 * Presents one double slot of a machine to the views, with m_parameter as the source of each read
 * and the target of each write. Connections to valueChanged are passed on to m_viewers, and a
 * paced change is posted to DisplayPacer just when a viewer is there.
 */
#include "doublemachineparameter.h"

#include "displaypacer.h"

#include <QMetaMethod>

// The callback receives its owner as a plain QObject; the cast back holds because `this` is handed
// over beside it.
DoubleMachineParameter::DoubleMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial)
    : m_parameter(this, [](QObject *owner) { static_cast<DoubleMachineParameter *>(owner)->onParameterChanged(); },
                  lease, path, initial)
{
}

DoubleMachineParameter::~DoubleMachineParameter()
{
    DisplayPacer::cancel(this, &m_displayPosted);
}

void DoubleMachineParameter::connectNotify(const QMetaMethod &signal)
{
    static const QMetaMethod changed = QMetaMethod::fromSignal(&DoubleParamInterface::valueChanged);
    m_viewers.connectNotified(signal, changed);
}

void DoubleMachineParameter::disconnectNotify(const QMetaMethod &signal)
{
    static const QMetaMethod changed = QMetaMethod::fromSignal(&DoubleParamInterface::valueChanged);
    m_viewers.disconnectNotified(signal, changed);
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
    // The mark is cleared before the signal goes out, so a change made by a handler is posted
    // again for the next tick.
    DisplayPacer::post(
        this, [](QObject *target) { emit static_cast<DoubleMachineParameter *>(target)->valueChanged(); }, &m_displayPosted);
}

// Asked anew on each call, so a handler run by a later tick gets the value of that moment.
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
