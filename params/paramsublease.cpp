/*
 * Forwards registrations, removals and writes to the parent lease with the path unchanged; once
 * the parent is gone, these calls silently do nothing.
 */
#include "paramsublease.h"

ParamSubLease::ParamSubLease(ParamLease *parent) : ParamLease(parent), m_parent(parent) {}

void ParamSubLease::registerParameter(const QString &path, Parameter *parameter)
{
    if (m_parent)
        m_parent->registerParameter(path, parameter);
}

void ParamSubLease::unregisterParameter(const QString &path)
{
    if (m_parent)
        m_parent->unregisterParameter(path);
}

void ParamSubLease::writeParameter(const QString &path, const QVariant &value)
{
    if (m_parent)
        m_parent->writeParameter(path, value);
}
