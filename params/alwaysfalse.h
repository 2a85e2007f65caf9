#pragma once

#include "boolparaminterface.h"

// A boolean that is always false, for controls without a hide slot.
class AlwaysFalse : public BoolParamInterface
{
    Q_OBJECT

public:
    static constexpr int SharedCount = 3;

    AlwaysFalse() = default;

    // One of the three process-wide instances (index 0 .. 2; others give
    // the first). They live until the process ends.
    static AlwaysFalse *shared(int index);

    bool value() const override;
    void actionSet(bool value) override;
};
