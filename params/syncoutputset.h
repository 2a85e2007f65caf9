#pragma once

#include <QList>

class SyncOutput;

// The outputs of a machine in output order, as the synchronizing lease
// searches them; the machine implements it.
class SyncOutputSet
{
public:
    virtual ~SyncOutputSet() = default;
    virtual QList<const SyncOutput *> syncOutputs() const = 0;
};
