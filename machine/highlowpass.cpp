#include "highlowpass.h"

#include "codectable.h"

HighLowPass::HighLowPass(ParamLease *lease, const QString &prefix, bool isLow)
    : ParamSubLease(lease),
      m_isLow(isLow),
      m_freq(this, prefix + QStringLiteral("/freq")),
      m_type(this, prefix + QStringLiteral("/type"), CodecTable::filterTypes()),
      // A low-pass filter is switched off by moving its corner to the top.
      m_enabled(&m_freq, isLow),
      m_freqHide(this, prefix + QStringLiteral("/freq_hide")),
      m_typeHide(this, prefix + QStringLiteral("/type_hide"))
{
    setObjectName(prefix);
}
