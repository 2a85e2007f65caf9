// Recall of an EQ snapshot on 64 simulated Pelions over the net lab, against
// the pacing floor of one message per 2 ms drain, the connections in
// parallel and the busiest device deciding (as bench_scale judges the
// refresh). A connected machine's recall reads the snapshot's slots back from
// its device first (so that a change made on the front panel is put back
// too), then writes what differs; the bench prints the floor of the writes
// alone and the floor of everything the recall sends, and the time from the
// recall to the last device holding its values. Target: within 1.10x the
// floor. Run it in a private namespace:
//   scripts/in-private-netns.sh build/bench/system/bench_recall [rounds] [--devices N]
//     [--simulators N] [--per-thread N] [--pause]
//
// January 2027, 15-core machine shared with other builds (load 9-15): 64
// Pelions, 176 writes and 441 messages in all on each connection (the
// read-back of 264 EQ slots, its marker, then the writes): 1.05-1.11 s,
// 1.19-1.27x the floor of all it sends (882 ms), 3.0-3.2x the floor of its
// writes alone (352 ms). The read-backs end between 1.07x and 1.30x their
// own floor, the writes after them take 1.05-1.17x theirs. Whatever shares
// the connections out (16 per thread: 1.17-1.20x) or the devices (32
// simulators: 1.14-1.16x), the spread of the read-backs' ends stays at
// 80-110 ms; the model's thread is busy for 20-40 % of the recall, the
// recall's own call returns after 9-14 ms. The recall now compares only the
// slots within its scope (the whole machine before): no change beyond the
// noise of the shared machine.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "benchlab.h"
#include "comconstants.h"
#include "comdispatch.h"
#include "machine.h"
#include "netlab.h"
#include "parameter.h"
#include "snapshotrecall.h"
#include "snapshotstore.h"
#include "system.h"
#include "systemtiming.h"

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of this process's main thread (the model's) and of all the others.
std::pair<double, double> threadSeconds()
{
    double main = 0, others = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() <= 12)
            continue;
        const double seconds = (fields.at(11).toDouble() + fields.at(12).toDouble()) / sysconf(_SC_CLK_TCK);
        (tid == self ? main : others) += seconds;
    }
    return { main, others };
}

// The application writes its log to a file; here the lines would only cost
// the terminal's time.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

bool isEqCell(const QString &name)
{
    return name.contains(QLatin1String("/eq/"));
}

// Every EQ cell's gain and width of every machine moved by `step`; false
// when a device did not answer the read-back that follows.
bool moveEq(const QList<Machine *> &machines, double step)
{
    int pending = 0;
    bool ok = true;
    for (Machine *m : machines) {
        QStringList names;
        for (const QString &name : m->parameterNames()) {
            if (!isEqCell(name) || !MachineDiff::isComparedSlot(name, m->modelName())
                || !(name.endsWith(QLatin1String("/gain")) || name.endsWith(QLatin1String("/width"))))
                continue;
            const double v = m->parameter(name)->value().toDouble();
            m->writeParameter(
                name, name.endsWith(QLatin1String("/gain")) ? v + step : v * (step > 0 ? 1.5 : 1 / 1.5));
            names << name;
        }
        ++pending;
        m->readBackFromDevice(
            names,
            [&](bool answered) {
                ok = ok && answered;
                --pending;
            },
            60000);
    }
    return waitFor([&] { return pending == 0; }, 120000) && ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    int deviceCount = 64;
    // --pause: 5 s before the rounds, to attach a profiler to the recalls alone.
    int pauseMs = 0;
    // --per-thread N: connections per connection thread (the dispatcher's default otherwise).
    int perThread = 0;
    // --simulators N: how many simulators (one host each) share the devices.
    int simulatorCount = 8;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--simulators" && i + 1 < argc)
            simulatorCount = std::max(1, atoi(argv[++i]));
        else if (arg == "--per-thread" && i + 1 < argc)
            perThread = std::max(1, atoi(argv[++i]));
        else if (arg == "--pause")
            pauseMs = 5000;
        else if (arg == "--devices" && i + 1 < argc)
            deviceCount = std::max(1, atoi(argv[++i]));
        else
            rounds = std::max(1, atoi(argv[i]));
    }
    ComMessage::registerMetaType();
    qInstallMessageHandler(quiet);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    LabRig rig;
    if (!startBenchRig(rig,
            benchBlocks(deviceCount, simulatorCount, [](int) { return QStringLiteral("Pelion"); }),
            1 + simulatorCount))
        return 1;
    NetLab &lab = rig.lab();

    SystemTiming timing;
    timing.networkLoadDelayMs = 200;
    timing.networkLoadWaitMs = 120000;
    System system(nullptr, ComClientTiming(), 200, timing);
    if (perThread > 0)
        system.dispatcher()->setConnectionThreads(perThread, ComDispatch::defaultMaxConnectionThreads());
    const auto allReady = [&](const QMap<int, Machine *> &map) {
        if (map.size() < deviceCount)
            return false;
        for (const Machine *m : map) {
            if (m->connectionStatus() != Machine::Connected || !m->isRefreshed())
                return false;
        }
        return true;
    };
    if (!waitFor([&] { return allReady(system.orphanMap()); }, 300000)) {
        std::fprintf(stderr, "only %d devices found and refreshed\n", int(system.orphanMap().size()));
        return 1;
    }
    system.actionLoadSessionFromNetwork();
    if (!waitFor([&] { return allReady(system.machineMap()); }, 120000)) {
        std::fprintf(stderr, "the devices were not all taken into the session\n");
        return 1;
    }
    const QList<Machine *> machines = system.machineMap().values();
    std::printf("devices: %d Pelions on %d simulators, all in the session\n", deviceCount,
        std::min(deviceCount, simulatorCount));
    if (pauseMs > 0) {
        std::printf("pid %lld: recalls in %d ms\n", QCoreApplication::applicationPid(), pauseMs);
        waitFor([] { return false; }, pauseMs);
    }

    RecallScope eq;
    eq.blocks.insert(int(SlotDifference::Eq));
    double sum = 0, best = 1e12;
    for (int round = 1; round <= rounds; ++round) {
        // The snapshot, then every EQ cell moved away from it on every device.
        const QString name = QStringLiteral("Round %1").arg(round);
        if (!system.actionTakeSnapshot(name) || !moveEq(machines, round % 2 ? 3.0 : -2.0)) {
            std::fprintf(stderr, "round %d: could not set the devices up\n", round);
            return 1;
        }
        const Snapshot *snapshot = system.snapshots()->find(name);
        // What the recall sends each device: the read-back of the snapshot's
        // EQ slots and its marker, then the writes of what differs.
        int worstWrites = 0, worstMessages = 0;
        long writes = 0;
        for (const Snapshot::Entry &entry : snapshot->machines) {
            const Machine *m = system.machineMap().value(entry.handle);
            const int w = SnapshotRecall::difference(*m, entry, eq).size();
            const int messages = SnapshotRecall::pathsWithin(entry, eq).size() + 1 + w;
            worstWrites = std::max(worstWrites, w);
            worstMessages = std::max(worstMessages, messages);
            writes += w;
        }
        const double writesFloorMs = worstWrites * double(ComConstants::drainIntervalMs);
        const double floorMs = worstMessages * double(ComConstants::drainIntervalMs);

        // When each device answered the end of its read-back (the marker).
        QObject watch;
        double firstReadBackMs = 1e12, lastReadBackMs = 0;
        QElapsedTimer clock;
        for (Machine *m : machines) {
            QObject::connect(
                m->parameter(QStringLiteral("firmware_version")), &Parameter::refreshed, &watch, [&] {
                    const double at = clock.nsecsElapsed() / 1e6;
                    firstReadBackMs = std::min(firstReadBackMs, at);
                    lastReadBackMs = std::max(lastReadBackMs, at);
                });
        }
        const double cpuBefore = cpuSeconds();
        const auto threadsBefore = threadSeconds();
        clock.start();
        int written = -1;
        double queuedMs = 0;
        if (!system.recallSnapshot(name, QStringLiteral("eq"), [&](int n) {
                written = n;
                queuedMs = clock.nsecsElapsed() / 1e6;
            })) {
            std::fprintf(stderr, "round %d: the recall was refused\n", round);
            return 1;
        }
        const double startedMs = clock.nsecsElapsed() / 1e6;
        if (!waitFor([&] { return written >= 0; }, 120000) || lastReadBackMs == 0) {
            std::fprintf(stderr, "round %d: the recall did not finish\n", round);
            return 1;
        }
        QObject::disconnect(&watch, nullptr, nullptr, nullptr);
        const int readsFloorMs = (worstMessages - worstWrites) * ComConstants::drainIntervalMs;
        const double readBackFirst = firstReadBackMs, readBackLast = lastReadBackMs;
        // Done once every device answered a read sent after the recall's writes.
        int pending = 0;
        for (Machine *m : machines) {
            ++pending;
            m->readBackFromDevice(
                {}, [&](bool) { --pending; }, 60000);
        }
        if (!waitFor([&] { return pending == 0; }, 120000)) {
            std::fprintf(stderr, "round %d: a device did not answer after the recall\n", round);
            return 1;
        }
        // The marker read of the end is one more message on each connection.
        const double ms = clock.nsecsElapsed() / 1e6 - ComConstants::drainIntervalMs;
        sum += ms;
        best = std::min(best, ms);
        const double cpu = cpuSeconds() - cpuBefore;
        const auto threadsAfter = threadSeconds();
        const double mainShare = (threadsAfter.first - threadsBefore.first) / (ms / 1000);
        const double othersShare = (threadsAfter.second - threadsBefore.second) / (ms / 1000);
        std::printf(
            "round %d: %d slots written (%ld expected), busiest device %d writes and %d messages in all; "
            "writes queued after %.0f ms, devices hold them after %.0f ms: %.3fx the floor of all it "
            "sends (%.0f ms), %.3fx the floor of its writes alone (%.0f ms)\n",
            round, written, writes, worstWrites, worstMessages, queuedMs, ms, ms / floorMs, floorMs,
            ms / writesFloorMs, writesFloorMs);
        std::printf("  the recall's own call returned after %.1f ms;", startedMs);
        std::printf(
            " read-backs answered between %.0f and %.0f ms (their floor %d ms); then the writes took %.0f "
            "ms after the last (their floor %.0f ms); application CPU %.0f ms (%.0f %% of one core: the "
            "model's thread %.0f %%, the connections' threads %.0f %%)\n",
            readBackFirst, readBackLast, readsFloorMs, ms - readBackLast, writesFloorMs, 1000 * cpu,
            100 * cpu / (ms / 1000), 100 * mainShare, 100 * othersShare);
        if (round == rounds)
            std::printf(
                "mean %.0f ms, best %.0f ms over %d rounds: %.3fx (best %.3fx) the recall's pacing floor, "
                "target at most 1.10x; against its writes alone %.3fx\n",
                sum / rounds, best, rounds, sum / rounds / floorMs, best / floorMs,
                sum / rounds / writesFloorMs);
    }
    lab.leave();
    return 0;
}
