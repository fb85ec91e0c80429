// bench_slaves.h - the slave files and buffers that the benchmarks measure Pellmor on.
//
// A benchmark input is a slave header at offset 32, behind a load-file header, followed by
// filler: random bytes, or one of the shapes that make a search meet a candidate at nearly
// every byte. The header and its texts hold no version string and no kickstart marker, so on
// every filler but random each search runs over the whole file. Everything is made from a fixed
// seed, so two runs measure the same bytes.
#ifndef PELLMOR_BENCH_BENCH_SLAVES_H
#define PELLMOR_BENCH_BENCH_SLAVES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "slave_builder/slave_builder.h"

enum FillerKind {
    FILLER_RANDOM,       ///< uniformly random bytes
    FILLER_DOLLARS,      ///< "$" repeated: a version-string candidate at every byte
    FILLER_THREES,       ///< "3" repeated: a kickstart-marker candidate at every byte
    FILLER_DOLLAR_VE,    ///< "$VE" repeated: candidates that match three bytes of "$VER:"
    FILLER_DIGITS_3318,  ///< "3318" repeated: candidates that match four bytes of "33180"
    FILLER_NEAR_MAGIC,   ///< 70 FF 4E 00 repeated: words that match three bytes of the magic
};

/// The filler named `name` on the command line ("random", "dollars", ...); false when none is.
bool filler_by_name(const char* name, FillerKind* kind);

/// Fills `n` bytes of filler that start `position` bytes into the filler. Random bytes come
/// from `*rng_state`, which a fresh filler starts at 0; pattern shapes depend only on position.
void fill_with(FillerKind kind, std::uint64_t* rng_state, std::uint64_t position,
               unsigned char* out, std::size_t n);

/// The slave header and texts, 32 bytes into a load-file image of `file_size` bytes: the first
/// bytes of every large benchmark input.
Bytes bench_slave_head(std::uint64_t file_size);

/// A 4096-byte slave laid out as a real one (as_load_file), with random bytes for its loader code.
Bytes typical_slave();

/// Writes into the folder `top`, which must exist, a collection of `games` installed games as a
/// player keeps them: Games/L/NAME/ with NAME.slave (a real layout, 2 to 20 KB, each with its own
/// title and version string), its icon NAME.info, a ReadMe and a data file, four files a game.
/// False when a folder or file cannot be written.
bool write_bench_collection(const std::string& top, unsigned games);

/// Writes into the folder `top`, which must exist, `games` games as their archives hold them,
/// to be packed one archive a game: NAME/ with NAME.slave (a real layout, 1 to 8 KB), its icon,
/// a ReadMe and two to six disk files, 36 KB to 950 KB in all, their bytes half random and half
/// repeats of bytes shortly before, so that -lh5- packs a game into about half of that.
bool write_bench_games(const std::string& top, unsigned games);

/// Writes a `size`-byte benchmark slave with `kind` filler to `file`; false when writing fails.
bool write_bench_slave(std::FILE* file, FillerKind kind, std::uint64_t size);

#endif
