// load.h - loading a slave file whole into memory, and what is said when it cannot be.
//
// The file is read in one block into one zero-filled buffer one byte longer than the file, so
// that every text that starts inside the file ends inside the buffer. A failure comes back as
// its kind and the system's error, so that the report and the scan's record each say it in
// their own form.
#ifndef PELLMOR_SLAVE_LOAD_H
#define PELLMOR_SLAVE_LOAD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SlaveFile;

/// Gives back what loading took: the buffer, then the file.
void release_slave(SlaveFile* slave);

/// What loading has taken: the open file, and the buffer of the file's `size` bytes and the
/// added zero byte. Either may be null when loading stopped before it was taken. `measured` is
/// the file's size once it has been measured, whether or not a buffer could hold it, else -1.
/// It owns what it holds and gives it back when it goes, on every road out of its scope.
struct SlaveFile {
    std::FILE* file = nullptr;
    unsigned char* buffer = nullptr;
    std::size_t size = 0;
    std::int64_t measured = -1;

    SlaveFile() = default;
    SlaveFile(const SlaveFile&) = delete;
    SlaveFile& operator=(const SlaveFile&) = delete;
    ~SlaveFile() { release_slave(this); }
};

/// The largest file loaded. A slave runs in the Amiga's 32-bit address space, so no real one
/// comes near this; a larger size, such as a sparse file's or a device's, is refused as an
/// allocation failure before a byte of it is read, whatever memory the host would give.
inline constexpr std::uint64_t SLAVE_SIZE_LIMIT = 0xFFFFFFFF;

/// Whether a buffer is asked of the host for a file of `size` bytes: the size is at most
/// SLAVE_SIZE_LIMIT, and with the added zero byte it is a size this host's size_t can count.
bool slave_size_allocated(std::uint64_t size);

/// Which step of loading failed, in the order they are taken.
enum LoadFailure {
    LOAD_DONE,          ///< nothing failed
    LOAD_OPEN_FAILED,   ///< the file could not be opened, or is a directory
    LOAD_SIZE_UNKNOWN,  ///< the seek to its end failed, as for a pipe
    LOAD_SEEK_FAILED,   ///< the seek back to its start failed
    LOAD_TELL_FAILED,   ///< its end's position could not be told; the report says nothing
    LOAD_ALLOC_FAILED,  ///< its buffer could not be had, or it is 4 GiB or more
    LOAD_READ_FAILED,   ///< its bytes could not be read, or there were none
};

/// How loading ended: the failed step and the system's error (errno) it gave, 0 for none.
struct LoadResult {
    LoadFailure failure = LOAD_DONE;
    int error = 0;
};

/// The program's message for a failed step, without the path or the closing mark: "Couldn't open
/// file", "Couldn't determine filesize"; empty for LOAD_DONE.
const char* load_failure_text(LoadFailure failure);

/// Prints the message that the report gives for `result` to `out`, as a line and an empty line:
/// "Couldn't open file PATH", "Couldn't determine filesize!", and so on; nothing for a position
/// that could not be told.
void print_load_failure(std::FILE* out, LoadResult result, const char* path);

/// The size of the open file, leaving it positioned at its start; -1 on failure, with the failed
/// step in `result`.
std::int64_t file_size(std::FILE* file, LoadResult* result);

/// Opens, measures and reads the slave file at `path` into `slave`. On failure `slave` holds
/// what was taken before it. A directory is refused as a file that cannot be opened, and a file
/// of 4 GiB or more as one that cannot be allocated, before any of it is read.
LoadResult load_slave(const char* path, SlaveFile* slave);

/// Measures and reads the slave file `file`, just opened by open_slave_file or
/// open_slave_file_in, into `slave`, which takes it; the loader both roads share. A null `file`
/// is one that could not be opened, errno saying why.
LoadResult load_opened_slave(std::FILE* file, SlaveFile* slave);

/// load_opened_slave's first step: takes `file` into `slave` and measures it, so that a reader
/// ahead of the inspection can learn what its buffer will take before it asks for one.
LoadResult measure_opened_slave(std::FILE* file, SlaveFile* slave);

/// load_opened_slave's second step: the buffer of `slave`, measured by measure_opened_slave, and
/// the file's bytes read into it.
LoadResult read_measured_slave(SlaveFile* slave);

#endif
