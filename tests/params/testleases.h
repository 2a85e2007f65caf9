#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "paramlease.h"
#include "slotmap.h"

class Parameter;

// A root lease with the machine's path registry: a later registration
// replaces an earlier one, unregistering an unknown path is reported, and
// received values go to the parameter registered under their path. Every
// write is recorded.
class TestRootLease : public ParamLease
{
    Q_OBJECT

public:
    using Write = QPair<QString, QVariant>;

    void registerParameter(const QString &path, Parameter *parameter) override;
    void unregisterParameter(const QString &path) override;

    // A value as received from the device; dropped for an unregistered path.
    void deliver(const QString &path, const QVariant &value);
    Parameter *registered(const QString &path) const { return m_parameters.value(path); }

    QList<Write> writes;

protected:
    QHash<QString, Parameter *> m_parameters;
};

// Behaves like a machine without a device connection: a write runs through
// the slot's conversion and back and is delivered at once.
class OfflineTestLease : public TestRootLease
{
    Q_OBJECT

public:
    explicit OfflineTestLease(const QString &modelName = QStringLiteral("Pelion"));

    void writeParameter(const QString &path, const QVariant &value) override;

private:
    const SlotMap &m_map;
};

// Behaves like a connected machine: writes are only recorded (sent); values
// arrive later through deliver(), as the device's answer.
class ConnectedTestLease : public TestRootLease
{
    Q_OBJECT

public:
    void writeParameter(const QString &path, const QVariant &value) override;
};
