// inspect.h - the report of a slave file: loading it, inspecting it and printing what is found.
#ifndef PELLMOR_SLAVE_INSPECT_H
#define PELLMOR_SLAVE_INSPECT_H

#include <cstddef>
#include <cstdio>

#include "slave/exit_status.h"
#include "slave/inspection.h"

/// The program's exit status for an inspection: a report for a slave, else no slave.
ExitStatus inspection_status(const Inspection& inspection);

/// Inspects a file already loaded into `buffer`, which holds its `size` bytes followed by one
/// zero byte, and prints its report, or the not-a-slave message, to `out`, its texts as `out`'s
/// stream_display shows them. The info text is changed in place in the buffer. Where
/// `exit_key_line` is given, it is set to where the report's Exit key line starts, as
/// print_report gives it back, or -1.
ExitStatus inspect_buffer(std::FILE* out, unsigned char* buffer, std::size_t size, const char* path,
                          long* exit_key_line = nullptr);

/// Loads the slave file at `path` and inspects it, printing the report or a failure message to
/// `out`; `exit_key_line` as for inspect_buffer.
ExitStatus inspect_slave(std::FILE* out, const char* path, long* exit_key_line = nullptr);

#endif
