#pragma once

#include <QtGlobal>

class ComMessage;
class ComReports;

// The model's side of the dispatcher: everything the connections and
// discovery report, in order, by direct call. Values arrive as runs of a
// connection's batch, one call per run; everything else (identity,
// connection events, the echoes of writes) one message per call.
class ComReceiver
{
public:
    virtual ~ComReceiver() = default;
    virtual void comMessage(const ComMessage &msg) = 0;
    // The value records from..to-1 of the batch (all values), from the
    // device on `handle`. The batch is valid during the call only.
    virtual void comValues(quint16 handle, const ComReports &reports, int from, int to) = 0;
};
