#pragma once

#include "groupmoduleparameter.h"
#include "doubleparaminterface.h"

// A group's double setting of its member inputs as the views see it.
class DoubleGroupModuleParameter : public DoubleParamInterface
{
    Q_OBJECT

public:
    DoubleGroupModuleParameter(Group *group, const QString &name, const QVariant &initial);

    double value() const override;
    void actionSet(double value) override;

    virtual void setValue(const QVariant &value);
    virtual QVariant variantValue() const;
    virtual QString slotPath() const;

    GroupModuleParameter<double> *parameter() { return &m_parameter; }

private:
    GroupModuleParameter<double> m_parameter;
};
