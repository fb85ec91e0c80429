// report.h - the labelled report of a decoded slave header.
#ifndef PELLMOR_SLAVE_REPORT_H
#define PELLMOR_SLAVE_REPORT_H

#include <cstddef>
#include <cstdio>

#include "display/terminal.h"
#include "slave/slave_header.h"

/// Prints the whole report for the header at `header_offset`: the embedded texts and version
/// string, the labelled lines from "Slave name" to "Kickstart crc", the kickstart information
/// lines and a closing empty line. `buffer` holds the `size`-byte file and one added zero byte;
/// the info text's 0xFF bytes are changed to line feeds in it. `path` is shown as given. The
/// texts from outside are shown as `display` shows them. Returns where the Exit key line starts,
/// counted in bytes from the report's first, when `out` can tell its position (a file, or the
/// web page's output); -1 when it cannot or the header's version has no keys.
long print_report(std::FILE* out, Display display, unsigned char* buffer, std::size_t size,
                  std::size_t header_offset, const char* path, const SlaveHeader& header);

#endif
