#pragma once

#include "boolparaminterface.h"

class DoubleParamInterface;

// The "enabled" switch of an equaliser or shelving cell. The device has no
// such slot: off means a gain of 0 dB, and the gain before is remembered so
// that switching on restores it. A non-zero gain from the device switches on.
class CellEnableWithGain : public BoolParamInterface
{
    Q_OBJECT

public:
    static constexpr double OffGain = 0.0;

    // The gain is not owned and must outlive the switch.
    explicit CellEnableWithGain(DoubleParamInterface *gain);

    bool value() const override;
    void actionSet(bool value) override;

private:
    void onGainChanged();

    DoubleParamInterface *m_gain;
    double m_rememberedGain = 0.0;
    bool m_enabled = true;
};
