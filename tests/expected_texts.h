// expected_texts.h - the program's texts that tests of other things expect: the usage text under
// a given name, and the lines of a minimal report with the smallest slave that gives it.
//
// The words themselves are held once: the usage text by cli/cli_test.cc, the report's lines here.
#ifndef PELLMOR_TESTS_EXPECTED_TEXTS_H
#define PELLMOR_TESTS_EXPECTED_TEXTS_H

#include <cstddef>
#include <string>

#include "slave_builder/slave_builder.h"

/// The usage text as the program prints it to a file when started under `name`.
std::string usage_text(const std::string& name);

/// The report's lines from "Slave name" to "Game Loader" for a header at `header_offset` whose
/// numbers are all 0 but its version, in a file of `size` bytes at `path`.
std::string zero_header_lines(const std::string& path, std::size_t size, unsigned version,
                              std::size_t header_offset = 0);

/// A version-1 header whose fields are all 0 at offset 0, and the one byte more that a header
/// needs: 53 bytes.
Bytes minimal_slave();

/// The whole report of a version-1 header whose numbers are all 0: the lines above, then the
/// subdirectory, the caching and the empty line that ends a report.
std::string minimal_report(const std::string& path, std::size_t size,
                           std::size_t header_offset = 0);

#endif
