// Response graph computing costs on the 770-point grid of a channel graph.
// Prints the figures against their targets; no threshold. Run by hand:
//   build/bench/graph/bench_graph [repetitions]
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "benchfilters.h"
#include "curve.h"
#include "graphdata.h"
#include "machine.h"
#include "machinetesthost.h"
#include "output.h"

namespace {

// Time on this thread's CPU: the cost itself, also while other processes
// keep the machine busy (the wall-clock figures then include waiting).
double cpuMicros()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// One measured call: wall-clock and CPU time in microseconds.
struct Sample
{
    std::vector<double> wall;
    std::vector<double> cpu;
    template <class F> void measure(F f)
    {
        QElapsedTimer clock;
        const double cpu0 = cpuMicros();
        clock.start();
        f();
        wall.push_back(clock.nsecsElapsed() / 1000.0);
        cpu.push_back(cpuMicros() - cpu0);
    }
};

struct Stats
{
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Stats stats(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    Stats s;
    s.median = us[us.size() / 2];
    s.p95 = us[std::min(us.size() - 1, us.size() * 95 / 100)];
    s.max = us.back();
    return s;
}

void print(const char *what, const Sample &sample, const char *target)
{
    const Stats cpu = stats(sample.cpu);
    const Stats wall = stats(sample.wall);
    std::printf("%s%s%s\n  cpu  median %9.1f us  p95 %9.1f us  max %9.1f us\n"
                "  wall median %9.1f us  p95 %9.1f us  max %9.1f us\n",
        what, *target ? "  (target " : "", *target ? target : "", cpu.median, cpu.p95, cpu.max, wall.median,
        wall.p95, wall.max);
}

void rebuild(GraphData &graph)
{
    QMetaObject::invokeMethod(&graph, "updateGlobalImmediate", Qt::DirectConnection);
}

// The rebuild straight from its slot, as its timer would; the previous
// curves are deleted outside the measured time.
Sample measureRebuilds(GraphData &graph, int repetitions)
{
    Sample sample;
    for (int i = 0; i < repetitions; ++i) {
        sample.measure([&graph] { rebuild(graph); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return sample;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;
    constexpr int gridWidth = 770;

    MachineTestHost host;
    Machine first(&host, 65536, QStringLiteral("Pelion"));
    Machine second(&host, 65537, QStringLiteral("Pelion"));
    QList<Output *> outputs = first.outputList();
    outputs.append(second.outputList().mid(0, 1));
    for (int i = 0; i < outputs.size(); ++i)
        shapeOutput(outputs.at(i), i);

    // One output's graph: 12 curves and the sum.
    GraphData channel;
    setPlot(channel, gridWidth, 300);
    addOutputFilters(channel, outputs.first());
    rebuild(channel);
    std::printf("channel graph: %d curves of %d points\n", int(channel.curveList().size()),
        int(channel.globalCurve()->xValues().size()));

    // A cell write as a drag makes it: through the parameter of a virtual
    // Pelion, then that curve and the sum.
    Parametric *cell = outputs.first()->eqCells().at(2);
    Sample writes;
    int changes = 0;
    QObject::connect(channel.globalCurve(), &Curve::curveChanged, [&changes] { ++changes; });
    for (int i = 0; i < repetitions; ++i) {
        writes.measure([&] {
            if (i % 2)
                cell->gain()->actionSet((i / 2) % 2 ? 4.0 : -4.0);
            else
                cell->freq()->actionSet((i / 2) % 2 ? 800.0 : 1250.0);
        });
    }
    print("one cell write on a Pelion output (that curve and the sum, 770 points)", writes, "< 100 us)");
    std::printf("  sum recomputed %d times for %d writes\n", changes, repetitions);

    // The curve and the sum alone, without the parameter path.
    Curve *cellCurve = channel.curveList().at(6);
    Sample curveOnly;
    for (int i = 0; i < repetitions; ++i) {
        cell->gain()->actionSet(i % 2 ? 4.0 : -4.0); // not measured: the parameter path
        cellCurve->setYValues({});
        curveOnly.measure([cellCurve] { cellCurve->updateCurve(); });
    }
    print("  of which the curve and the sum alone", curveOnly, "");

    print("full rebuild of an output graph (12 curves)", measureRebuilds(channel, repetitions), "< 1000 us)");

    // A group graph of 108 curves; groups' own filters are of the same
    // classes, so nine Pelion outputs stand in for them.
    GraphData group;
    setPlot(group, gridWidth, 300);
    for (Output *out : outputs)
        addOutputFilters(group, out);
    rebuild(group);
    std::printf("group graph: %d curves\n", int(group.curveList().size()));
    print("full rebuild of a 108-curve group graph", measureRebuilds(group, std::max(10, repetitions / 10)),
        "< 10000 us)");
    return 0;
}
