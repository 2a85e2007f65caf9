/*
 * Builds a shelving filter from three values and a switch derived from the gain, either on a
 * channel's own slots or over values handed in by the caller. The slot constructor delegates to
 * the other one, so the wiring of the switch exists once.
 */
#include "highlowshelf.h"

#include "boolmachineparameter.h"
#include "cellenablewithgain.h"
#include "doublemachineparameter.h"

HighLowShelf::HighLowShelf(ParamLease *lease, const QString &prefix, QObject *parent)
    : HighLowShelf(prefix, std::make_unique<DoubleMachineParameter>(lease, prefix + QStringLiteral("/freq")),
                   std::make_unique<DoubleMachineParameter>(lease, prefix + QStringLiteral("/slope")),
                   std::make_unique<DoubleMachineParameter>(lease, prefix + QStringLiteral("/gain")), nullptr,
                   parent)
{
    // The delegated constructor was given null, so the flag is set here: one member owns it, the
    // other is the plain pointer that freqHide() returns in both cases.
    m_ownedFreqHide = std::make_unique<BoolMachineParameter>(lease, prefix + QStringLiteral("/freq_hide"));
    m_freqHide = m_ownedFreqHide.get();
}

HighLowShelf::HighLowShelf(const QString &prefix, std::unique_ptr<DoubleParamInterface> freq,
                           std::unique_ptr<DoubleParamInterface> slope, std::unique_ptr<DoubleParamInterface> gain,
                           BoolParamInterface *freqHide, QObject *parent)
    : QObject(parent),
      m_freq(std::move(freq)),
      m_slope(std::move(slope)),
      m_gain(std::move(gain)),
      m_enabled(std::make_unique<CellEnableWithGain>(m_gain.get())),
      m_freqHide(freqHide)
{
    // The switch above was built on m_gain.get(), so m_gain has to stay declared before m_enabled.
    setObjectName(prefix);
}

HighLowShelf::~HighLowShelf() = default;
