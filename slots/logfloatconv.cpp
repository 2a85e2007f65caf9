#include "logfloatconv.h"

#include <cmath>

namespace {
// 10^-8.192: the smallest value, whose code is exactly -32768.
constexpr double kFloor = 6.426877173170194e-09;
}

QVariant LogFloatConv::decode(const SlotValue &value) const
{
    return std::pow(10.0, value.word / 4000.0);
}

SlotValue LogFloatConv::encode(const QVariant &value) const
{
    double x = value.toDouble();
    if (!(x > kFloor)) // also catches NaN
        x = kFloor;
    return SlotValue(roundToWord(4000.0 * std::log10(x)));
}
