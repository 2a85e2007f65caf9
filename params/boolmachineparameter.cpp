/*
 * Presents one bool slot of a machine to the views. Reads and writes go straight to m_parameter,
 * which reports changes through onParameterChanged(). From there valueChanged goes out at once or,
 * when paced, through DisplayPacer, which shares the m_displayPosted mark with this object.
 */
#include "boolmachineparameter.h"

#include "displaypacer.h"

#include <QMetaMethod>

BoolMachineParameter::BoolMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial)
    : m_parameter(this, [](QObject *owner) { static_cast<BoolMachineParameter *>(owner)->onParameterChanged(); },
                  lease, path, initial)
{
}

// A waiting post holds plain pointers to this object and its mark; left in the list, the next tick
// would call into freed memory.
BoolMachineParameter::~BoolMachineParameter()
{
    DisplayPacer::cancel(this, &m_displayPosted);
}

void BoolMachineParameter::connectNotify(const QMetaMethod &signal)
{
    static const QMetaMethod changed = QMetaMethod::fromSignal(&BoolParamInterface::valueChanged);
    m_viewers.connectNotified(signal, changed);
}

void BoolMachineParameter::disconnectNotify(const QMetaMethod &signal)
{
    // Qt passes an invalid method when a disconnect names no signal, so `signal` may be neither
    // `changed` nor another signal.
    static const QMetaMethod changed = QMetaMethod::fromSignal(&BoolParamInterface::valueChanged);
    m_viewers.disconnectNotified(signal, changed);
}

void BoolMachineParameter::onParameterChanged()
{
    if (!m_paced) {
        emit valueChanged();
        return;
    }
    // A view made later reads the value when it binds to it.
    if (!m_viewers.any())
        return;
    // Three changes within one interval give one valueChanged.
    DisplayPacer::post(
        this, [](QObject *target) { emit static_cast<BoolMachineParameter *>(target)->valueChanged(); }, &m_displayPosted);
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
