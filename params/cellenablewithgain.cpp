#include "cellenablewithgain.h"

#include "doubleparaminterface.h"

CellEnableWithGain::CellEnableWithGain(DoubleParamInterface *gain) : m_gain(gain)
{
    connect(m_gain, &DoubleParamInterface::valueChanged, this, &CellEnableWithGain::onGainChanged);
}

bool CellEnableWithGain::value() const
{
    return m_enabled;
}

void CellEnableWithGain::actionSet(bool value)
{
    if (value == m_enabled)
        return;
    // Stored first: an offline machine echoes the gain write at once, and
    // that echo must find the switch already in its new state.
    m_enabled = value;
    if (value) {
        m_gain->actionSet(m_rememberedGain);
    } else {
        m_rememberedGain = m_gain->value();
        m_gain->actionSet(OffGain);
    }
    emit valueChanged();
}

void CellEnableWithGain::onGainChanged()
{
    // Written as "not equal" so that a NaN gain also switches on.
    if (m_gain->value() != OffGain)
        actionSet(true);
}
