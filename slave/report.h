// report.h - the labelled report of an inspected slave.
#ifndef PELLMOR_SLAVE_REPORT_H
#define PELLMOR_SLAVE_REPORT_H

#include <cstdio>

#include "display/terminal.h"
#include "slave/inspection.h"

/// Prints the report of `inspection`: for a slave, its embedded texts and version string, the
/// labelled lines from "Slave name" to "Kickstart crc", the kickstart information lines and a
/// closing empty line; for a file without a magic word, the not-a-slave message; for one whose
/// magic word stands too near its end, nothing. `path` is shown as given, and the texts from
/// outside as `display` shows them. A kickstart table's walk stops once `out` has failed.
/// Returns where the Exit key line starts, counted in bytes from the report's first, when `out`
/// can tell its position (a file, or the web page's output); -1 when it cannot or the header's
/// version has no keys.
long print_report(std::FILE* out, Display display, const Inspection& inspection, const char* path);

#endif
