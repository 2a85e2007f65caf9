// Slot map construction, lookups and preset record throughput.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>

#include "presetdataconv.h"
#include "slotmap.h"

namespace {

// Both maps are also destroyed at the end of each pass, so the time per iteration covers two
// constructions and two destructions.
void BM_BuildBothFamilyMaps(benchmark::State &state)
{
    for (auto _ : state) {
        SlotMap processor = SlotMap::buildFamily(SlotDef::Processor, 8);
        SlotMap amplifier = SlotMap::buildFamily(SlotDef::Amplifier, 4);
        benchmark::DoNotOptimize(processor);
        benchmark::DoNotOptimize(amplifier);
    }
}
BENCHMARK(BM_BuildBothFamilyMaps)->Unit(benchmark::kMillisecond);

void BM_SlotById(benchmark::State &state)
{
    const SlotMap &map = SlotMap::slotMapForModel(QStringLiteral("Pelion"));
    QVector<QPair<quint16, quint16>> addresses;
    // The addresses come from the map itself and are gathered before the timed loop, so the loop
    // measures lookups of slots the map lists.
    for (const SlotDef &def : map.allSlots())
        addresses.append(qMakePair(def.objectId(), def.fieldId()));
    int i = 0;
    for (auto _ : state) {
        const auto &a = addresses.at(i);
        benchmark::DoNotOptimize(&map.slotById(a.first, a.second));
        // Cycles through the addresses without a division: with three of them, i runs 0, 1, 2, 0.
        // The map must hold at least one slot, because at(i) is read before this check.
        if (++i == addresses.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlotById);

void BM_SlotByName(benchmark::State &state)
{
    const SlotMap &map = SlotMap::slotMapForModel(QStringLiteral("Pelion"));
    QStringList paths;
    // Paths are built up front to keep string construction out of the timing.
    for (const SlotDef &def : map.allSlots())
        paths.append(def.path());
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&map.slotByName(paths.at(i)));
        if (++i == paths.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlotByName);

// A full preset: every template slot of 4 inputs and 8 outputs.
QVariantMap channelValues(const SlotMap &tmpl, int c)
{
    QVariantMap values;
    // Blob slots get a text and the others a decoded raw number, both derived from the channel:
    // channel 3 gives "Chan 3" and 33. The largest raw value here, 8 * 11 = 88, fits a qint16.
    for (const SlotDef &def : tmpl.allSlots())
        values.insert(def.path(), isBlobType(def.type()) ? QVariant(QStringLiteral("Chan %1").arg(c))
                                                         : def.decode(SlotValue(qint16(c * 11))));
    return values;
}

PresetData fullPreset()
{
    PresetData p;
    p.oemName = QStringLiteral("Vossa");
    for (int c = 1; c <= 4; ++c)
        p.inputs.insert(c, channelValues(SlotMap::inputTemplate(), c));
    for (int c = 1; c <= 8; ++c)
        p.outputs.insert(c, channelValues(SlotMap::outputTemplate(), c));
    return p;
}

void BM_PresetDataEncode(benchmark::State &state)
{
    const PresetData p = fullPreset();
    // One untimed encoding supplies the record size; p never changes, so it holds for every
    // iteration.
    const qint64 size = PresetDataConv::toBytes(p).size();
    for (auto _ : state)
        benchmark::DoNotOptimize(PresetDataConv::toBytes(p));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["record_bytes"] = double(size);
}
BENCHMARK(BM_PresetDataEncode)->Unit(benchmark::kMicrosecond);

void BM_PresetDataDecode(benchmark::State &state)
{
    // Encoded once outside the loop, so only decoding is timed.
    const QByteArray bytes = PresetDataConv::toBytes(fullPreset());
    for (auto _ : state)
        benchmark::DoNotOptimize(PresetDataConv::fromBytes(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["record_bytes"] = double(bytes.size());
}
BENCHMARK(BM_PresetDataDecode)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must precede the run, since it reads the benchmark options, such as the filter, from the
    // command line.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
