// locate_header_perftest.cc - speed of the scan for the header's magic word over a 64 MiB buffer
// that holds none, on random bytes and on words that differ from the magic word only in their
// last byte.
#include <benchmark/benchmark.h>

#include "bench/bench_slaves.h"
#include "slave/inspect.h"

namespace {

constexpr std::size_t BUFFER_SIZE = std::size_t{64} << 20;

void BM_LocateHeader(benchmark::State& state, FillerKind kind) {
    Bytes buffer(BUFFER_SIZE + 1, 0);
    std::uint64_t rng = 0;
    fill_with(kind, &rng, 0, buffer.data(), BUFFER_SIZE);
    if (locate_header(buffer.data(), BUFFER_SIZE).outcome != HEADER_NOT_FOUND) {
        state.SkipWithError("the filler holds the magic word; the scan would stop early");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(locate_header(buffer.data(), BUFFER_SIZE));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BUFFER_SIZE));
}
BENCHMARK_CAPTURE(BM_LocateHeader, random, FILLER_RANDOM);
BENCHMARK_CAPTURE(BM_LocateHeader, near_magic, FILLER_NEAR_MAGIC);

}  // namespace
