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

/// A folder held open by pellmor-scan's walk: its descriptor on POSIX hosts, its HANDLE on
/// Windows, in the integer the C runtimes carry an OS handle in.
using HeldFolder = std::intptr_t;

/// Opens the file named `name` in the folder `folder` as open_slave_file opens a path, so that
/// what is read is the file the walk listed there, whatever has happened to the path above it
/// and at any depth. A link there is followed only when `follow_link`; otherwise it is refused
/// (errno ELOOP). POSIX and Windows hosts, which build the walk.
std::FILE* open_slave_file_in(HeldFolder folder, const char* name, bool follow_link);

/// fseek and ftell with 64-bit positions on every host, so that a file past 2 GiB is measured
/// rightly even where long is 32 bits wide.
int seek_file(std::FILE* file, std::int64_t offset, int whence);
std::int64_t tell_file(std::FILE* file);

/// Asks the host to back the `length`-byte buffer with large pages where it can; only a hint.
void advise_large_buffer(unsigned char* buffer, std::size_t length);

#endif
