// bench_slaves.cc - the slave files and buffers that the benchmarks measure Pellmor on.
#include "bench/bench_slaves.h"

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"

namespace {

// Makes benchmark inputs from one base fixture and one table of fillers. The table turns a name
// into a kind and a kind into its byte pattern; fill_with then repeats that pattern or draws from
// a generator whose state the caller holds. A single slave is either a head with filler streamed
// after it in chunks or a laid-out 4096-byte file, and a collection repeats the laid-out form for
// each game. The generators start at 0 and the order of draws decides the bytes, so moving one
// draw changes those after it.
struct FillerName {
    const char* name;
    FillerKind kind;
    const char* pattern;  ///< repeated bytes, or nullptr for random bytes
    // Given by hand because a pattern may hold a zero byte: strlen would count 3 of near-magic's 4
    // bytes.
    std::size_t pattern_length;
};

constexpr FillerName FILLERS[] = {
    {"random", FILLER_RANDOM, nullptr, 0},
    {"dollars", FILLER_DOLLARS, "$", 1},
    {"threes", FILLER_THREES, "3", 1},
    {"dollar-ve", FILLER_DOLLAR_VE, "$VE", 3},
    {"digits-3318", FILLER_DIGITS_3318, "3318", 4},
    {"near-magic", FILLER_NEAR_MAGIC, "\x70\xFF\x4E\x00", 4},
};

// splitmix64: fast, and good enough that no byte value or pair is favoured.
std::uint64_t next_random(std::uint64_t* state) {
    std::uint64_t z = (*state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Base of the slaves built here; callers change only what differs. Keep "$VER:" and kickstart
// markers out of its texts, or a search over a pattern filler would end in the header.
SlaveFixture bench_fixture() {
    SlaveFixture f;
    f.header.version = 17;
    f.header.flags = 0x0006;
    f.header.base_memory = 0x80000;
    f.header.game_loader = 0x100;
    f.subdir_text = "data";
    f.header.debug_key = 0x5F;
    f.header.exit_key = 0x59;
    f.header.expansion_memory = -0x40000;
    f.title_text = "Benchmark";
    f.copyright_text = "2026 the Pellmor authors";
    f.info_text = "Made for timing\xFFNot a game";
    f.kickstart_name_text = "kick.rom";
    f.header.kickstart_size = 0x40000;
    f.header.kickstart_crc = 0xF8E3;
    return f;
}

}  // namespace

bool filler_by_name(const char* name, FillerKind* kind) {
    for (const FillerName& f : FILLERS) {
        if (std::strcmp(f.name, name) == 0) {
            *kind = f.kind;
            return true;
        }
    }
    return false;
}

void fill_with(FillerKind kind, std::uint64_t* rng_state, std::uint64_t position,
               unsigned char* out, std::size_t n) {
    // A kind with no table entry keeps this first row and so gets random bytes.
    const FillerName* filler = &FILLERS[0];
    for (const FillerName& f : FILLERS) {
        if (f.kind == kind)
            filler = &f;
    }
    if (filler->pattern == nullptr) {
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t r = next_random(rng_state);
            // The last copy takes what still fits and drops the rest of its draw: 20 bytes use 8,
            // 8 and 4. Filler made in pieces therefore equals filler made in one call only if each
            // piece but the last is a multiple of 8 long.
            std::memcpy(out + i, &r, n - i < 8 ? n - i : 8);
        }
        return;
    }
    const std::size_t length = filler->pattern_length;
    // Lets a chunk go on where the previous one ended: "$VE" at position 1048576 has phase 1 and
    // starts with V.
    std::size_t phase = static_cast<std::size_t>(position % length);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(filler->pattern[phase]);
        phase = phase + 1 == length ? 0 : phase + 1;
    }
}

Bytes bench_slave_head(std::uint64_t file_size) {
    SlaveFixture f = bench_fixture();
    // Guarded because the subtraction is unsigned: a size of 20 would wrap to a huge number.
    const std::uint64_t code = file_size > 32 ? file_size - 32 : 0;
    f.prefix = load_file_prefix(static_cast<std::size_t>(code > 0xFFFFFFF0u ? 0 : code));
    return build_slave(f);
}

Bytes typical_slave() {
    constexpr std::size_t SIZE = 4096;
    SlaveFixture f = bench_fixture();
    f.kickstart_name_text = "kick34005.A500";
    // The length is passed because the text starts with a zero byte; 41 counts both written zeros
    // and the literal's own terminator.
    f.tail = std::string("\0$VER: Benchmark.slave 1.0 (20.12.2026)\0", 41);
    // Random bytes stand for the loader code, as many as make the file SIZE bytes long: a
    // multiple of 4, so that the hunk's padding to whole longwords stays as it is without them.
    std::string code(SIZE - as_load_file(f, "").size(), '\0');
    std::uint64_t rng = 0;
    fill_with(FILLER_RANDOM, &rng, 0, reinterpret_cast<unsigned char*>(code.data()), code.size());
    return as_load_file(f, code);
}

bool write_bench_slave(std::FILE* file, FillerKind kind, std::uint64_t size) {
    const Bytes head = bench_slave_head(size);
    if (size < head.size())
        return false;
    if (std::fwrite(head.data(), head.size(), 1, file) != 1)
        return false;
    std::vector<unsigned char> chunk(1 << 20);
    std::uint64_t rng = 0;
    // `done` leaves out the head, since it is the position within the filler. When `size` equals
    // the head, the loop never runs.
    for (std::uint64_t done = 0, left = size - head.size(); left > 0;) {
        const std::size_t n = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
        fill_with(kind, &rng, done, chunk.data(), n);
        if (std::fwrite(chunk.data(), n, 1, file) != 1)
            return false;
        done += n;
        left -= n;
    }
    return true;
}

namespace {

// Random bytes of `n`, from `*rng`.
Bytes random_bytes(std::uint64_t* rng, std::size_t n) {
    Bytes bytes(n);
    fill_with(FILLER_RANDOM, rng, 0, bytes.data(), n);
    return bytes;
}

// A number in [low, high] from `*rng`, a multiple of 4 as a hunk's code is.
std::size_t size_between(std::uint64_t* rng, std::size_t low, std::size_t high) {
    // Rounding down stays at or above `low` only if `low` is a multiple of 4, as 600, 2048 and
    // 4000 are; 2051 becomes 2048.
    return (low + next_random(rng) % (high - low + 1)) & ~std::size_t{3};
}

// `n` bytes of which each 64-byte block is, by a coin's toss, random or a copy of one of the
// 64 blocks before it: what a game's data looks like to a compressor, about half of it packed.
Bytes half_repeated_bytes(std::uint64_t* rng, std::size_t n) {
    constexpr std::size_t BLOCK = 64;
    Bytes bytes = random_bytes(rng, n);
    for (std::size_t at = BLOCK; at + BLOCK <= n; at += BLOCK) {
        const std::uint64_t toss = next_random(rng);
        if (toss & 1) {
            const std::size_t back = BLOCK * (1 + (toss >> 1) % 64);
            const std::size_t from = back <= at ? at - back : 0;
            std::copy(bytes.begin() + from, bytes.begin() + from + BLOCK, bytes.begin() + at);
        }
    }
    return bytes;
}

// Makes the folder `folder` of the game `name` and writes its slave there, of `low` to `high`
// bytes (within 4), its loader code made by `code_of` from `*rng`; false where that failed.
bool write_game_slave(const std::string& folder, const std::string& name, std::uint64_t* rng,
                      std::size_t low, std::size_t high,
                      Bytes (*code_of)(std::uint64_t*, std::size_t)) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    SlaveFixture f = bench_fixture();
    f.title_text = name;
    f.kickstart_name_text = "kick34005.A500";
    f.tail = std::string("\0$VER: ", 7) + name + ".slave 1.0 (20.12.2026)" + std::string(1, '\0');
    const std::size_t size = size_between(rng, low, high);
    const std::size_t head = as_load_file(f, "").size();
    const Bytes code = code_of(rng, size > head ? size - head : 0);
    return write_file(folder + "/" + name + ".slave",
                      as_load_file(f, std::string(code.begin(), code.end())));
}

}  // namespace

bool write_bench_games(const std::string& top, unsigned games) {
    std::uint64_t rng = 1;
    for (unsigned i = 0; i < games; ++i) {
        const std::string name = "Game" + std::to_string(10000 + i);
        const std::string folder = top + "/" + name;
        std::string readme;
        for (int line = 0; line < 40; ++line)
            readme += name + " installs to your hard disk: drag its drawer where you like.\n";
        if (!write_game_slave(folder, name, &rng, 1024, 8192, half_repeated_bytes) ||
            !write_file(folder + "/" + name + ".info",
                        half_repeated_bytes(&rng, size_between(&rng, 600, 2000))) ||
            !write_file(folder + "/ReadMe", Bytes(readme.begin(), readme.end())))
            return false;
        const std::size_t disks = 2 + next_random(&rng) % 5;
        const std::size_t data = size_between(&rng, 36 << 10, 950 << 10);
        for (std::size_t disk = 1; disk <= disks; ++disk)
            if (!write_file(folder + "/disk." + std::to_string(disk),
                            half_repeated_bytes(&rng, data / disks)))
                return false;
    }
    return true;
}

bool write_bench_collection(const std::string& top, unsigned games) {
    std::uint64_t rng = 0;
    for (unsigned i = 0; i < games; ++i) {
        const std::string name = "Game" + std::to_string(10000 + i);
        const std::string folder = top + "/Games/" + static_cast<char>('A' + i % 26) + "/" + name;
        const std::string readme = name + " installs to your hard disk.\n";
        if (!write_game_slave(folder, name, &rng, 2048, 20480, random_bytes) ||
            !write_file(folder + "/" + name + ".info",
                        random_bytes(&rng, size_between(&rng, 600, 2000))) ||
            !write_file(folder + "/ReadMe", Bytes(readme.begin(), readme.end())) ||
            !write_file(folder + "/" + name + ".dat",
                        random_bytes(&rng, size_between(&rng, 4000, 40000))))
            return false;
    }
    return true;
}
