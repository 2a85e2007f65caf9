#pragma once

#include "stringparaminterface.h"
#include "machineparameter.h"

// A machine-backed text setting: value() is the parameter's, actionSet() asks
// the machine to write, and valueChanged() follows when the value comes back.
// Only valueChanged() is relayed, never refreshed().
class StringMachineParameter : public StringParamInterface
{
    Q_OBJECT

public:
    StringMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial = QVariant());

    QString value() const override;
    void actionSet(const QString & value) override;

    virtual void setValue(const QVariant &value);
    virtual QVariant variantValue() const;
    virtual QString slotPath() const;

    Parameter *parameter() { return &m_parameter; }

private:
    OwnedMachineParameter<QString> m_parameter;
};
