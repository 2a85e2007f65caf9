#pragma once

#include "paramsublease.h"

class SyncOutput;
class SyncOutputSet;

// The lease of an output's parameters whose writes follow the output's link:
// a write reaches every output sharing the owning output's sync id, except
// for polarity, which stays on the owning output.
class SynchronizingSubLease : public ParamSubLease
{
    Q_OBJECT

public:
    // The machine is the parent lease; the output and the output set are not
    // owned and must outlive this lease (the machine owns all three).
    SynchronizingSubLease(const SyncOutput *output, ParamLease *machine, const SyncOutputSet *outputs);

    void writeParameter(const QString &path, const QVariant &value) override;

private:
    const SyncOutput *m_output;
    const SyncOutputSet *m_outputs;
};
