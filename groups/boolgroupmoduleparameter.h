#pragma once

#include "groupmoduleparameter.h"
#include "boolparaminterface.h"

// A group's bool setting of its member inputs as the views see it.
class BoolGroupModuleParameter : public BoolParamInterface
{
    Q_OBJECT

public:
    BoolGroupModuleParameter(Group *group, const QString &name, const QVariant &initial);

    bool value() const override;
    void actionSet(bool value) override;

    virtual void setValue(const QVariant &value);
    virtual QVariant variantValue() const;
    virtual QString slotPath() const;

    GroupModuleParameter<bool> *parameter() { return &m_parameter; }

private:
    GroupModuleParameter<bool> m_parameter;
};
