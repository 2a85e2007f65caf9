// Snapshot recall: the difference of a snapshot against now, within a scope,
// written as the only change.

#include "snapshotrecall.h"

#include <QDebug>
#include <QJsonValue>
#include <QPointer>

#include <memory>
#include <utility>

#include "editrecorder.h"
#include "filevalues.h"
#include "machine.h"
#include "parameter.h"
#include "system.h"

// An empty set puts no limit on its side, so a default scope takes every slot. With no blocks and
// the channel "in/2" chosen, a slot of "in/2" passes whatever its block and one of "out/5" does
// not.
bool RecallScope::includes(const SlotDifference &difference) const
{
    return (blocks.isEmpty() || blocks.contains(int(difference.block)))
        && (channels.isEmpty() || channels.contains(difference.channel));
}

bool RecallScope::parse(const QString &text, RecallScope *scope, QString *why)
{
    // Filled in a local scope first, so *scope stays untouched when a later word is refused.
    RecallScope s;
    const QStringList words = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : words) {
        const QString word = raw.trimmed();
        // SkipEmptyParts drops the gap in "eq,,gains", but a part made of blanks is empty only
        // once trimmed.
        if (word.isEmpty())
            continue;
        if (word == QLatin1String("muted")) {
            s.muted = true;
            continue;
        }
        const int block = MachineDiff::blockFromName(word);
        if (block >= 0) {
            s.blocks.insert(block);
            continue;
        }
        // The word is tried as the channel of a made-up path: "in/2" becomes "in/2/x" and counts
        // as a channel when channelOf() gives "in/2" back.
        if (word == QLatin1String("machine") || MachineDiff::channelOf(word + QStringLiteral("/x")) == word) {
            // The number after the first slash. toInt() gives 0 for text that is no number, so
            // such a word is refused like "out/9". "machine" has no slash and also gives 0, which
            // is why it is let through by name.
            const int number = word.mid(word.indexOf(QLatin1Char('/')) + 1).toInt();
            if (word == QLatin1String("machine") || (number >= 1 && number <= 8)) {
                s.channels.insert(word);
                continue;
            }
        }
        *why = QStringLiteral("unknown scope \"%1\"").arg(word.left(32));
        return false;
    }
    *scope = s;
    return true;
}

QList<SlotDifference> SnapshotRecall::difference(
    const Machine &machine, const Snapshot::Entry &entry, const RecallScope &scope)
{
    QList<SlotDifference> list;
    if (entry.model != machine.modelName())
        return list;
    // Only the snapshot's slots within the scope are compared: a recall of
    // one block costs that block, not the whole machine (the machines of a
    // recall take their turns at this as their devices answer).
    QJsonObject within;
    for (const QString &path : pathsWithin(entry, scope))
        within.insert(path, entry.values.value(path));
    const MachineValues then = MachineValues::fromJson(entry.model, within);
    MachineValues now;
    now.model = entry.model;
    // Only the snapshot's paths are looked up. One the machine has no parameter for is left out of
    // `now`, and compare() then sees it on the snapshot's side alone.
    for (auto it = then.values.cbegin(); it != then.values.cend(); ++it) {
        if (const Parameter *parameter = machine.parameter(it.key()))
            now.values.insert(it.key(), parameter->value());
    }
    for (const SlotDifference &d : MachineDiff::compare(then, now)) {
        // A slot the snapshot does not hold stays as it is.
        if (d.left.isValid())
            list.append(d);
    }
    return list;
}

bool SnapshotRecall::canWrite(const Machine &machine)
{
    // The list names what may be written, so a status added later is refused until it is put here.
    const Machine::ConnectionStatus status = machine.connectionStatus();
    return status == Machine::Connected || status == Machine::Virtual || status == Machine::Disconnected;
}

int SnapshotRecall::write(Machine &machine, const QList<QPair<QString, QVariant>> &values, bool muteFirst)
{
    // The mute is sent before the first value and does not depend on the list: with no values at
    // all the machine is still muted.
    if (muteFirst)
        machine.actionSetMute(true);
    FileValues check(QStringLiteral("Recall on machine %1").arg(machine.name()));
    int written = 0;
    for (const auto &value : values) {
        const Parameter *parameter = machine.parameter(value.first);
        if (!parameter || machine.isHiddenBlock(value.first))
            continue;
        // An undefined result means the value was refused for this slot: the slot keeps what it
        // has and is not counted. Otherwise the checked member is written, not the value passed
        // in.
        const QJsonValue member = check.check(*parameter, QJsonValue::fromVariant(value.second));
        if (member.isUndefined())
            continue;
        machine.writeParameter(value.first, member.toVariant());
        ++written;
    }
    check.log();
    return written;
}

// Fills in only the channel and block of a difference, which is all includes() looks at. recall()
// reads these paths back from the device and difference() compares the same ones, so the two must
// go on sharing this method.
QStringList SnapshotRecall::pathsWithin(const Snapshot::Entry &entry, const RecallScope &scope)
{
    QStringList paths;
    for (auto it = entry.values.constBegin(); it != entry.values.constEnd(); ++it) {
        SlotDifference d;
        d.channel = MachineDiff::channelOf(it.key());
        d.block = MachineDiff::blockOf(it.key());
        if (scope.includes(d))
            paths << it.key();
    }
    return paths;
}

namespace {

// One recall: counts the machines still to be written, and reports once.
class RecallRun : public QObject
{
public:
    RecallRun(QObject *parent, const QString &name, bool muted, std::function<void(int)> done)
        : QObject(parent)
        , m_name(name)
        , m_muted(muted)
        , m_done(std::move(done))
    {
    }
    void add() { ++m_pending; }
    // Every add() needs exactly one finishOne(), plus one for the count the run starts with. With
    // two machines waiting the count climbs from 1 to 3; the calls bring it to 2, 1 and 0, and
    // only the last one reports.
    void finishOne(int written)
    {
        m_written += written;
        if (--m_pending > 0)
            return;
        qInfo() << "Snapshot" << m_name << "recalled:" << m_written << "slots written"
                << (m_muted ? "(muted first)" : "");
        if (m_done)
            m_done(m_written);
        // Deferred, because the call may come from a slot that has this object as its context and
        // is still running.
        deleteLater();
    }

private:
    QString m_name;
    bool m_muted;
    std::function<void(int)> m_done;
    int m_pending = 1; // the start, until every machine is added
    int m_written = 0;
};

// The left side is the snapshot's value, the one to put back. The difference is worked out at the
// moment of writing, so a value read back just before counts.
QList<QPair<QString, QVariant>> valuesToWrite(
    const Machine &machine, const Snapshot::Entry &entry, const RecallScope &scope)
{
    QList<QPair<QString, QVariant>> values;
    for (const SlotDifference &d : SnapshotRecall::difference(machine, entry, scope))
        values.append({ d.path, d.left });
    return values;
}

} // namespace

bool SnapshotRecall::recall(
    System &system, const Snapshot &snapshot, const RecallScope &scope, const std::function<void(int)> &done)
{
    QList<QPair<Machine *, const Snapshot::Entry *>> targets;
    for (const Snapshot::Entry &entry : snapshot.machines) {
        Machine *machine = system.sessionMachine(entry.handle);
        if (!machine || machine->modelName() != entry.model) {
            qInfo() << "Snapshot" << snapshot.name << ": no session machine" << entry.handle << "of model"
                    << entry.model;
            continue;
        }
        if (!canWrite(*machine)) {
            qInfo() << "Snapshot" << snapshot.name << "not recalled on machine" << machine->name()
                    << ": its device is being read or differs from the session";
            continue;
        }
        targets.append({ machine, &entry });
    }
    if (targets.isEmpty()) {
        qWarning() << "Snapshot" << snapshot.name << "recalled on no machine";
        return false;
    }
    // Made only when there is a target, so the return above leaves no run behind. It belongs to
    // the system and goes with it if a device never answers.
    auto *run = new RecallRun(&system, snapshot.name, scope.muted, done);
    // The whole recall is one undoable step, the writes made after a
    // device's read-back included.
    EditRecorder *recorder = system.editRecorder();
    const quint64 step
        = recorder ? recorder->newStep(QStringLiteral("Snapshot %1").arg(snapshot.name), EditRecorder::Window) : 0;
    for (const auto &target : qAsConst(targets)) {
        Machine *machine = target.first;
        // A copy, since the answer may come after recall() has returned and the caller's snapshot
        // is no longer there.
        const Snapshot::Entry entry = *target.second;
        run->add();
        if (machine->connectionStatus() != Machine::Connected) {
            const EditScope inStep(recorder, step);
            run->finishOne(write(*machine, valuesToWrite(*machine, entry, scope), scope.muted));
            continue;
        }
        // Muted before the wait for the device. The later write() is therefore called with
        // muteFirst false.
        if (scope.muted)
            machine->actionSetMute(true);
        // What the device holds now, not what the session last heard of it.
        QPointer<Machine> guard(machine);
        QPointer<RecallRun> runGuard(run);
        // Shared by the two callbacks below: whichever runs first sets it and the other does
        // nothing, so a machine is never counted off twice.
        auto finished = std::make_shared<bool>(false);
        // A machine deleted before its device answers is counted off with 0 slots; otherwise the
        // run would never reach 0 and `done` would not be called.
        QObject::connect(machine, &QObject::destroyed, run, [run, finished] {
            if (!std::exchange(*finished, true))
                run->finishOne(0);
        });
        QPointer<System> systemGuard(&system);
        machine->readBackFromDevice(pathsWithin(entry, scope),
            [guard, runGuard, systemGuard, step, entry, scope, finished](bool answered) {
                if (!runGuard || std::exchange(*finished, true))
                    return;
                int written = 0;
                // Asked again, because the machine may have gone or changed its status during the
                // wait.
                if (!guard || !answered || !canWrite(*guard))
                    qWarning() << "Snapshot not recalled on a machine whose device did not answer";
                else {
                    const EditScope inStep(systemGuard ? systemGuard->editRecorder() : nullptr, step);
                    written = write(*guard, valuesToWrite(*guard, entry, scope), false);
                }
                runGuard->finishOne(written);
            });
    }
    // Takes back the 1 the count started with. When no machine waits for a device this call
    // reaches 0, so `done` runs before recall() returns.
    run->finishOne(0);
    return true;
}
