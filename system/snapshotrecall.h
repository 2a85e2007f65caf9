#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

#include "machinediff.h"
#include "snapshotstore.h"

class Machine;
class System;

// What a recall or a merge may write: chosen blocks and chosen channels
// (each empty for all of them), and whether the machines are muted first.
struct RecallScope
{
    QSet<int> blocks;
    QSet<QString> channels;
    bool muted = false;

    bool includes(const SlotDifference &difference) const;
    // A scope as a comma-separated text of block names ("eq", "gains", ...),
    // channels ("in/2", "out/5", "machine") and "muted"; empty for everything.
    // False with the reason for a word that is none of them.
    static bool parse(const QString &text, RecallScope *scope, QString *why);
};

// Snapshot recall and the per-slot merge of a machine: both end in write(),
// the one place where such a step changes a machine.
class SnapshotRecall
{
public:
    // The slots where the snapshot entry differs from the machine now, within
    // the scope; nothing when the models differ. Left: the snapshot; right: now.
    static QList<SlotDifference> difference(
        const Machine &machine, const Snapshot::Entry &entry, const RecallScope &scope);

    // Writes the values (slot path, engineering value) to the machine: each
    // checked as a file value of its slot is, none into a block a preset
    // hides, the machine muted first when asked. Returns the slots written.
    static int write(Machine &machine, const QList<QPair<QString, QVariant>> &values, bool muteFirst);

    // Whether a recall may write to the machine now: a device being read, or
    // one whose difference with the session is not resolved, is left alone.
    static bool canWrite(const Machine &machine);

    // Recalls the snapshot into the session machines it names, writing only
    // what differs within the scope. A connected machine's slots are read
    // back from its device first, so the difference is the device's. `done`
    // runs once, with the slots written, when every machine is through (at
    // once when none has a device). False (logged, `done` not run) when no
    // machine of the snapshot can take it.
    static bool recall(System &system, const Snapshot &snapshot, const RecallScope &scope,
        const std::function<void(int written)> &done);
    // The snapshot's slots of an entry within the scope.
    static QStringList pathsWithin(const Snapshot::Entry &entry, const RecallScope &scope);
};
