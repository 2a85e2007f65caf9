// The difference of two whole Pelions: every compared slot of one machine
// against another whose EQ, gains and limiters were all changed, so that
// every value is encoded and a long list is built and sorted. Target: under
// 1 ms for the whole machine.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "machine.h"
#include "machinediff.h"
#include "machinetesthost.h"
#include "parameter.h"

namespace {

void BM_DiffTwoPelions(benchmark::State &state)
{
    ComMessage::registerMetaType();
    MachineTestHost host;
    Machine a(&host, 70000, QStringLiteral("Pelion"));
    Machine b(&host, 70001, QStringLiteral("Pelion"));
    for (const QString &name : b.parameterNames()) {
        if (name.contains(QLatin1String("/eq/")) || name.endsWith(QLatin1String("/gain"))
            || name.contains(QLatin1String("limiter/")))
            b.parameter(name)->setValue(b.parameter(name)->value().toDouble() + 1.0);
    }
    const MachineValues left = MachineValues::fromMachine(a);
    const MachineValues right = MachineValues::fromMachine(b);
    size_t differences = 0;
    for (auto _ : state) {
        const QList<SlotDifference> diff = MachineDiff::compare(left, right);
        differences = size_t(diff.size());
        benchmark::DoNotOptimize(diff);
    }
    state.counters["slots"] = double(left.values.size());
    state.counters["differences"] = double(differences);
}
BENCHMARK(BM_DiffTwoPelions)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
