// A group edit over 32 simulated Pelions (one write of each device's input
// gain in one step), undone and redone: the time from the undo until every
// device's echo of the previous value is back, against the pacing floor of
// those writes (each connection sends one frame per 2 ms drain, so one write
// per device costs one drain interval; the devices' connections drain side
// by side). Prints the figures; no threshold (the target: within the floor
// plus a round trip). Run it in a private namespace:
//   scripts/in-private-netns.sh build/bench/journal/bench_journalundo [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

#include "benchwait.h"
#include "comconstants.h"
#include "editjournal.h"
#include "machine.h"
#include "netlab.h"
#include "parameter.h"
#include "system.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    constexpr int Devices = 32;
    ComMessage::registerMetaType();
    // The session settings go to a test location, not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    NetLab::quietWriteLog();

    NetLab lab;
    QString why;
    if (lab.setUp(2, &why) != NetLab::SetUp::Ready) {
        std::fprintf(stderr, "no net lab: %s\n", qPrintable(why));
        return 1;
    }
    QTemporaryFile devices;
    if (!devices.open())
        return 1;
    QByteArray list = "[";
    for (int i = 0; i < Devices; ++i)
        list += QByteArray(i ? "," : "")
            + "{\"model\": \"Pelion\", \"handle\": " + QByteArray::number(100 + i) + "}";
    devices.write(list + "]");
    devices.flush();
    lab.start(2, QStringLiteral(DEVSIM_PROGRAM), { "--devices", devices.fileName() });
    if (!lab.enter(1))
        return 1;

    System system(nullptr, ComClientTiming(), 500);
    if (!waitFor([&] { return system.orphanMap().size() == Devices; }, 60000)) {
        std::fprintf(stderr, "found %d of %d devices\n", int(system.orphanMap().size()), Devices);
        return 1;
    }
    for (Machine *m : system.orphanMap().values())
        system.actionAddOrphanMachineToSession(m);
    const auto allReady = [&] {
        if (system.machineMap().size() != Devices)
            return false;
        for (const Machine *m : system.machineMap()) {
            if (m->connectionStatus() != Machine::Connected || !m->isRefreshed())
                return false;
        }
        return true;
    };
    if (!waitFor(allReady, 120000)) {
        std::fprintf(stderr, "the devices did not all join the session\n");
        return 1;
    }

    const QString slot = QStringLiteral("in/1/gain");
    const QList<Machine *> machines = system.machineMap().values();
    const auto allAt = [&](double value) {
        for (const Machine *m : machines) {
            if (std::abs(m->parameter(slot)->value().toDouble() - value) > 0.01)
                return false;
        }
        return true;
    };
    const double floorMs = ComConstants::drainIntervalMs;
    std::printf(
        "%d devices, one write each per step; pacing floor %.1f ms per connection\n", Devices, floorMs);
    std::printf("round  edit ms  undo ms  redo ms\n");
    QList<qint64> undos;
    for (int r = 0; r < rounds; ++r) {
        const double before = machines.first()->parameter(slot)->value().toDouble();
        const double edited = before == -6.0 ? -3.0 : -6.0;
        QElapsedTimer t;
        t.start();
        for (Machine *m : machines)
            m->writeParameter(slot, edited);
        if (!waitFor([&] { return allAt(edited); }, 20000))
            return 1;
        const qint64 editMs = t.elapsed();
        QCoreApplication::processEvents(); // the step closes with the event-loop turn
        t.restart();
        system.editJournal()->undo();
        if (!waitFor([&] { return allAt(before); }, 20000))
            return 1;
        const qint64 undoMs = t.elapsed();
        t.restart();
        system.editJournal()->redo();
        if (!waitFor([&] { return allAt(edited); }, 20000))
            return 1;
        const qint64 redoMs = t.elapsed();
        undos.append(undoMs);
        std::printf("%5d  %7lld  %7lld  %7lld\n", r + 1, static_cast<long long>(editMs),
            static_cast<long long>(undoMs), static_cast<long long>(redoMs));
        // Far enough apart that the next edit is a step of its own.
        QElapsedTimer gap;
        gap.start();
        waitFor([&] { return gap.elapsed() > EditJournal::CoalesceMs + 100; }, 5000);
    }
    std::sort(undos.begin(), undos.end());
    std::printf("undo median %lld ms, worst %lld ms (floor %.1f ms plus a round trip)\n",
        static_cast<long long>(undos.at(undos.size() / 2)), static_cast<long long>(undos.last()), floorMs);
    return 0;
}
