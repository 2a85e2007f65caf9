// libFuzzer target for the machine configuration file reader: the bytes are
// written as a ".crdmc" file (the first byte picks plain or compressed, and
// the model) and loaded onto a virtual machine of that model, delayed steps
// included. One machine per model is built at the start and loads input after
// input, as a machine loads one configuration after another; the file lies in
// memory (/dev/shm) when it can.
#include <cstddef>
#include <cstdint>

#include "fuzzmachines.h"

namespace {
FuzzMachines *machines = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    MachineTiming timing;
    timing.configLoadDelayMs = 0;
    timing.configMetadataDelayMs = 0;
    machines = new FuzzMachines(argc, argv, QStringLiteral("fuzz_configfile"), timing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QString path;
    Machine *machine = machines->writeInput(data, size, QStringLiteral("fuzz.crdmc"), &path);
    machine->isFileCompatibleWithMachineModel(path);
    machine->actionLoadMachineConfigFromFile(path);
    machines->settle();
    return 0;
}
