/*
 * Maps frequency to a logarithmic word and back: 10 kHz is word 4000, 100 Hz is -4000.
 */
#include "freqconv.h"

#include <cmath>

QVariant FreqConv::decode(const SlotValue &value) const
{
    return 1000.0 * std::pow(10.0, value.word / 4000.0);
}

SlotValue FreqConv::encode(const QVariant &value) const
{
    const double f = value.toDouble();
    // Zero and negative values have no logarithm, so they take the lowest word.
    if (f <= 0.0)
        return SlotValue(qint16(-32768));
    return SlotValue(roundToWord(4000.0 * std::log10(f / 1000.0)));
}
