// Decoding announces: a whole network of devices answers every second.
#include <benchmark/benchmark.h>

#include "nddpmessage.h"

// Encodes the announce once, outside the timed loop, so the figure covers decoding alone.
static void decodeAnnounce(benchmark::State &state)
{
    NddpMessage msg;
    msg.ipAddress = QHostAddress(QStringLiteral("10.77.0.2"));
    msg.handle = 0x1234;
    msg.oemName = QStringLiteral("Stage left");
    msg.model = QStringLiteral("SkuaL 4x1500");
    msg.word2 = 0x0103;
    const QByteArray bytes = msg.toAnnounce();
    // Keeps the compiler from dropping a decode whose result is unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(NddpMessage::fromAnnounce(bytes));
    // One item per iteration makes the report show announces per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decodeAnnounce);

BENCHMARK_MAIN();
