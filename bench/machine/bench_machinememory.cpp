// Resident memory added per Pelion machine, for sessions of 100 and more
// machines, and the time to create one (the model creates a machine for
// every device as it is found, on its own thread). Prints the figures; no
// threshold (the target is below 2 MB each).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <vector>

#include "machine.h"
#include "machinetesthost.h"
#include "machinehost.h"
#include "presetlibrary.h"

namespace {
// VmRSS of this process in kB.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    MachineTestHost host;
    // One machine first, so shared one-time data (slot maps, defaults) is not counted.
    delete new Machine(&host, 65536, QStringLiteral("Pelion"));

    const long before = residentKb();
    std::vector<Machine *> machines;
    machines.reserve(size_t(count));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i)
        machines.push_back(new Machine(&host, 65536 + i, QStringLiteral("Pelion")));
    const double createMs = clock.nsecsElapsed() / 1e6;
    const long after = residentKb();

    const double perMachineKb = double(after - before) / count;
    std::printf("machines: %d\nresident before: %ld kB\nresident after: %ld kB\n", count, before, after);
    std::printf("registered parameters per machine: %d\n", int(machines.front()->parameterNames().size()));
    std::printf("resident added per Pelion machine: %.1f kB (%.2f MB; target below 2 MB)\n", perMachineKb,
                perMachineKb / 1024.0);
    std::printf("created in %.2f ms each\n", createMs / count);
    clock.restart();
    for (Machine *m : machines)
        delete m;
    std::printf("deleted in %.2f ms each\n", clock.nsecsElapsed() / 1e6 / count);
    return 0;
}
