// inspect.cc - the report of a slave file: loading it, inspecting it and printing what is found.
#include "slave/inspect.h"

#include "display/display.h"
#include "slave/load.h"
#include "slave/report.h"

// Turns a path into a printed report and an exit status: one inspection of the loaded buffer
// supplies both.
ExitStatus inspection_status(const Inspection& inspection) {
    // HEADER_REJECTED also ends here, as with the magic word at 0 in a 52-byte file.
    return inspection.outcome == HEADER_FOUND ? EXIT_DONE : EXIT_NOT_A_SLAVE;
}

ExitStatus inspect_buffer(std::FILE* out, unsigned char* buffer, std::size_t size, const char* path,
                          long* exit_key_line) {
    const Inspection inspection = inspect(buffer, size);
    const long line = print_report(out, stream_display(out), inspection, path);
    if (exit_key_line != nullptr)
        *exit_key_line = line;
    return inspection_status(inspection);
}

ExitStatus inspect_slave(std::FILE* out, const char* path, long* exit_key_line) {
    // Set before loading, because a failed load returns without reaching inspect_buffer.
    if (exit_key_line != nullptr)
        *exit_key_line = -1;
    SlaveFile slave;
    const LoadResult loaded = load_slave(path, &slave);
    if (loaded.failure != LOAD_DONE) {
        print_load_failure(out, loaded, path);
        return EXIT_FAILED;
    }
    // The inspection points into slave.buffer, so slave must outlive the printing.
    return inspect_buffer(out, slave.buffer, slave.size, path, exit_key_line);
}
