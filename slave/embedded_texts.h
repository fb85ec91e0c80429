// embedded_texts.h - the texts a slave carries for people, and the traces of what it needs.
//
// Three blocks of the report: the slave's own name, copyright and info texts (named by the
// header), the "$VER:" version string found anywhere in the file, and one line for each
// kickstart image whose marker digits occur anywhere in the file.
#ifndef PELLMOR_SLAVE_EMBEDDED_TEXTS_H
#define PELLMOR_SLAVE_EMBEDDED_TEXTS_H

#include <cstddef>
#include <cstdio>

#include "slave/byte_search.h"
#include "slave/slave_header.h"

/// The kickstart images whose marker digits a slave may hold.
inline constexpr std::size_t KICKSTART_MARKER_COUNT = 3;

/// What the report looks for anywhere in the file: the version text and, for each kickstart
/// marker in report order, whether it occurs.
struct SlaveTraces {
    const char* version_text;  ///< nullptr when the file has no version string
    bool kickstart[KICKSTART_MARKER_COUNT];
};

/// Replaces every 0xFF byte of the zero-terminated `text` with a line feed, in place, stopping
/// at its zero or at `end`, whichever comes first.
void expand_info_breaks(char* text, const char* end);

/// Prints the name, copyright and info texts of a header of version 10 or later. Changes the
/// info text's 0xFF bytes to line feeds in the buffer, so later readers see the change.
void print_embedded_texts(std::FILE* out, unsigned char* buffer, std::size_t size,
                          std::size_t header_offset, const SlaveHeader& header);

/// The version text of the first "$VER:" in the file's `size` bytes (one blank after the colon
/// skipped), or nullptr when there is none. Relies on the buffer's added zero byte.
const char* version_text(const unsigned char* buffer, std::size_t size);

/// The version text and the kickstart markers of the file's `size` bytes, found in one pass.
/// Relies on the buffer's added zero byte.
SlaveTraces find_traces(const unsigned char* buffer, std::size_t size);

/// Prints the version text and an empty line, when the file has one.
void print_version_string(std::FILE* out, const SlaveTraces& traces);
/// The same for the file in `buffer`, searched on its own.
void find_version_string(std::FILE* out, const unsigned char* buffer, std::size_t size);

/// Prints one information line for each kickstart image whose marker digits occur in the file.
void print_kickstart_lines(std::FILE* out, const SlaveTraces& traces);
/// The same for the file in `buffer`, searched on its own.
void print_kickstart_markers(std::FILE* out, const unsigned char* buffer, std::size_t size);

#endif
