/*
 * Turns a double into a device word, checking limits before the narrowing cast.
 */
#include "slotconv.h"

#include <cmath>

qint16 SlotConv::roundToWord(double x)
{
    if (std::isnan(x))
        return 32767;
    if (x <= -32768.0)
        return -32768;
    if (x >= 32767.0)
        return 32767;
    return static_cast<qint16>(std::floor(x + 0.5));
}
