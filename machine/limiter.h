#pragma once

#include <memory>

#include "boolmachineparameter.h"
#include "doublemachineparameter.h"
#include "paramsublease.h"

// An output's limiter. The processors report limiting through the two
// booleans, the amplifiers through the two gain reductions; the slot map of
// the model decides which of the slots a device has.
class Limiter : public ParamSubLease
{
    Q_OBJECT
    Q_PROPERTY(DoubleParamInterface *vxThresholdVolts READ vxThresholdVolts NOTIFY vxThresholdVoltsChanged)
    Q_PROPERTY(BoolParamInterface *vxThresholdHide READ vxThresholdHide CONSTANT)
    Q_PROPERTY(DoubleParamInterface *tmaxThreshold READ tmaxThreshold CONSTANT)
    Q_PROPERTY(DoubleParamInterface *tmaxAttack READ tmaxAttack CONSTANT)
    Q_PROPERTY(DoubleParamInterface *tmaxRelease READ tmaxRelease CONSTANT)
    Q_PROPERTY(BoolParamInterface *tmaxHaveGainReduction READ tmaxHaveGainReduction CONSTANT)
    Q_PROPERTY(DoubleParamInterface *xmaxThreshold READ xmaxThreshold CONSTANT)
    Q_PROPERTY(DoubleParamInterface *xmaxFrequency READ xmaxFrequency CONSTANT)
    Q_PROPERTY(DoubleParamInterface *xmaxMinFrequency READ xmaxMinFrequency CONSTANT)
    Q_PROPERTY(BoolParamInterface *xmaxHaveGainReduction READ xmaxHaveGainReduction CONSTANT)
    Q_PROPERTY(DoubleParamInterface *ampProtecGainReduction READ ampProtecGainReduction CONSTANT)
    Q_PROPERTY(DoubleParamInterface *driverProtecGainReduction READ driverProtecGainReduction CONSTANT)

public:
    // Slots under the prefix ("out/%d/limiter"). A processor shows its
    // threshold in volts through the output's amplifier gain (not owned,
    // must outlive the limiter); an amplifier has a volts slot of its own.
    Limiter(ParamLease *lease, bool isProcessor, DoubleParamInterface *amplifierGain, const QString &prefix);
    ~Limiter() override;

    // After a model change to the other family: the threshold in volts is
    // rebuilt for it (the old one is deleted later, as views may hold it).
    void setFamily(bool isProcessor, DoubleParamInterface *amplifierGain);

    DoubleParamInterface *vxThresholdVolts() { return m_vxThresholdVolts.get(); }
    BoolParamInterface *vxThresholdHide() { return &m_vxThresholdHide; }
    DoubleParamInterface *tmaxThreshold() { return &m_tmaxThreshold; }
    DoubleParamInterface *tmaxAttack() { return &m_tmaxAttack; }
    DoubleParamInterface *tmaxRelease() { return &m_tmaxRelease; }
    BoolParamInterface *tmaxHaveGainReduction() { return &m_tmaxHaveGainReduction; }
    DoubleParamInterface *xmaxThreshold() { return &m_xmaxThreshold; }
    DoubleParamInterface *xmaxFrequency() { return &m_xmaxFrequency; }
    DoubleParamInterface *xmaxMinFrequency() { return &m_xmaxMinFrequency; }
    BoolParamInterface *xmaxHaveGainReduction() { return &m_xmaxHaveGainReduction; }
    DoubleParamInterface *ampProtecGainReduction() { return &m_ampProtecGainReduction; }
    DoubleParamInterface *driverProtecGainReduction() { return &m_driverProtecGainReduction; }

signals:
    void vxThresholdVoltsChanged();

private:
    const QString m_prefix;
    std::unique_ptr<DoubleParamInterface> m_vxThresholdVolts;
    BoolMachineParameter m_vxThresholdHide;
    DoubleMachineParameter m_tmaxThreshold;
    DoubleMachineParameter m_tmaxAttack;
    DoubleMachineParameter m_tmaxRelease;
    BoolMachineParameter m_tmaxHaveGainReduction;
    DoubleMachineParameter m_xmaxThreshold;
    DoubleMachineParameter m_xmaxFrequency;
    DoubleMachineParameter m_xmaxMinFrequency;
    BoolMachineParameter m_xmaxHaveGainReduction;
    DoubleMachineParameter m_ampProtecGainReduction;
    DoubleMachineParameter m_driverProtecGainReduction;
};
