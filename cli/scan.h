// scan.h - pellmor-scan's command line: options, the walk of each PATH, the records
// written as they come or, sorted, once the walk has ended, the progress line and the exit status.
#ifndef PELLMOR_CLI_SCAN_H
#define PELLMOR_CLI_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "display/terminal.h"
#include "slave/exit_status.h"

/// The largest file that --all inspects beside the ".slave" files, so that a collection's disk
/// images are not read whole.
inline constexpr std::int64_t ALL_SIZE_BOUND = std::int64_t{16} << 20;

/// Prints pellmor-scan's usage text, naming program_name: the options, the formats, the fields
/// and the exit statuses.
void show_scan_usage(std::FILE* out);

/// The progress line for `files` looked at and `slaves` found, naming the program `name`, as a
/// terminal of `display` that is `width` columns wide (0: it does not say) is shown it: the
/// widest form that fits in a column less than the width, or nothing where none fits, since a
/// line is never cut. Stores the columns it takes in `columns`.
std::string progress_line(const char* name, std::size_t files, std::size_t slaves, Display display,
                          std::size_t width, std::size_t* columns);

/// Runs pellmor-scan for the given command line, writing records to `out` and messages to
/// `err`, and returns the exit status: EXIT_FAILED for a wrong option, or when a PATH, folder or
/// file could not be read or `out` could not be written, else EXIT_NOT_A_SLAVE when no slave was
/// found or a named file or a ".slave" file was no slave, else EXIT_DONE.
ExitStatus run_scan(int argc, char** argv, std::FILE* out, std::FILE* err);

#endif
