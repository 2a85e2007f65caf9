// libFuzzer target for preset bank files (".crdpb", or plain JSON under
// another name): the bytes are written as a bank file and loaded onto a
// virtual machine of the model the first byte picks, the records completed
// from the channel defaults and the delayed check included. One machine per
// model is built at the start and loads input after input, as a machine
// loads bank after bank; the file lies in memory (/dev/shm) when it can.
#include <QTime>

#include <cstddef>
#include <cstdint>

#include "fuzzmachines.h"

namespace {
FuzzMachines *machines = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    MachineTiming timing;
    timing.bankCheckDelayMs = 0;
    machines = new FuzzMachines(argc, argv, QStringLiteral("fuzz_presetbank"), timing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QString path;
    Machine *machine = machines->writeInput(data, size, QStringLiteral("fuzz.crdpb"), &path);
    machine->actionLoadMachinePresetBank(path, QTime::currentTime(), nullptr);
    machines->settle();
    return 0;
}
