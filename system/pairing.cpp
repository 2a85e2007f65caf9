// Pairing a virtual machine of the session with a device found on the
// network, and unpairing a network machine back to a virtual one.

#include "system.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>

#include <memory>

#include "comdispatch.h"
#include "filevalues.h"
#include "jsonfile.h"
#include "machine.h"
#include "pairingrun.h"
#include "parameter.h"

namespace {
const QString kConfigExtension = QStringLiteral(".crdmc");
const QString kMuteAll = QStringLiteral("mute_all");
const QString kPairingFileName = QStringLiteral("temp_virtual_machine_to_pair.crdmc");
} // namespace

void System::actionPairVirtualMachineToOrphan(Machine *virtualMachine, Machine *orphan)
{
    // Everything is checked before anything changes.
    if (!virtualMachine || m_machines.value(virtualMachine->handle()) != virtualMachine
        || virtualMachine->connectionStatus() != Machine::Virtual) {
        qInfo() << "invalid virtual machine";
        return;
    }
    if (!orphan || m_orphans.value(orphan->handle()) != orphan) {
        qCritical() << "invalid orphan machine handle";
        return;
    }
    if (orphan->modelName() != virtualMachine->modelName()) {
        qCritical() << "Pairing refused: machine" << virtualMachine->name() << "is a"
                    << virtualMachine->modelName() << "and the device a" << orphan->modelName();
        return;
    }
    qInfo() << "Pairing machine" << virtualMachine->name() << "with device" << orphan->handle();

    // A later pairing owns the progress and the flags; an earlier one still
    // completes its own check.
    if (m_pairingRun)
        m_pairingRun->progress.stop();
    // The machine's configuration file as it is now: written for whoever
    // looks at the pairing later, and kept as the second chance's values.
    const QString directory = sessionSettingsDirectory();
    QDir().mkpath(directory);
    virtualMachine->actionSaveMachineConfigToFile(QDir(directory).filePath(kPairingFileName));
    auto *run = new PairingRun(
        this, virtualMachine, virtualMachine->toSessionJson().toObject(), ++m_pairingGeneration);
    m_pairingRun = run;
    run->progress.setInterval(m_pairingTiming.progressTickMs);
    connect(&run->progress, &QTimer::timeout, run, [this, run] {
        m_pairingProgress = int(run->started.elapsed());
        emit pairingProgressChanged();
    });
    run->progress.start();
    connect(virtualMachine, &Machine::conflictResolvedByUser, run, [run] { run->resolved = true; });
    actionSetIsDonePairing(false);
    actionSetHasIncompletePairing(false);

    const int handle = orphan->handle();
    m_orphans.remove(handle);
    emit orphansChanged();
    m_machines.remove(virtualMachine->handle());
    virtualMachine->setHandleAndStatus(handle, orphan->connectionStatus());
    m_machines.insert(handle, virtualMachine);
    m_toPairMachine = virtualMachine;
    emit toPairMachineChanged();
    emit machinesChanged();

    // The session's values go to the device; then the device is subscribed
    // to what the session's views show instead of the orphan's list.
    virtualMachine->pushConfiguration();
    virtualMachine->updateSubscriptions(true, QStringList());
    virtualMachine->startWriteJournal();

    if (m_currentMachine == orphan)
        setCurrentMachine(nullptr);
    retireMachine(orphan);

    QTimer::singleShot(m_pairingTiming.checkDelayMs, run, [this, run] {
        qInfo() << "Checking machine pairing completion of"
                << (run->machine ? run->machine->name() : QString());
        // What the device holds, read back before the second chance compares:
        // a value it refused or missed is not echoed, and the machine would
        // go on showing the session's value as if the device had it.
        if (run->machine)
            run->machine->refresh();
        QTimer::singleShot(m_pairingTiming.recheckDelayMs, run, [this, run] {
            const QSet<QString> edited = run->machine ? run->machine->stopWriteJournal() : QSet<QString>();
            finishPairing(run->machine, run->snapshot, edited, run->resolved, run->started.elapsed(),
                run->generation == m_pairingGeneration ? &run->progress : nullptr);
            run->deleteLater();
        });
    });
}

void System::actionCheckMachinePairing(
    Machine *machine, const QString &filename, QTime time, QTimer *repeatTimer)
{
    qInfo() << "Checking machine pairing completion from file: " << filename;
    const JsonFile::ReadResult result = JsonFile::read(filename, kConfigExtension);
    if (!result.ok() || !result.document.isObject()) {
        qInfo() << "Pairing check: no configuration in" << filename << JsonFile::describe(result.error)
                << result.errorText;
        return;
    }
    const QJsonObject snapshot = result.document.object();
    QPointer<Machine> guard(machine);
    QPointer<QTimer> timer(repeatTimer);
    auto *context = new QObject(this);
    auto resolved = std::make_shared<bool>(false);
    if (machine)
        connect(machine, &Machine::conflictResolvedByUser, context, [resolved] { *resolved = true; });
    QTimer::singleShot(
        m_pairingTiming.recheckDelayMs, context, [this, context, guard, timer, snapshot, time, resolved] {
            const qint64 elapsed = time.isValid() ? time.msecsTo(QTime::currentTime()) : 0;
            finishPairing(
                guard, snapshot, QSet<QString>(), *resolved, elapsed, timer ? timer.data() : nullptr);
            context->deleteLater();
        });
}

void System::finishPairing(Machine *machine, const QJsonObject &snapshot, const QSet<QString> &edited,
    bool resolvedByUser, qint64 elapsedMs, QTimer *progress)
{
    if (machine && resolvedByUser) {
        qInfo() << "Pairing of" << machine->name()
                << "writes nothing again: the user resolved its difference with the device meanwhile";
    } else if (machine) {
        // A second chance for every value the device did not take; what the
        // user changed meanwhile, and the live mute switch, stay as they are.
        const QString model = machine->modelName();
        const QStringList names = machine->parameterNames();
        FileValues values(QStringLiteral("Pairing configuration of %1").arg(machine->name()));
        for (const QString &name : names) {
            if (name == kMuteAll || edited.contains(name) || !Machine::isConfigurationParameter(name, model))
                continue;
            Parameter *parameter = machine->parameter(name);
            if (!parameter)
                continue;
            // As a session load writes it: checked, and the records as records.
            const QJsonValue member = values.check(*parameter, snapshot.value(name));
            if (!member.isUndefined() && member != parameter->toJson())
                machine->writeParameter(name, Machine::configFileValue(name, member));
        }
        values.log();
    }
    const bool complete = machine && machine->connectionStatus() == Machine::Connected
        && elapsedMs <= m_pairingTiming.limitMs;
    if (complete)
        qInfo() << "Pairing completed";
    else
        qInfo() << "Pairing incomplete" << (machine ? machine->name() : QStringLiteral("(machine gone)"));
    if (!progress)
        return; // a later pairing owns the flags
    actionSetIsDonePairing(true);
    actionSetHasIncompletePairing(!complete);
    m_pairingProgress = m_pairingTiming.limitMs;
    emit pairingProgressChanged();
    progress->stop();
}

void System::actionUnpairMachine(Machine *machine)
{
    // Handles above MaxNetworkHandle do not belong to network devices, so there is nothing to
    // unpair.
    if (!machine || m_machines.value(machine->handle()) != machine
        || machine->handle() > Machine::MaxNetworkHandle) {
        qInfo() << "invalid machine";
        return;
    }
    const int handle = machine->handle();
    qInfo() << "Unpairing machine" << machine->name() << "from device" << handle;
    // The map entry and the client connection both go by the old handle, so they are dealt with
    // before the machine gets its new virtual one.
    m_machines.remove(handle);
    m_dispatch->disconnectClient(quint16(handle));
    machine->setHandleAndStatus(newVirtualHandle(), Machine::Virtual);
    m_machines.insert(machine->handle(), machine);
    machine->updateSubscriptions(true, QStringList());
    emit machinesChanged();
}
