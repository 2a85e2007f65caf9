#include "synchronizingsublease.h"

#include "syncoutput.h"
#include "syncoutputset.h"

SynchronizingSubLease::SynchronizingSubLease(const SyncOutput *output, ParamLease *machine,
                                             const SyncOutputSet *outputs)
    : ParamSubLease(machine), m_output(output), m_outputs(outputs)
{
}

void SynchronizingSubLease::writeParameter(const QString &path, const QVariant &value)
{
    const int syncId = m_output->syncId();
    if (syncId <= 0) {
        ParamSubLease::writeParameter(path, value);
        return;
    }
    // Polarity is per output: it is written once per linked output, always
    // to the owning one, so the link never flips another output's polarity.
    const bool isPolarity = path.endsWith(QLatin1String("polarity"));
    const QString ownName = m_output->syncObjectName();
    for (const SyncOutput *member : m_outputs->syncOutputs()) {
        if (member->syncId() != syncId)
            continue;
        if (isPolarity) {
            ParamSubLease::writeParameter(path, value);
        } else {
            QString memberPath = path;
            memberPath.replace(ownName, member->syncObjectName());
            ParamSubLease::writeParameter(memberPath, value);
        }
    }
}
