#pragma once

#include "stringparaminterface.h"

// A text that only the program sets (setValue); the views cannot change it.
class VolatileStringParameter : public StringParamInterface
{
    Q_OBJECT

public:
    VolatileStringParameter() = default;

    QString value() const override;
    void actionSet(const QString &value) override;

    // Emits valueChanged() when the text differs.
    virtual void setValue(const QString &value);

private:
    QString m_value;
};
