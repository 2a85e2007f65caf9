#pragma once

#include <QObject>
#include <QString>

// A text setting as the views see it.
// Its owner is the model object that publishes it: QML reaches it only
// through properties, which never pass an object to the engine's care.
class StringParamInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY valueChanged)

public:
    virtual QString value() const = 0;
    Q_INVOKABLE virtual void actionSet(const QString &value) = 0;

signals:
    void valueChanged();
    void refreshed();
};
