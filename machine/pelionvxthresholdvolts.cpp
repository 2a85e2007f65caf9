/*
 * Converts a limiter threshold between its decibel slot and volts, reading the amplifier gain
 * afresh each time and storing no volts.
 */
#include "pelionvxthresholdvolts.h"

#include <QDebug>

#include <cmath>

PelionVxThresholdVolts::PelionVxThresholdVolts(ParamLease *lease, const QString &thresholdPath,
                                               DoubleParamInterface *amplifierGain)
    : m_threshold(lease, thresholdPath), m_amplifierGain(amplifierGain)
{
    connect(&m_threshold, &DoubleParamInterface::valueChanged, this, &DoubleParamInterface::valueChanged);
    connect(m_amplifierGain, &DoubleParamInterface::valueChanged, this, &DoubleParamInterface::valueChanged);
}

double PelionVxThresholdVolts::value() const
{
    // A gain of 32 dB and a threshold of 0 dB give about 30.9 V.
    return std::pow(10.0, (m_amplifierGain->value() + m_threshold.value()) / 20.0) * ReferenceVolts;
}

// The negated comparison rejects NaN along with zero and negatives.
void PelionVxThresholdVolts::actionSet(double volts)
{
    // No decibel value stands for these; sending one would be garbage.
    if (!(volts > 0.0) || !std::isfinite(volts)) {
        qWarning() << "vx threshold: invalid volts dropped" << volts << m_threshold.slotPath();
        return;
    }
    // Inverse of value(): 7.75 V at 32 dB gain gives 20 - 32 = -12 dB.
    m_threshold.actionSet(20.0 * std::log10(volts / ReferenceVolts) - m_amplifierGain->value());
}
