// load.h - loading a slave file whole into memory.
//
// The file is read in one block into one zero-filled buffer one byte longer than the file, so
// that every text that starts inside the file ends inside the buffer.
#ifndef PELLMOR_SLAVE_LOAD_H
#define PELLMOR_SLAVE_LOAD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/// What loading has taken: the open file, and the buffer of the file's `size` bytes and the
/// added zero byte. Either may be null when loading stopped before it was taken.
struct SlaveFile {
    std::FILE* file = nullptr;
    unsigned char* buffer = nullptr;
    std::size_t size = 0;
};

/// The largest file loaded. A slave runs in the Amiga's 32-bit address space, so no real one
/// comes near this; a larger size, such as a sparse file's or a device's, is refused as an
/// allocation failure before a byte of it is read, whatever memory the host would give.
inline constexpr std::uint64_t SLAVE_SIZE_LIMIT = 0xFFFFFFFF;

/// Whether a buffer is asked of the host for a file of `size` bytes: the size is at most
/// SLAVE_SIZE_LIMIT, and with the added zero byte it is a size this host's size_t can count.
bool slave_size_allocated(std::uint64_t size);

/// The size of the open file, leaving it positioned at its start; -1 on failure, after printing
/// a message to `out` where a seek failed.
std::int64_t file_size(std::FILE* out, std::FILE* file);

/// Opens, measures and reads the slave file at `path` into `slave`. On failure prints what
/// failed to `out` and returns false; `slave` then holds what was taken before the failure. A
/// directory is refused as a file that cannot be opened, and a file of 4 GiB or more as one that
/// cannot be allocated, before any of it is read.
bool load_slave(std::FILE* out, const char* path, SlaveFile* slave);

/// Gives back what loading took: the buffer, then the file.
void release_slave(SlaveFile* slave);

#endif
