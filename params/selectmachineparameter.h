#pragma once

#include "machineparameter.h"
#include "selectparaminterface.h"

// A machine-backed choice. A text outside the choices is still sent; the
// slot's conversion turns it into the first choice, which the device reports.
class SelectMachineParameter : public SelectParamInterface
{
    Q_OBJECT

public:
    SelectMachineParameter(ParamLease *lease, const QString &path, const QStringList &choices,
                           const QVariant &initial = QVariant());

    QString value() const override;
    QStringList enumeration() const override;
    void actionSet(const QString &value) override;

    virtual void setValue(const QVariant &value);
    virtual QVariant variantValue() const;
    virtual QString slotPath() const;

    Parameter *parameter() { return &m_parameter; }

private:
    OwnedMachineParameter<QString> m_parameter;
    const QStringList m_choices;
};
