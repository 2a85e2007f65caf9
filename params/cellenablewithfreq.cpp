/*
 * Derives an on/off switch from a corner frequency, writing the edge of the range for off and the
 * remembered frequency for on.
 */
#include "cellenablewithfreq.h"

#include "doubleparaminterface.h"

CellEnableWithFreq::CellEnableWithFreq(DoubleParamInterface *freq, bool high) : m_freq(freq), m_high(high)
{
    connect(m_freq, &DoubleParamInterface::valueChanged, this, &CellEnableWithFreq::onFreqChanged);
}

bool CellEnableWithFreq::value() const
{
    return m_enabled;
}

void CellEnableWithFreq::actionSet(bool value)
{
    if (value == m_enabled)
        return;
    // Stored first: an offline machine echoes the write at once.
    m_enabled = value;
    if (value) {
        m_freq->actionSet(m_rememberedFreq);
    } else {
        // Must be read before the write below replaces it: 80 Hz is kept, then 20 Hz written.
        m_rememberedFreq = m_freq->value();
        m_freq->actionSet(m_high ? HighOffFreq : LowOffFreq);
    }
    emit valueChanged();
}

void CellEnableWithFreq::onFreqChanged()
{
    const double f = m_freq->value();
    // Strict bounds keep the echo of an off write from switching on again.
    if (f > LowOffFreq && f < HighOffFreq)
        actionSet(true);
}
