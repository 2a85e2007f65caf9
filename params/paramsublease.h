#pragma once

#include <QPointer>

#include "paramlease.h"

// A lease that forwards everything to its parent lease (which is also its
// QObject parent); machine modules derive from it.
class ParamSubLease : public ParamLease
{
    Q_OBJECT

public:
    explicit ParamSubLease(ParamLease *parent);

    void registerParameter(const QString &path, Parameter *parameter) override;
    void unregisterParameter(const QString &path) override;
    void writeParameter(const QString &path, const QVariant &value) override;

    ParamLease *parentLease() const { return m_parent; }

private:
    // Guarded: when the parent is being destroyed it deletes this lease as a
    // child, and the parameters going down with it must not call back into it.
    QPointer<ParamLease> m_parent;
};
