#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// A choice from a fixed list of texts as the views see it.
// Its owner is the model object that publishes it: QML reaches it only
// through properties, which never pass an object to the engine's care.
class SelectParamInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY valueChanged)
    Q_PROPERTY(QStringList enumeration READ enumeration CONSTANT)

public:
    virtual QString value() const = 0;
    virtual QStringList enumeration() const = 0;
    Q_INVOKABLE virtual void actionSet(const QString &value) = 0;

signals:
    void valueChanged();
};
