#pragma once

#include "selectparaminterface.h"

// A choice fixed to one text, offered as the only choice; actionSet() ignores the request.
class ConstSelectValue : public SelectParamInterface
{
    Q_OBJECT

public:
    explicit ConstSelectValue(const QString &value);

    QString value() const override;
    QStringList enumeration() const override;
    void actionSet(const QString &value) override;

private:
    const QString m_value;
};
