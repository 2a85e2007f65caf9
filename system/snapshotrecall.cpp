// Snapshot recall: the difference of a snapshot against now, within a scope,
// written as the only change.

#include "snapshotrecall.h"

#include <QDebug>
#include <QJsonValue>

#include "filevalues.h"
#include "machine.h"
#include "parameter.h"
#include "system.h"

bool RecallScope::includes(const SlotDifference &difference) const
{
    return (blocks.isEmpty() || blocks.contains(int(difference.block)))
           && (channels.isEmpty() || channels.contains(difference.channel));
}

bool RecallScope::parse(const QString &text, RecallScope *scope, QString *why)
{
    RecallScope s;
    const QStringList words = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : words) {
        const QString word = raw.trimmed();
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
        if (word == QLatin1String("machine") || MachineDiff::channelOf(word + QStringLiteral("/x")) == word) {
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

QList<SlotDifference> SnapshotRecall::difference(const Machine &machine, const Snapshot::Entry &entry,
                                                 const RecallScope &scope)
{
    QList<SlotDifference> list;
    if (entry.model != machine.modelName())
        return list;
    const MachineValues then = MachineValues::fromJson(entry.model, entry.values);
    const MachineValues now = MachineValues::fromMachine(machine);
    const QList<SlotDifference> all = MachineDiff::compare(then, now);
    for (const SlotDifference &d : all) {
        // A slot the snapshot does not hold stays as it is.
        if (d.left.isValid() && scope.includes(d))
            list.append(d);
    }
    return list;
}

bool SnapshotRecall::canWrite(const Machine &machine)
{
    const Machine::ConnectionStatus status = machine.connectionStatus();
    return status == Machine::Connected || status == Machine::Virtual || status == Machine::Disconnected;
}

int SnapshotRecall::write(Machine &machine, const QList<QPair<QString, QVariant>> &values, bool muteFirst)
{
    if (muteFirst)
        machine.actionSetMute(true);
    FileValues check(QStringLiteral("Recall on machine %1").arg(machine.name()));
    int written = 0;
    for (const auto &value : values) {
        const Parameter *parameter = machine.parameter(value.first);
        if (!parameter || machine.isHiddenBlock(value.first))
            continue;
        const QJsonValue member = check.check(*parameter, QJsonValue::fromVariant(value.second));
        if (member.isUndefined())
            continue;
        machine.writeParameter(value.first, member.toVariant());
        ++written;
    }
    check.log();
    return written;
}

int SnapshotRecall::recall(System &system, const Snapshot &snapshot, const RecallScope &scope)
{
    int written = 0;
    int machines = 0;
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
        ++machines;
        QList<QPair<QString, QVariant>> values;
        for (const SlotDifference &d : difference(*machine, entry, scope))
            values.append({d.path, d.left});
        written += write(*machine, values, scope.muted);
    }
    if (machines == 0 && !snapshot.machines.isEmpty()) {
        qWarning() << "Snapshot" << snapshot.name << "recalled on no machine";
        return -1;
    }
    qInfo() << "Snapshot" << snapshot.name << "recalled on" << machines << "machines:" << written << "slots written"
            << (scope.muted ? "(muted first)" : "");
    return written;
}
