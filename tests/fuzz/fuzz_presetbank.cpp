// libFuzzer target for preset bank files (".crdpb", or plain JSON under
// another name): the bytes are written as a bank file and loaded onto a
// virtual machine of the model the first byte picks, the records completed
// from the channel defaults and the delayed check included. One machine per
// model is built at the start and loads input after input, as a machine
// loads bank after bank; the file lies in memory (/dev/shm) when it can.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTime>
#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzfile.h"
#include "machine.h"
#include "machinemodel.h"
#include "machinetesthost.h"

namespace {
QTemporaryDir *dir = nullptr;
MachineTestHost *host = nullptr;
QVector<Machine *> machines;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Bad input logs by design; formatted, but not written.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    dir = createFuzzScratchDir(QStringLiteral("fuzz_presetbank"));
    host = new MachineTestHost;
    MachineTiming timing;
    timing.bankCheckDelayMs = 0;
    host->setMachineTiming(timing);
    for (const QString &model : MachineModel::modelNames())
        machines.append(new Machine(host, 100 + machines.size(), model));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool compressed = data[0] & 1;
    const QString path = writeFuzzFile(
        dir, compressed ? QStringLiteral("fuzz.crdpb") : QStringLiteral("fuzz.json"), data + 1, size - 1);

    Machine *machine = machines.at((data[0] >> 1) % machines.size());
    machine->actionLoadMachinePresetBank(path, QTime::currentTime(), nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Without an event loop, what the input had deleted later (parameters
    // replaced by a preset) would never go, and nothing would check that it
    // is no longer used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host->sent.clear();
    return 0;
}
