// slave_builder.h - builds slave files from named header fields and texts, for the tests, the
// examples, the benchmarks and the fuzzer.
//
// Numbers go into the header exactly as given, whatever the version, so a test can show that
// an older header's bytes are not interpreted. A text that is set is placed after the header
// and its field is pointed at it; a text left unset leaves the field at its raw value.
#ifndef PELLMOR_SLAVE_BUILDER_SLAVE_BUILDER_H
#define PELLMOR_SLAVE_BUILDER_SLAVE_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "slave/slave_header.h"

using Bytes = std::vector<unsigned char>;

struct SlaveFixture {
    std::string prefix;  ///< bytes before the header; its length is the header offset
    /// The header's numbers. A fixture's header is version 1, the oldest, unless a test sets
    /// another.
    SlaveHeader header{.version = 1};

    std::optional<std::string> subdir_text;
    std::optional<std::string> no_cache_text;
    std::optional<std::string> title_text;
    std::optional<std::string> copyright_text;
    std::optional<std::string> info_text;
    std::optional<std::string> kickstart_name_text;
    /// Kickstart images (crc, name); when not empty, kickstart_name points at the table, which
    /// ends in a zero entry.
    std::vector<std::pair<std::uint16_t, std::string>> kickstart_table;

    std::string tail;  ///< bytes after the header and its texts
};

/// The bytes of the slave file that `fixture` describes.
Bytes build_slave(const SlaveFixture& fixture);

/// A 32-byte load-file header, as the Amiga's loader expects in front of an executable whose
/// single code hunk holds `code_bytes` bytes (rounded up to whole longwords).
std::string load_file_prefix(std::size_t code_bytes);

/// The bytes of `text`, zero bytes included.
Bytes bytes_of(const std::string& text);

#endif
