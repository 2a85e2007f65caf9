#pragma once

#include <QString>

// What the synchronizing lease needs to know of an output; the machine's
// output channels implement it.
class SyncOutput
{
public:
    virtual ~SyncOutput() = default;
    // Outputs sharing a positive sync id are linked; 0 means alone.
    virtual int syncId() const = 0;
    // The output's object name, the prefix of its slot paths ("out/3").
    virtual QString syncObjectName() const = 0;
};
