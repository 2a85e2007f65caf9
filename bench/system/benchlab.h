#pragma once

// What the benches on the net lab share: a show of many devices on a few
// simulator hosts (a LabRig), taking it into the session, the simulator's
// count of set frames, the CPU of the application's thread and a quiet log.

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QVector>

#include <cstdio>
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
