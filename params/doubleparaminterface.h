#pragma once

#include <QObject>

// A numeric setting as the views see it.
// Its owner is the model object that publishes it: QML reaches it only
// through properties, which never pass an object to the engine's care.
class DoubleParamInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    virtual double value() const = 0;
    Q_INVOKABLE virtual void actionSet(double value) = 0;

signals:
    void valueChanged();
};
