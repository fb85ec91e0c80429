// traces_perftest.cc - speed of find_bytes and of the report's search for all traces at
// once over a 64 MiB buffer, on random bytes and on the fillers that put a candidate at nearly
// every byte.
#include <benchmark/benchmark.h>

#include "slave/embedded_texts.h"
#include "slave_builder/bench_slaves.h"

namespace {

constexpr std::size_t BUFFER_SIZE = std::size_t{64} << 20;

// A loaded file of BUFFER_SIZE filler bytes: the filler and the added zero byte.
Bytes loaded_filler(FillerKind kind) {
    Bytes buffer(BUFFER_SIZE + 1, 0);
    std::uint64_t rng = 0;
    fill_with(kind, &rng, 0, buffer.data(), BUFFER_SIZE);
    return buffer;
}

void BM_FindBytes(benchmark::State& state, FillerKind kind) {
    const Bytes buffer = loaded_filler(kind);
    const unsigned char marker[] = {'3', '3', '1', '8', '0'};
    if (find_bytes(buffer.data(), BUFFER_SIZE, marker, sizeof marker) != BYTES_NOT_FOUND) {
        state.SkipWithError("the filler holds the marker; the search would stop early");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(find_bytes(buffer.data(), BUFFER_SIZE, marker, sizeof marker));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BUFFER_SIZE));
}
BENCHMARK_CAPTURE(BM_FindBytes, random, FILLER_RANDOM);
BENCHMARK_CAPTURE(BM_FindBytes, threes, FILLER_THREES);
BENCHMARK_CAPTURE(BM_FindBytes, digits_3318, FILLER_DIGITS_3318);

// The report's one pass for the version string and all three kickstart markers together.
void BM_FindTraces(benchmark::State& state, FillerKind kind) {
    const Bytes buffer = loaded_filler(kind);
    const SlaveTraces found = find_traces(buffer.data(), BUFFER_SIZE);
    if (found.version_text != nullptr || found.kickstart[0] || found.kickstart[1] ||
        found.kickstart[2]) {
        state.SkipWithError("the filler holds a trace; the search would stop early");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(find_traces(buffer.data(), BUFFER_SIZE));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BUFFER_SIZE));
}
BENCHMARK_CAPTURE(BM_FindTraces, random, FILLER_RANDOM);
BENCHMARK_CAPTURE(BM_FindTraces, dollars, FILLER_DOLLARS);
BENCHMARK_CAPTURE(BM_FindTraces, threes, FILLER_THREES);
BENCHMARK_CAPTURE(BM_FindTraces, dollar_ve, FILLER_DOLLAR_VE);
BENCHMARK_CAPTURE(BM_FindTraces, digits_3318, FILLER_DIGITS_3318);

}  // namespace
