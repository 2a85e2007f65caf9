/*
 * Holds a number set at construction, so valueChanged() is never emitted here.
 */
#include "constdoublevalue.h"

ConstDoubleValue::ConstDoubleValue(double value) : m_value(value) {}

double ConstDoubleValue::value() const
{
    return m_value;
}

void ConstDoubleValue::actionSet(double)
{
}
