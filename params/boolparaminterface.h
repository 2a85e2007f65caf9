#pragma once

#include <QObject>

// A boolean setting as the views see it.
// Its owner is the model object that publishes it: QML reaches it only
// through properties, which never pass an object to the engine's care.
class BoolParamInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)

public:
    virtual bool value() const = 0;
    Q_INVOKABLE virtual void actionSet(bool value) = 0;

signals:
    void valueChanged();
};
