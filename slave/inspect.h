// inspect.h - one inspection of a slave file: loading it, finding its header, and the report.
//
// The header is the first magic word found at a multiple of 4 with at least 53 bytes of the
// file from it on.
#ifndef PELLMOR_SLAVE_INSPECT_H
#define PELLMOR_SLAVE_INSPECT_H

#include <cstddef>
#include <cstdio>

#include "slave/exit_status.h"

enum HeaderSearch {
    HEADER_FOUND,
    HEADER_REJECTED,  ///< the magic word stands at the last offset examined, too near the end
    HEADER_NOT_FOUND,
};

struct HeaderLocation {
    HeaderSearch outcome;
    std::size_t offset;  ///< the header offset, a multiple of 4, when found
};

/// Scans the `size`-byte file at multiples of 4 for the first magic word and judges it.
HeaderLocation locate_header(const unsigned char* buffer, std::size_t size);

/// Inspects a file already loaded into `buffer`, which holds its `size` bytes followed by one
/// zero byte: locates and decodes the header and prints the report, or the not-a-slave message,
/// to `out`, its texts as `out`'s stream_display shows them. The info text is changed in place
/// in the buffer. Sets the host's byte order itself; touches no file. Where `exit_key_line` is
/// given, it is set to where the report's Exit key line starts, as print_report gives it back,
/// or -1.
ExitStatus inspect_buffer(std::FILE* out, unsigned char* buffer, std::size_t size, const char* path,
                          long* exit_key_line = nullptr);

/// Loads the slave file at `path` and inspects it, printing the report or a failure message to
/// `out`; `exit_key_line` as for inspect_buffer.
ExitStatus inspect_slave(std::FILE* out, const char* path, long* exit_key_line = nullptr);

#endif
