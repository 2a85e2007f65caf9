// Scale of the live system over the net lab: 64 simulated devices of every
// model, run by three simulator processes on three hosts, are discovered,
// connected and refreshed by the application's model on a fourth host. Then
// all join the session and the monitoring view streams their meters.
// Prints: the time to refresh all against the pacing floor, the
// application's CPU time and peak memory, and the CPU it spends per second
// of meter streaming (target: under 10 % of one core). No thresholds.
//   scripts/in-private-netns.sh build/bench/system/bench_scale [seconds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>

#include "comconstants.h"
#include "benchwait.h"
#include "machine.h"
#include "netlab.h"
#include "system.h"
#include "workspaceview.h"

namespace {

constexpr int DeviceCount = 64;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the event loop for `seconds` and returns the CPU share of one core.
double cpuShare(double seconds)
{
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitFor([] { return false; }, int(seconds * 1000));
    return (cpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double streamSeconds = argc > 1 ? std::max(1.0, atof(argv[1])) : 10.0;
    ComMessage::registerMetaType();

    NetLab lab;
    QString why;
    if (lab.setUp(4, &why) != NetLab::SetUp::Ready) {
        std::fprintf(stderr, "no net lab: %s\n", qPrintable(why));
        return 1;
    }
    // Hosts 2-4 each run one simulator with a share of the devices, two models each.
    const QStringList models[3] = {{"Pelion", "PelionF"}, {"ArcoS", "ArcoL"}, {"ArcoSF", "ArcoLF"}};
    std::vector<std::unique_ptr<QTemporaryFile>> files;
    int handle = 100;
    for (int sim = 0; sim < 3; ++sim) {
        QJsonArray devices;
        const int count = DeviceCount / 3 + (sim < DeviceCount % 3 ? 1 : 0);
        for (int i = 0; i < count; ++i, ++handle) {
            devices.append(QJsonObject{{"model", models[sim].at(i % 2)},
                                       {"handle", handle},
                                       {"name", QStringLiteral("Dev%1").arg(handle)}});
        }
        files.push_back(std::make_unique<QTemporaryFile>());
        if (!files.back()->open())
            return 1;
        files.back()->write(QJsonDocument(devices).toJson());
        files.back()->flush();
        lab.start(2 + sim, QStringLiteral(DEVSIM_PROGRAM), {"--devices", files.back()->fileName()});
    }
    if (!lab.enter(1))
        return 1;

    const double cpuStart = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    System system(nullptr, ComClientTiming(), 100);
    const auto allRefreshed = [&] {
        if (system.orphanMap().size() + system.machineMap().size() < DeviceCount)
            return false;
        for (const Machine *m : system.orphanMap()) {
            if (m->connectionStatus() != Machine::Connected || !m->isRefreshed())
                return false;
        }
        return true;
    };
    const bool found = waitFor([&] { return system.orphanMap().size() == DeviceCount; }, 60000);
    const double foundMs = clock.nsecsElapsed() / 1e6;
    if (!found || !waitFor(allRefreshed, 180000)) {
        std::fprintf(stderr, "only %d devices found, not all refreshed\n", int(system.orphanMap().size()));
        return 1;
    }
    const double refreshedMs = clock.nsecsElapsed() / 1e6;
    const double cpuRefresh = cpuSeconds() - cpuStart;

    // The floor: each connection sends one message per drain interval, the
    // connections in parallel; the busiest device decides.
    int worst = 0;
    for (const Machine *m : system.orphanMap()) {
        int messages = 2 + 2 * m->currentSubscriptions().size(); // cancel, subscribe+read, "device_handle"
        for (const QString &name : m->parameterNames())
            messages += Machine::isRefreshableParameter(name) ? 1 : 0;
        worst = std::max(worst, messages);
    }
    const double floorMs = worst * double(ComConstants::drainIntervalMs);
    std::printf("devices: %d (3 simulators, 6 models)\n", DeviceCount);
    std::printf("all discovered after %.0f ms; all connected and refreshed after %.0f ms\n", foundMs, refreshedMs);
    std::printf("pacing floor of the busiest device: %d messages, %.0f ms; refresh took %.0f ms after discovery "
                "(%.2fx the floor)\n",
                worst, floorMs, refreshedMs - foundMs, (refreshedMs - foundMs) / floorMs);
    std::printf("CPU time until all refreshed: %.2f s; peak memory: %.1f MiB\n", cpuRefresh, peakKb() / 1024.0);

    std::printf("CPU, orphans idle in the set-up view: %.1f %% of one core\n", 100 * cpuShare(streamSeconds / 2));

    const QList<Machine *> orphans = system.orphanMap().values();
    for (Machine *m : orphans)
        system.actionAddOrphanMachineToSession(m);
    if (!waitFor([&] { return system.machineMap().size() == DeviceCount; }, 60000)) {
        std::fprintf(stderr, "only %d machines joined the session\n", int(system.machineMap().size()));
        return 1;
    }
    system.actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    int meters = 0;
    for (const Machine *m : system.machineMap()) {
        for (const QString &name : m->currentSubscriptions())
            meters += name.endsWith(QLatin1String("/meter")) ? 1 : 0;
    }
    // Let the subscriptions go out before measuring.
    waitFor([] { return false; }, 3000);
    std::printf("monitoring view: %d meters subscribed over %d machines\n", meters, DeviceCount);
    std::printf("CPU while the meters stream: %.1f %% of one core (target under 10 %%) over %.0f s\n",
                100 * cpuShare(streamSeconds), streamSeconds);
    std::printf("peak memory at the end: %.1f MiB\n", peakKb() / 1024.0);
    lab.leave();
    return 0;
}
