#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class Parameter;

// Where parameters register by slot path and send their writes. The root of
// a chain of leases is the machine, which owns the path registry, talks to
// the device and hands every received value to the registered parameter.
class ParamLease : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Files the parameter under the path, replacing an earlier registration.
    virtual void registerParameter(const QString &path, Parameter *parameter) = 0;
    virtual void unregisterParameter(const QString &path) = 0;
    virtual void writeParameter(const QString &path, const QVariant &value) = 0;
};
