// A conflict between a session machine and its device resolved slot by slot:
// the device's side is taken into the session where chosen, then the
// session is written to the device as Apply writes it.

#include "conflictmerge.h"

#include <QDebug>

#include "editrecorder.h"
#include "machinehost.h"
#include "machine.h"

QString ConflictMerge::blockKey(const QString &channel, SlotDifference::Block block)
{
    return channel + QLatin1Char(' ') + MachineDiff::blockName(block);
}

ConflictMerge::Side ConflictMerge::sideOf(const SlotDifference &difference) const
{
    auto line = lines.constFind(difference.path);
    if (line != lines.cend())
        return line.value();
    auto block = blocks.constFind(blockKey(difference.channel, difference.block));
    if (block != blocks.cend())
        return block.value();
    block = blocks.constFind(MachineDiff::blockName(difference.block));
    if (block != blocks.cend())
        return block.value();
    return otherwise;
}

QList<SlotDifference> ConflictMerge::difference(const Machine &machine)
{
    if (machine.connectionStatus() != Machine::ConnectedDirty)
        return {};
    MachineValues device;
    device.model = machine.modelName();
    const QMap<QString, QVariant> &held = machine.conflictDeviceValues();
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (MachineDiff::isComparedSlot(it.key(), device.model))
            device.values.insert(it.key(), it.value());
    }
    return MachineDiff::compare(MachineValues::fromMachine(machine), device);
}

bool ConflictMerge::resolve(Machine &machine, const ConflictMerge &merge)
{
    if (machine.connectionStatus() != Machine::ConnectedDirty) {
        qInfo() << "No conflict to merge on machine" << machine.name();
        return false;
    }
    // One undoable step: both the values taken from the device and those written to it.
    const EditScope step(machine.system() ? machine.system()->editRecorder() : nullptr,
        QStringLiteral("Merge on %1").arg(machine.name()));
    recordStep(machine, merge);
    int fromDevice = 0;
    int fromSession = 0;
    for (const SlotDifference &d : difference(machine)) {
        if (merge.sideOf(d) == Device && d.right.isValid()) {
            // As if the device had just reported it: the session holds it now.
            machine.applyDeviceValue(d.path, d.right);
            ++fromDevice;
        } else {
            ++fromSession;
        }
    }
    qInfo() << "Resolving conflict on machine" << machine.name() << "by a merge:" << fromDevice
            << "slots from the device," << fromSession << "from the session";
    machine.actionResolveConflictApply();
    return true;
}

void ConflictMerge::recordStep(Machine &machine, const ConflictMerge &merge)
{
    EditRecorder *recorder = machine.system() ? machine.system()->editRecorder() : nullptr;
    if (!recorder)
        return;
    for (const SlotDifference &d : difference(machine)) {
        // A slot the device did not report has nothing to go back to.
        if (!d.left.isValid() || !d.right.isValid())
            continue;
        if (merge.sideOf(d) == Device)
            recorder->recordWrite(&machine, d.path, d.left, d.right);
        else
            recorder->recordWrite(&machine, d.path, d.right, d.left);
    }
}
