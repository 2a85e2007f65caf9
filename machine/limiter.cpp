/*
 * Creates the parameters of an output's limiter under one prefix and picks the kind of voltage
 * threshold that fits the device family. The choice is made in one helper, used both at
 * construction and when setFamily() follows a model change. The other parameters stay in place
 * through such a change.
 */
#include "limiter.h"

#include "pelionvxthresholdvolts.h"

namespace {
// With the prefix "out/3/limiter", a processor uses the slot "out/3/limiter/vx_threshold" together
// with the amplifier gain, an amplifier uses "out/3/limiter/vx_threshold_volts" alone.
std::unique_ptr<DoubleParamInterface> makeVxThreshold(ParamLease *lease, bool isProcessor,
                                                      DoubleParamInterface *amplifierGain, const QString &prefix)
{
    if (isProcessor)
        return std::make_unique<PelionVxThresholdVolts>(lease, prefix + QStringLiteral("/vx_threshold"),
                                                        amplifierGain);
    // The gain is not used in this branch.
    return std::make_unique<DoubleMachineParameter>(lease, prefix + QStringLiteral("/vx_threshold_volts"));
}
} // namespace

Limiter::Limiter(ParamLease *lease, bool isProcessor, DoubleParamInterface *amplifierGain, const QString &prefix)
    : ParamSubLease(lease),
      m_prefix(prefix),
      m_vxThresholdVolts(makeVxThreshold(this, isProcessor, amplifierGain, prefix)),
      m_vxThresholdHide(this, prefix + QStringLiteral("/vx_threshold_hide")),
      m_tmaxThreshold(this, prefix + QStringLiteral("/tmax_threshold")),
      m_tmaxAttack(this, prefix + QStringLiteral("/tmax_attack")),
      m_tmaxRelease(this, prefix + QStringLiteral("/tmax_release")),
      m_tmaxHaveGainReduction(this, prefix + QStringLiteral("/tmax_gain_reduction")),
      m_xmaxThreshold(this, prefix + QStringLiteral("/xmax_threshold")),
      m_xmaxFrequency(this, prefix + QStringLiteral("/xmax_freq")),
      m_xmaxMinFrequency(this, prefix + QStringLiteral("/xmax_min_freq")),
      m_xmaxHaveGainReduction(this, prefix + QStringLiteral("/xmax_gain_reduction")),
      m_ampProtecGainReduction(this, prefix + QStringLiteral("/amp_protec_gain_reduction")),
      m_driverProtecGainReduction(this, prefix + QStringLiteral("/amp_driver_protection"))
{
    setObjectName(prefix);
    // Activity lamps: as the meters, on the display clock.
    m_tmaxHaveGainReduction.setPacedForDisplay(true);
    m_xmaxHaveGainReduction.setPacedForDisplay(true);
    m_ampProtecGainReduction.setPacedForDisplay(true);
    m_driverProtecGainReduction.setPacedForDisplay(true);
}

Limiter::~Limiter() = default;

void Limiter::setFamily(bool isProcessor, DoubleParamInterface *amplifierGain)
{
    // Views may still hold the old threshold; the output has taken its slot
    // out of the registry (Output::onMachineModelChanged).
    m_vxThresholdVolts.release()->deleteLater();
    // The pointer was released above, so this assignment does not delete the old object at once.
    // The stored prefix gives the new threshold its place under the same output.
    m_vxThresholdVolts = makeVxThreshold(this, isProcessor, amplifierGain, m_prefix);
    // Sent after the replacement, so that a view reading the property again gets the new object.
    emit vxThresholdVoltsChanged();
}
