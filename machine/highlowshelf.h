#pragma once

#include <QObject>

#include <memory>

#include "boolparaminterface.h"
#include "doubleparaminterface.h"

class ParamLease;

// A low or high shelving filter. Its "enabled" switch has no slot of its
// own: off sets the gain to 0 dB and remembers it (see CellEnableWithGain).
class HighLowShelf : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DoubleParamInterface *freq READ freq CONSTANT)
    Q_PROPERTY(DoubleParamInterface *slope READ slope CONSTANT)
    Q_PROPERTY(DoubleParamInterface *gain READ gain CONSTANT)
    Q_PROPERTY(BoolParamInterface *enabled READ enabled CONSTANT)
    Q_PROPERTY(BoolParamInterface *freqHide READ freqHide CONSTANT)

public:
    // A channel's shelf on the slots "<prefix>/freq", "/slope", "/gain" and
    // "/freq_hide", registered with the lease.
    HighLowShelf(ParamLease *lease, const QString &prefix, QObject *parent = nullptr);
    // A shelf over values kept elsewhere (a group's): takes the three
    // values; freqHide is not owned and must outlive the shelf.
    HighLowShelf(const QString &prefix, std::unique_ptr<DoubleParamInterface> freq,
                 std::unique_ptr<DoubleParamInterface> slope, std::unique_ptr<DoubleParamInterface> gain,
                 BoolParamInterface *freqHide, QObject *parent = nullptr);
    ~HighLowShelf() override;

    DoubleParamInterface *freq() const { return m_freq.get(); }
    DoubleParamInterface *slope() const { return m_slope.get(); }
    DoubleParamInterface *gain() const { return m_gain.get(); }
    BoolParamInterface *enabled() const { return m_enabled.get(); }
    BoolParamInterface *freqHide() const { return m_freqHide; }

private:
    // Declared so that the switch goes before the gain it watches.
    std::unique_ptr<DoubleParamInterface> m_freq;
    std::unique_ptr<DoubleParamInterface> m_slope;
    std::unique_ptr<DoubleParamInterface> m_gain;
    std::unique_ptr<BoolParamInterface> m_enabled;
    std::unique_ptr<BoolParamInterface> m_ownedFreqHide;
    BoolParamInterface *m_freqHide = nullptr;
};
