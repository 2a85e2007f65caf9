#pragma once

#include <QObject>

// A boolean setting as the views see it.
class BoolParamInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)

public:
    BoolParamInterface();

    virtual bool value() const = 0;
    Q_INVOKABLE virtual void actionSet(bool value) = 0;

signals:
    void valueChanged();
};
