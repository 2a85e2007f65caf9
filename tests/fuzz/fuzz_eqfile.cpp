// libFuzzer target for EQ files (".crdeq", or plain JSON under another name):
// the bytes are written as a file and loaded through the system onto an input
// or an output of a virtual machine, or onto a group with members, as the
// equaliser page does. scripts/fuzz-all.sh runs it in a private network
// namespace; the system's network is switched off at once all the same.
// The system is built once; an input changes the selection only when it
// names another target (a change resubscribes the machine, which is slow),
// and the file lies in memory (/dev/shm) when it can.
#include <QCoreApplication>
#include <QStandardPaths>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzapplication.h"
#include "fuzzfile.h"
#include "group.h"
#include "machine.h"
#include "system.h"

namespace {
QTemporaryDir *dir = nullptr;
System *sys = nullptr;
Machine *machine = nullptr;
Group *group = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    dir = createFuzzScratchDir(QStringLiteral("fuzz_eqfile"));
    sys = new System(nullptr, ComClientTiming(), 0);
    sys->actionSetNetworkEnabled(false);
    sys->actionAddVirtualMachine();
    machine = sys->machineMap().last();
    sys->actionAddGroup();
    group = sys->groupMap().first();
    group->actionToggleMachineModule(machine, 0);
    group->actionToggleMachineModule(machine, 2);
    QCoreApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: bit 0 compressed, bits 1-2 input/output/group, the rest the channel.
    const bool compressed = data[0] & 1;
    const int target = (data[0] >> 1) % 3;
    const int channel = data[0] >> 3;
    const QString path = writeFuzzFile(
        dir, compressed ? QStringLiteral("fuzz.crdeq") : QStringLiteral("fuzz.json"), data + 1, size - 1);

    if (target == 2) {
        sys->setCurrentGroup(group);
    } else {
        sys->setCurrentMachine(machine);
        const int eqId = target == 0 ? channel % 5 : 0;
        const int subEqId = target == 1 ? channel % 10 : 0;
        if (sys->settingsEqId() != eqId)
            sys->actionSetSettingsEqId(eqId);
        if (sys->subSettingsEqId() != subEqId)
            sys->actionSetSubSettingsEqId(subEqId);
    }
    sys->actionLoadEQFromFile(path);
    QCoreApplication::processEvents();
    // Without an event loop, what the input had deleted later would never go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
