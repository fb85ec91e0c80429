// version_and_kickstarts_perftest.cc - speed of the report's search for the version string and
// the kickstart markers over a 64 MiB buffer, on random bytes and on the fillers that put a
// candidate at nearly every byte.
#include <benchmark/benchmark.h>

#include "bench/bench_slaves.h"
#include "slave/embedded_texts.h"

namespace {

constexpr std::size_t BUFFER_SIZE = std::size_t{64} << 20;

// A loaded file of BUFFER_SIZE filler bytes: the filler and the added zero byte.
Bytes loaded_filler(FillerKind kind) {
    Bytes buffer(BUFFER_SIZE + 1, 0);
    std::uint64_t rng = 0;
    fill_with(kind, &rng, 0, buffer.data(), BUFFER_SIZE);
    return buffer;
}

// The report's one pass for the version string and all three kickstart markers together.
void BM_FindVersionAndKickstarts(benchmark::State& state, FillerKind kind) {
    const Bytes buffer = loaded_filler(kind);
    const VersionAndKickstarts found = find_version_and_kickstarts(buffer.data(), BUFFER_SIZE);
    if (found.version_text != nullptr || found.kickstart[0] || found.kickstart[1] ||
        found.kickstart[2]) {
        state.SkipWithError("the filler holds a trace; the search would stop early");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(find_version_and_kickstarts(buffer.data(), BUFFER_SIZE));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BUFFER_SIZE));
}
BENCHMARK_CAPTURE(BM_FindVersionAndKickstarts, random, FILLER_RANDOM);
BENCHMARK_CAPTURE(BM_FindVersionAndKickstarts, dollars, FILLER_DOLLARS);
BENCHMARK_CAPTURE(BM_FindVersionAndKickstarts, threes, FILLER_THREES);
BENCHMARK_CAPTURE(BM_FindVersionAndKickstarts, dollar_ve, FILLER_DOLLAR_VE);
BENCHMARK_CAPTURE(BM_FindVersionAndKickstarts, digits_3318, FILLER_DIGITS_3318);

}  // namespace
