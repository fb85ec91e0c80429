// checksums_perftest.cc - speed of the CRC-32 and the SHA-1 over slaves of 1, 4 and 8 KiB and over
// 64 MiB, beside the cost of the record of the same slaves without them: the record from a
// loaded buffer, and from the file as pellmor-scan makes it, loading included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_slaves.h"
#include "scan/checksums.h"
#include "scan/record.h"

namespace {

// A benchmark slave of `size` bytes with random filler, as bench/run's slaves are made.
Bytes bench_slave(std::size_t size) {
    Bytes bytes = bench_slave_head(size);
    const std::size_t head = bytes.size();
    bytes.resize(size);
    std::uint64_t rng = 0;
    fill_with(FILLER_RANDOM, &rng, 0, bytes.data() + head, size - head);
    return bytes;
}

void BM_Sha1(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const Bytes bytes = bench_slave(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(sha1_of(bytes.data(), size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Sha1)->Arg(1 << 10)->Arg(4 << 10)->Arg(8 << 10)->Arg(64 << 20);

// Each form of the SHA-1's block function this processor runs, over 8 KiB and 64 MiB.
void BM_Sha1Form(benchmark::State& state) {
    const Sha1Form& form = SHA1_FORMS[state.range(0)];
    if (!form.available()) {
        state.SkipWithError("this processor does not run this form");
        return;
    }
    state.SetLabel(form.name);
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    const Bytes bytes = bench_slave(size);
    for (auto _ : state) {
        Sha1 sha;
        sha1_start(&sha);
        sha.blocks = form.blocks;
        sha1_add(&sha, bytes.data(), size);
        benchmark::DoNotOptimize(sha1_finish(&sha));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Sha1Form)
    ->ArgsProduct({benchmark::CreateDenseRange(0, SHA1_FORM_COUNT - 1, 1), {8 << 10, 64 << 20}});

void BM_Crc32(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const Bytes bytes = bench_slave(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_of(bytes.data(), size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Crc32)->Arg(1 << 10)->Arg(4 << 10)->Arg(8 << 10)->Arg(64 << 20);

// The record of a loaded slave: its inspection and rendering alone.
void BM_RecordOfBuffer(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    Bytes bytes = bench_slave(size);
    bytes.push_back(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(record_of_inspection("bench.slave", inspect(bytes.data(), size)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_RecordOfBuffer)->Arg(1 << 10)->Arg(4 << 10)->Arg(8 << 10);

// The record of a slave file with the default fields, its loading from a warm cache included.
void BM_RecordOfFile(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("pellmor-checksums-bench-" + std::to_string(size) + ".slave"))
                                 .string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && write_bench_slave(file, FILLER_RANDOM, size);
    if (file != nullptr && std::fclose(file) != 0)
        file = nullptr;
    if (!written || file == nullptr) {
        state.SkipWithError("the slave could not be written");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(record_of_file(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    std::filesystem::remove(path);
}
BENCHMARK(BM_RecordOfFile)->Arg(1 << 10)->Arg(4 << 10)->Arg(8 << 10);

}  // namespace
