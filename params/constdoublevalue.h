#pragma once

#include "doubleparaminterface.h"

// A fixed number shown where a model has no setting; actionSet() ignores the request.
class ConstDoubleValue : public DoubleParamInterface
{
    Q_OBJECT

public:
    explicit ConstDoubleValue(double value);

    double value() const override;
    void actionSet(double value) override;

private:
    const double m_value;
};
