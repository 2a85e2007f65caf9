#pragma once

#include "boolparaminterface.h"
#include "pacedmachineparameter.h"

// A machine-backed boolean setting.
class BoolMachineParameter final : public PacedMachineParameter<BoolParamInterface, bool>
{
    Q_OBJECT

public:
    using PacedMachineParameter::PacedMachineParameter;
};
