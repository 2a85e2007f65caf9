#pragma once

#include <QObject>

#include <memory>

#include "boolparaminterface.h"
#include "doubleparaminterface.h"

class ParamLease;

// An input's FIR high shelf. Unlike the other shelves it has a device
// switch of its own ("<prefix>/enable").
class FirHighShelf : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DoubleParamInterface *freq READ freq CONSTANT)
    Q_PROPERTY(DoubleParamInterface *gain READ gain CONSTANT)
    Q_PROPERTY(BoolParamInterface *enabled READ enabled CONSTANT)
    Q_PROPERTY(BoolParamInterface *freqHide READ freqHide CONSTANT)

public:
    // A channel's shelf on the slots "<prefix>/freq", "/gain", "/enable" and
    // "/freq_hide", registered with the lease.
    FirHighShelf(ParamLease *lease, const QString &prefix, QObject *parent = nullptr);
    // A shelf over values kept elsewhere (a group's): takes the three
    // values; freqHide is not owned and must outlive the shelf.
    FirHighShelf(const QString &prefix, std::unique_ptr<DoubleParamInterface> freq,
                 std::unique_ptr<DoubleParamInterface> gain, std::unique_ptr<BoolParamInterface> enabled,
                 BoolParamInterface *freqHide, QObject *parent = nullptr);
    ~FirHighShelf() override;

    DoubleParamInterface *freq() const { return m_freq.get(); }
    DoubleParamInterface *gain() const { return m_gain.get(); }
    BoolParamInterface *enabled() const { return m_enabled.get(); }
    BoolParamInterface *freqHide() const { return m_freqHide; }

private:
    std::unique_ptr<DoubleParamInterface> m_freq;
    std::unique_ptr<DoubleParamInterface> m_gain;
    std::unique_ptr<BoolParamInterface> m_enabled;
    std::unique_ptr<BoolParamInterface> m_ownedFreqHide;
    BoolParamInterface *m_freqHide = nullptr;
};
