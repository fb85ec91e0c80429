// file_access.h - the host's side of loading a slave file: opening it, 64-bit positions, and
// memory advice for a large buffer.
//
// One implementation per platform family (file_access_posix.cc, file_access_win32.cc,
// file_access_amiga.cc), chosen by the build.
#ifndef PELLMOR_SLAVE_FILE_ACCESS_H
#define PELLMOR_SLAVE_FILE_ACCESS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/// Opens the file at `path` for binary reading, unbuffered, since the one whole-file read needs
/// no buffer of the stream's own. Never waits for a writer, as a FIFO would make it. Null when
/// the file cannot be opened, with errno saying why, or is a directory (errno EISDIR).
std::FILE* open_slave_file(const char* path);

/// fseek and ftell with 64-bit positions on every host, so that a file past 2 GiB is measured
/// rightly even where long is 32 bits wide.
int seek_file(std::FILE* file, std::int64_t offset, int whence);
std::int64_t tell_file(std::FILE* file);

/// Asks the host to back the `length`-byte buffer with large pages where it can; only a hint.
void advise_large_buffer(unsigned char* buffer, std::size_t length);

#endif
