#pragma once

#include <QObject>

// A numeric setting as the views see it.
class DoubleParamInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    DoubleParamInterface();

    virtual double value() const = 0;
    Q_INVOKABLE virtual void actionSet(double value) = 0;

signals:
    void valueChanged();
};
