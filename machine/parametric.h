#pragma once

#include <QObject>

#include <memory>

#include "boolparaminterface.h"
#include "doubleparaminterface.h"

class ParamLease;

// One parametric equaliser cell. Its "enabled" switch has no slot of its
// own: off sets the gain to 0 dB and remembers it (see CellEnableWithGain).
class Parametric : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DoubleParamInterface *freq READ freq CONSTANT)
    Q_PROPERTY(DoubleParamInterface *gain READ gain CONSTANT)
    Q_PROPERTY(DoubleParamInterface *width READ width CONSTANT)
    Q_PROPERTY(BoolParamInterface *enabled READ enabled CONSTANT)
    Q_PROPERTY(BoolParamInterface *freqHide READ freqHide CONSTANT)

public:
    // A channel's cell on the slots "<prefix>/freq", "/gain", "/width" and
    // "/freq_hide", registered with the lease.
    Parametric(ParamLease *lease, const QString &prefix, QObject *parent = nullptr);
    // A cell over values kept elsewhere (a group's): takes the three values;
    // freqHide is not owned and must outlive the cell.
    Parametric(const QString &prefix, std::unique_ptr<DoubleParamInterface> freq,
               std::unique_ptr<DoubleParamInterface> gain, std::unique_ptr<DoubleParamInterface> width,
               BoolParamInterface *freqHide, QObject *parent = nullptr);
    ~Parametric() override;

    DoubleParamInterface *freq() const { return m_freq.get(); }
    DoubleParamInterface *gain() const { return m_gain.get(); }
    DoubleParamInterface *width() const { return m_width.get(); }
    BoolParamInterface *enabled() const { return m_enabled.get(); }
    BoolParamInterface *freqHide() const { return m_freqHide; }

private:
    // Declared so that the switch goes before the gain it watches.
    std::unique_ptr<DoubleParamInterface> m_freq;
    std::unique_ptr<DoubleParamInterface> m_gain;
    std::unique_ptr<DoubleParamInterface> m_width;
    std::unique_ptr<BoolParamInterface> m_enabled;
    std::unique_ptr<BoolParamInterface> m_ownedFreqHide;
    BoolParamInterface *m_freqHide = nullptr;
};
