/*
 * Builds a shelf from three values it owns and a hide flag it reaches through a plain pointer. The
 * lease constructor creates the values on their slots and delegates to the other constructor,
 * which stores them.
 */
#include "firhighshelf.h"

#include "boolmachineparameter.h"
#include "doublemachineparameter.h"

FirHighShelf::FirHighShelf(ParamLease *lease, const QString &prefix, QObject *parent)
    : FirHighShelf(prefix, std::make_unique<DoubleMachineParameter>(lease, prefix + QStringLiteral("/freq")),
                   std::make_unique<DoubleMachineParameter>(lease, prefix + QStringLiteral("/gain")),
                   std::make_unique<BoolMachineParameter>(lease, prefix + QStringLiteral("/enable")), nullptr,
                   parent)
{
    // The delegated constructor has left the flag null. Only this path fills the owning pointer,
    // so a flag passed in from outside is not deleted with the shelf.
    m_ownedFreqHide = std::make_unique<BoolMachineParameter>(lease, prefix + QStringLiteral("/freq_hide"));
    m_freqHide = m_ownedFreqHide.get();
}

FirHighShelf::FirHighShelf(const QString &prefix, std::unique_ptr<DoubleParamInterface> freq,
                           std::unique_ptr<DoubleParamInterface> gain, std::unique_ptr<BoolParamInterface> enabled,
                           BoolParamInterface *freqHide, QObject *parent)
    : QObject(parent),
      m_freq(std::move(freq)),
      m_gain(std::move(gain)),
      m_enabled(std::move(enabled)),
      m_freqHide(freqHide)
{
    setObjectName(prefix);
}

FirHighShelf::~FirHighShelf() = default;
