#pragma once

#include "doubleparaminterface.h"
#include "pacedmachineparameter.h"

// A machine-backed numeric setting.
class DoubleMachineParameter final : public PacedMachineParameter<DoubleParamInterface, double>
{
    Q_OBJECT

public:
    using PacedMachineParameter::PacedMachineParameter;
};
