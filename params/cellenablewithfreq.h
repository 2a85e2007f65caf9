#pragma once

#include "boolparaminterface.h"

class DoubleParamInterface;

// The "enabled" switch of a high-pass or low-pass filter. The device has no
// such slot: off moves the corner to the edge of the audio range (20 Hz, or
// 25585 Hz with the high flag, as for a low-pass filter), remembering the
// frequency before so that switching on restores it. A frequency from the
// device strictly inside that range switches on.
class CellEnableWithFreq : public BoolParamInterface
{
    Q_OBJECT

public:
    static constexpr double LowOffFreq = 20.0;
    static constexpr double HighOffFreq = 25585.0;

    // The frequency is not owned and must outlive the switch.
    CellEnableWithFreq(DoubleParamInterface *freq, bool high);

    bool value() const override;
    void actionSet(bool value) override;

private:
    void onFreqChanged();

    DoubleParamInterface *m_freq;
    double m_rememberedFreq = 0.0;
    bool m_enabled = true;
    const bool m_high;
};
