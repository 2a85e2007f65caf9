#pragma once

#include "doubleparaminterface.h"
#include "machineparameter.h"

// A machine-backed numeric setting: value() is the parameter's, actionSet() asks
// the machine to write, and valueChanged() follows when the value comes back.
class DoubleMachineParameter : public DoubleParamInterface
{
    Q_OBJECT

public:
    DoubleMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial = QVariant());

    double value() const override;
    void actionSet(double value) override;

    virtual void setValue(const QVariant &value);
    virtual QVariant variantValue() const;
    virtual QString slotPath() const;

    Parameter *parameter() { return &m_parameter; }

private:
    MachineParameter<double> m_parameter;
};
