#pragma once

// What the benches on the net lab share: a show of many devices on a few
// simulator hosts (a LabRig), taking it into the session, the simulator's
// count of set frames, the CPU of the application's thread and a quiet log.

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

#include "benchwait.h"
#include "labrig.h"
#include "machine.h"
#include "netlab.h"
#include "system.h"

// `count` devices from handle 100, named DevN, of every model in turn, shared
// out over the simulators of `hosts` (device i on hosts[i % 3]); the first
// `processorsFirst` are processors on the first host, for the writes.
inline QVector<LabDevice> benchShow(int count, const int (&hosts)[3], int processorsFirst = 1)
{
    static const char *const models[] = { "Pelion", "ArcoS", "PelionF", "ArcoL", "ArcoSF", "ArcoLF" };
    QVector<LabDevice> show;
    for (int i = 0; i < count; ++i) {
        const int handle = 100 + i;
        const bool first = i < processorsFirst;
        show.append(LabDevice(handle, QLatin1String(first ? "Pelion" : models[i % 6]),
            QStringLiteral("Dev%1").arg(handle), first ? hosts[0] : hosts[i % 3]));
    }
    return show;
}

// `count` devices from handle 100, named DevN, in blocks over the
// simulators of hosts 2 to 1 + `simulators` (when they do not share out
// evenly, the first take one more); `model` gives each handle its model.
inline QVector<LabDevice> benchBlocks(
    int count, int simulators, const std::function<QString(int handle)> &model)
{
    QVector<LabDevice> show;
    int handle = 100;
    for (int sim = 0; sim < simulators; ++sim) {
        const int size = count / simulators + (sim < count % simulators ? 1 : 0);
        for (int i = 0; i < size; ++i, ++handle)
            show.append(LabDevice(handle, model(handle), QStringLiteral("Dev%1").arg(handle), 2 + sim));
    }
    return show;
}

// The rig of a bench with that many hosts, the bench on host 1. Every write
// still logs its line, as in the application, so the cost stays measured.
inline bool startBenchRig(LabRig &rig, const QVector<LabDevice> &show, int hosts)
{
    LabRig::Options options = LabRig::withHosts(hosts);
    options.quietWrites = false;
    if (rig.start(show, options))
        return true;
    std::fprintf(stderr, "no net lab: %s\n", qPrintable(rig.error()));
    return false;
}

// Waits until every device is found and read (as many orphans, each
// connected and refreshed), then takes them all into the session and waits
// until they are there.
inline bool takeShowIntoSession(System &system, int count)
{
    if (!LabRig::waitForOrphans(&system, count, 240000)) {
        std::fprintf(stderr, "only %d devices found and read\n", int(system.orphanMap().size()));
        return false;
    }
    const QList<Machine *> orphans = system.orphanMap().values();
    for (Machine *m : orphans)
        system.actionAddOrphanMachineToSession(m);
    return waitFor([&] { return system.machineMap().size() == count; }, 60000);
}

// The set frames a simulator has taken so far (-1 without an answer). It
// wakes as soon as the answer is there, so a latency measured with it is
// not stretched by a polling step.
inline int simulatorSets(LabRig &rig, QProcess *sim)
{
    static const QRegularExpression line(QStringLiteral("devsim: stats .* sets=(\\d+)"));
    NetLab &lab = rig.lab();
    const int before = lab.output(sim).count("devsim: stats");
    sim->write("stats\n");
    if (!waitFor([&] { return lab.output(sim).count("devsim: stats") > before; }, 10000))
        return -1;
    QRegularExpressionMatchIterator it = line.globalMatch(QString::fromUtf8(lab.output(sim)));
    QRegularExpressionMatch last;
    while (it.hasNext())
        last = it.next();
    return last.captured(1).toInt();
}

// The CPU of this thread alone (RUSAGE_THREAD): the application's model and
// server run on it, the benches' clients on threads or processes of their own.
inline double mainThreadCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Its share of one core over the next `seconds`, the event loop running.
inline double mainThreadCpuShare(double seconds)
{
    const double cpu = mainThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitFor([] { return false; }, int(seconds * 1000));
    return (mainThreadCpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9);
}

// The CPU share of the application's thread in rounds that alternate
// between no remote client following the meters and every meter followed,
// so a drift of the shared machine's load falls on both; the remote's own
// share is the difference. `follow(on)` starts or stops the following;
// `mark(following, done)` runs before and after each measured stretch, for
// the bench's own counts.
struct CpuRounds
{
    int rounds = 3;
    double without = 0;
    double with = 0;
    double smallest = 1;
    double largest = -1;
};

inline CpuRounds alternatingCpuRounds(double seconds, const std::function<void(bool on)> &follow,
    const std::function<void(bool following, bool done)> &mark)
{
    CpuRounds result;
    for (int round = 0; round < result.rounds; ++round) {
        mark(false, false);
        const double idle = mainThreadCpuShare(seconds);
        mark(false, true);
        follow(true);
        waitFor([] { return false; }, 1000);
        mark(true, false);
        const double busy = mainThreadCpuShare(seconds);
        mark(true, true);
        follow(false);
        waitFor([] { return false; }, 1000);
        result.without += idle / result.rounds;
        result.with += busy / result.rounds;
        result.smallest = std::min(result.smallest, busy - idle);
        result.largest = std::max(result.largest, busy - idle);
    }
    return result;
}

// The application writes every message to its log file; a bench formats
// them and writes them to /dev/null, so the cost stays and the output is the
// figures.
inline void quietLog()
{
    static FILE *log = std::fopen("/dev/null", "w");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        std::fprintf(log, "%s\n", qPrintable(message));
    });
}
