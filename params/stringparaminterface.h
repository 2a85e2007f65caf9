#pragma once

#include <QObject>
#include <QString>

// A text setting as the views see it.
class StringParamInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY valueChanged)

public:
    StringParamInterface();

    virtual QString value() const = 0;
    Q_INVOKABLE virtual void actionSet(const QString &value) = 0;

signals:
    void valueChanged();
    void refreshed();
};
