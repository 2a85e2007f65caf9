/*
 * Builds an equaliser cell from three owned values and a switch that works on the gain; the lease
 * constructor creates the values itself and delegates the common wiring to the other.
 */
#include "parametric.h"

#include "boolmachineparameter.h"
#include "cellenablewithgain.h"
#include "doublemachineparameter.h"

Parametric::Parametric(ParamLease *lease, const QString &prefix, QObject *parent)
    : Parametric(prefix, std::make_unique<DoubleMachineParameter>(lease, prefix + QStringLiteral("/freq")),
                 std::make_unique<DoubleMachineParameter>(lease, prefix + QStringLiteral("/gain")),
                 std::make_unique<DoubleMachineParameter>(lease, prefix + QStringLiteral("/width")), nullptr,
                 parent)
{
    // The delegated constructor has already run with a null freqHide, so the cell makes and owns
    // its flag here.
    m_ownedFreqHide = std::make_unique<BoolMachineParameter>(lease, prefix + QStringLiteral("/freq_hide"));
    m_freqHide = m_ownedFreqHide.get();
}

// The switch takes m_gain, not the moved-from argument; m_gain must stay declared before
// m_enabled.
Parametric::Parametric(const QString &prefix, std::unique_ptr<DoubleParamInterface> freq,
                       std::unique_ptr<DoubleParamInterface> gain, std::unique_ptr<DoubleParamInterface> width,
                       BoolParamInterface *freqHide, QObject *parent)
    : QObject(parent),
      m_freq(std::move(freq)),
      m_gain(std::move(gain)),
      m_width(std::move(width)),
      m_enabled(std::make_unique<CellEnableWithGain>(m_gain.get())),
      m_freqHide(freqHide)
{
    setObjectName(prefix);
}

Parametric::~Parametric() = default;
