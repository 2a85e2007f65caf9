// A group edit over 32 simulated Pelions (one write of each device's input
// gain in one step), undone and redone: the time from the undo until every
// device's echo of the previous value is back, against the pacing floor of
// the step's writes (each connection sends one frame per 2 ms drain and the
// devices' connections drain side by side, so the floor is the most writes
// the step holds for one machine times the drain interval). Prints each
// round and the ratio to the floor; no threshold (the target: within the
// floor plus the echo's round trip). Run it in a private namespace:
//   scripts/in-private-netns.sh build/bench/journal/bench_journalundo [rounds]
// January 2027, 15-core machine shared with other builds, 10 rounds: undo
// median 2.10 ms, 1.05x the floor of 2 ms (worst 5.14x, the first round, whose
// edit waits behind the writes of the devices just joined); redo the same.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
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
    std::printf("%d devices, one write each per step\n", Devices);
    std::printf("round  edit ms  undo ms  redo ms  floor ms  undo/floor\n");
    QList<double> undos;
    QList<double> ratios;
    double floorMs = 0;
    for (int r = 0; r < rounds; ++r) {
        const double before = machines.first()->parameter(slot)->value().toDouble();
        const double edited = before == -6.0 ? -3.0 : -6.0;
        QElapsedTimer t;
        t.start();
        for (Machine *m : machines)
            m->writeParameter(slot, edited);
        if (!waitFor([&] { return allAt(edited); }, 20000))
            return 1;
        const double editMs = t.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents(); // the step closes with the event-loop turn
        // The floor of the step's writes: each connection sends one frame per
        // drain, the connections side by side, so the machine with the most
        // writes in the step sets it.
        QHash<const Machine *, int> perMachine;
        for (const EditJournal::Entry &e : system.editJournal()->steps().last().entries)
            ++perMachine[e.machine.data()];
        int most = 0;
        for (int n : qAsConst(perMachine))
            most = std::max(most, n);
        floorMs = most * double(ComConstants::drainIntervalMs);
        if (perMachine.size() != Devices) {
            std::fprintf(stderr, "the step holds %d machines, not %d\n", int(perMachine.size()), Devices);
            return 1;
        }
        t.restart();
        system.editJournal()->undo();
        if (!waitFor([&] { return allAt(before); }, 20000))
            return 1;
        const double undoMs = t.nsecsElapsed() / 1e6;
        t.restart();
        system.editJournal()->redo();
        if (!waitFor([&] { return allAt(edited); }, 20000))
            return 1;
        const double redoMs = t.nsecsElapsed() / 1e6;
        undos.append(undoMs);
        ratios.append(undoMs / floorMs);
        std::printf("%5d  %7.2f  %7.2f  %7.2f  %8.1f  %10.2f\n", r + 1, editMs, undoMs, redoMs, floorMs,
            undoMs / floorMs);
        // Far enough apart that the next edit is a step of its own.
        QElapsedTimer gap;
        gap.start();
        waitFor([&] { return gap.elapsed() > EditJournal::CoalesceMs + 100; }, 5000);
    }
    std::sort(undos.begin(), undos.end());
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "undo median %.2f ms, worst %.2f ms; pacing floor %.1f ms; median %.2fx the floor, worst %.2fx "
        "(the echo's round trip included)\n",
        undos.at(undos.size() / 2), undos.last(), floorMs, ratios.at(ratios.size() / 2), ratios.last());
    return 0;
}
