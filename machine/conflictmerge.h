#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "machinediff.h"

class Machine;

// The resolution of a machine whose device differs from the session
// (ConnectedDirty) slot by slot: each block of a channel, or each line (one
// slot), takes the session's or the device's value.
struct ConflictMerge
{
    enum Side { Session, Device };

    // The side of a line, else of its channel's block ("out/2 eq"), else of
    // the block on every channel ("eq"), else `otherwise`.
    Side otherwise = Session;
    QHash<QString, Side> blocks;
    QHash<QString, Side> lines;

    Side sideOf(const SlotDifference &difference) const;
    static QString blockKey(const QString &channel, SlotDifference::Block block);

    // The session (left) against what the device held when it was compared
    // (right); empty unless the machine is ConnectedDirty.
    static QList<SlotDifference> difference(const Machine &machine);

    // Takes the device's values into the session where the merge says so,
    // then writes the session to the device as Apply does: the machine is
    // Connected once the device has it all. False (logged) when the machine
    // is not ConnectedDirty. The one place a merge changes a machine.
    static bool resolve(Machine &machine, const ConflictMerge &merge);

    // Puts into the open undo step what resolving with `merge` changes: each
    // slot that differs goes from the side left out to the side taken, so the
    // undo of an Apply writes the device's values back and that of a Load the
    // session's. Nothing unless the machine is ConnectedDirty.
    static void recordStep(Machine &machine, const ConflictMerge &merge);
};
