/*
 * Presents a group's text parameter through the string interface, holding the parameter by value
 * so both share one lifetime.
 */
#pragma once

#include "groupparameter.h"
#include "stringparaminterface.h"

// A group's text (its name) as the views see it.
class StringGroupParameter : public StringParamInterface
{
    Q_OBJECT

public:
    StringGroupParameter(Group *group, const QString &name, const QVariant &initial);

    QString value() const override;
    void actionSet(const QString &value) override;

    virtual void setValue(const QVariant &value);
    virtual QVariant variantValue() const;
    virtual QString slotPath() const;

    // Points into this object: the caller must neither delete it nor outlive its owner.
    GroupParameter<QString> *parameter() { return &m_parameter; }

private:
    GroupParameter<QString> m_parameter;
};
