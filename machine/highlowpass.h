#pragma once

#include "boolmachineparameter.h"
#include "cellenablewithfreq.h"
#include "doublemachineparameter.h"
#include "paramsublease.h"
#include "selectmachineparameter.h"

// A high-pass or low-pass crossover filter of a channel. Its "enabled" switch
// has no slot of its own: off parks the corner frequency at the edge of the
// audio range (see CellEnableWithFreq).
class HighLowPass : public ParamSubLease
{
    Q_OBJECT
    Q_PROPERTY(DoubleParamInterface *freq READ freq CONSTANT)
    Q_PROPERTY(SelectParamInterface *type READ type CONSTANT)
    Q_PROPERTY(BoolParamInterface *enabled READ enabled CONSTANT)
    Q_PROPERTY(bool isLow READ isLow NOTIFY isLowChanged)
    Q_PROPERTY(BoolParamInterface *freqHide READ freqHide CONSTANT)
    Q_PROPERTY(BoolParamInterface *typeHide READ typeHide CONSTANT)

public:
    // The slots are "<prefix>/freq", "<prefix>/type" and their hide flags.
    HighLowPass(ParamLease *lease, const QString &prefix, bool isLow);

    DoubleParamInterface *freq() { return &m_freq; }
    SelectParamInterface *type() { return &m_type; }
    BoolParamInterface *enabled() { return &m_enabled; }
    bool isLow() const { return m_isLow; }
    BoolParamInterface *freqHide() { return &m_freqHide; }
    BoolParamInterface *typeHide() { return &m_typeHide; }

signals:
    // Declared for the views; the filter's side never changes.
    void isLowChanged();

private:
    const bool m_isLow;
    DoubleMachineParameter m_freq;
    SelectMachineParameter m_type;
    CellEnableWithFreq m_enabled;
    BoolMachineParameter m_freqHide;
    BoolMachineParameter m_typeHide;
};
