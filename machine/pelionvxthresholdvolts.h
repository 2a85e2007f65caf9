#pragma once

#include "doublemachineparameter.h"
#include "doubleparaminterface.h"

// A processor output's limiter threshold shown in volts. The device keeps it
// in decibels relative to the output's amplifier gain, so the volts depend
// on both and change when either does.
class PelionVxThresholdVolts : public DoubleParamInterface
{
    Q_OBJECT

public:
    // 0 dBu, in volts.
    static constexpr double ReferenceVolts = 0.775;

    // The threshold slot ("out/%d/limiter/vx_threshold") is registered with
    // the lease; the amplifier gain is not owned and must outlive this.
    PelionVxThresholdVolts(ParamLease *lease, const QString &thresholdPath, DoubleParamInterface *amplifierGain);

    double value() const override;
    void actionSet(double volts) override;

    DoubleMachineParameter *threshold() { return &m_threshold; }

private:
    DoubleMachineParameter m_threshold;
    DoubleParamInterface *m_amplifierGain;
};
