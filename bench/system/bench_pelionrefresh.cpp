// Refresh of a Pelion from a simulated device over the net lab, against the
// pacing floor of one read per 2 ms drain, and the spacing of the frames as
// the device's interface receives them (kernel timestamps, WireTap). Prints
// the figures; no threshold (the targets: smallest gap at least 2.000 ms,
// refresh no more than 5 % above the floor). Run it in a private namespace:
//   scripts/in-private-netns.sh build/bench/system/bench_pelionrefresh [rounds]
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
#include "wiretap.h"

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
    // The tap watches the device's own interface.
    WireTap tap;
    if (!lab.enter(2) || !tap.start(QStringLiteral("eth0"), ComConstants::devicePort, &why)) {
        std::fprintf(stderr, "no tap on the device's interface: %s\n", qPrintable(why));
        return 1;
    }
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
    WireTap::Gaps all;
    double gapSumMs = 0;
    for (int round = 1; round <= rounds; ++round) {
        tap.clear();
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
        const WireTap::Gaps gaps = WireTap::gaps(tap.frames());
        std::printf("refresh %d: %.1f ms (%.3f x the floor); %d frames at the device, gaps: smallest %.4f ms, "
                    "mean %.4f ms, median %.4f ms\n",
                    round, ms, ms / floorMs, gaps.frames, gaps.smallestMs, gaps.meanMs, gaps.medianMs);
        all.smallestMs = round == 1 ? gaps.smallestMs : std::min(all.smallestMs, gaps.smallestMs);
        all.gaps += gaps.gaps;
        all.sharedSegments += gaps.sharedSegments;
        gapSumMs += gaps.meanMs * gaps.gaps;
    }
    const double mean = total / rounds;
    std::printf("best: %.1f ms (%.3f x the floor), mean: %.1f ms (%.3f x the floor, target <= 1.050) over %d "
                "refreshes\n",
                best, best / floorMs, mean, mean / floorMs, rounds);
    std::printf("gaps at the device: smallest %.4f ms (must be >= 2.000), mean %.4f ms, %d frames sharing a "
                "segment\n",
                all.smallestMs, all.gaps > 0 ? gapSumMs / all.gaps : 0.0, all.sharedSegments);
    lab.leave();
    return 0;
}
