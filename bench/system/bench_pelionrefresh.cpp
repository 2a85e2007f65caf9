// Refresh of a Pelion from a simulated device over the net lab, against the
// pacing floor of one read per 2 ms drain. Prints the figures; no threshold
// (the target is no more than 5 % above the floor).
#include <QCoreApplication>
#include <functional>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>

#include "comconstants.h"
#include "benchwait.h"
#include "machine.h"
#include "netlab.h"
#include "system.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    ComMessage::registerMetaType();

    NetLab lab;
    QString why;
    if (lab.setUp(2, &why) != NetLab::SetUp::Ready) {
        std::fprintf(stderr, "no net lab: %s\n", qPrintable(why));
        return 1;
    }
    lab.start(2, QStringLiteral(DEVSIM_PROGRAM), {"--model", "Pelion", "--handle", "100"});
    if (!lab.enter(1))
        return 1;

    System system;
    Machine *machine = nullptr;
    if (!waitFor([&] { return (machine = system.orphanMap().value(100)) != nullptr; }, 20000)) {
        std::fprintf(stderr, "the simulated Pelion was not found\n");
        return 1;
    }
    if (!waitFor([&] { return machine->connectionStatus() == Machine::Connected && machine->isRefreshed(); }, 30000)) {
        std::fprintf(stderr, "the first refresh did not complete\n");
        return 1;
    }

    int reads = 1; // "device_handle" closes every refresh
    for (const QString &name : machine->parameterNames())
        reads += Machine::isRefreshableParameter(name) ? 1 : 0;
    const double floorMs = double(reads) * ComConstants::drainIntervalMs;

    std::printf("reads per refresh: %d\npacing floor: %.1f ms (%d ms per read)\n", reads, floorMs,
                ComConstants::drainIntervalMs);
    double best = 0;
    double total = 0;
    for (int round = 1; round <= rounds; ++round) {
        bool done = false;
        double ms = 0;
        QElapsedTimer timer;
        const QMetaObject::Connection c = QObject::connect(machine, &Machine::refreshed, [&] {
            ms = timer.nsecsElapsed() / 1e6;
            done = true;
        });
        timer.start();
        machine->refresh();
        if (!waitFor([&] { return done; }, 60000)) {
            std::fprintf(stderr, "refresh %d did not complete\n", round);
            return 1;
        }
        QObject::disconnect(c);
        best = round == 1 ? ms : std::min(best, ms);
        total += ms;
        std::printf("refresh %d: %.1f ms (%+.1f %% over the floor)\n", round, ms, (ms / floorMs - 1) * 100);
    }
    const double mean = total / rounds;
    std::printf("best: %.1f ms (%+.1f %%), mean: %.1f ms (%+.1f %%) over %d refreshes\n", best,
                (best / floorMs - 1) * 100, mean, (mean / floorMs - 1) * 100, rounds);
    lab.leave();
    return 0;
}
