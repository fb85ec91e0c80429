// inspection.h - one inspection of a loaded slave: the header found and decoded, and everything
// the report, the record and the page show, as numbers and as views into the slave buffer.
//
// Every decision about a slave is made here, once: which of the header's fields its version
// has, which texts it gives as absent, the sign of the expansion memory, whether the kickstart
// images stand in a table, the info text's line breaks, the version string and the kickstart
// markers. The renderings only choose words and forms. An inspection takes no memory and
// throws nothing; it lives as long as the buffer it views.
#ifndef PELLMOR_SLAVE_INSPECTION_H
#define PELLMOR_SLAVE_INSPECTION_H

#include <cstddef>
#include <cstdint>

#include "slave/embedded_texts.h"
#include "slave/slave_header.h"

enum HeaderSearch {
    HEADER_FOUND,
    HEADER_REJECTED,  ///< the magic word stands at the last offset examined, too near the end
    HEADER_NOT_FOUND,
};

struct HeaderLocation {
    HeaderSearch outcome;
    std::size_t offset;  ///< the header offset, a multiple of 4, when found
};

/// Scans the `size`-byte file at multiples of 4 for the first magic word and judges it. The
/// header is the first magic word found with at least 53 bytes of the file from it on.
HeaderLocation locate_header(const unsigned char* buffer, std::size_t size);

/// A text the header names, read in place from the slave buffer.
struct SlaveText {
    bool present;      ///< the header's version has this field
    const char* text;  ///< the text, or nullptr where the header gives it as absent (offset 0)
};

/// What the header's expansion memory asks for.
enum ExpansionNeed {
    EXPANSION_NONE,      ///< 0: none
    EXPANSION_NEEDED,    ///< a positive size, needed
    EXPANSION_OPTIONAL,  ///< a negative size, whose magnitude is taken when it can be had
};

/// One kickstart image the slave needs: its name, nullptr where the header names none, and its
/// checksum.
struct KickstartImage {
    const char* name;
    std::uint16_t crc;
};

/// The inspection of one slave buffer. Where `outcome` is not HEADER_FOUND only `buffer`,
/// `size` and `outcome` mean anything. Which groups of fields the header's version has is in
/// `header` (`has_keys` and the like); a field of a group it lacks is never shown.
struct Inspection {
    HeaderSearch outcome = HEADER_NOT_FOUND;
    unsigned char* buffer = nullptr;  ///< the file's `size` bytes and the added zero byte
    std::size_t size = 0;
    std::size_t header_offset = 0;
    SlaveHeader header;
    /// Where the game loader starts, in bytes from the start of the file.
    std::uint64_t game_loader_offset = 0;
    SlaveText subdir{};
    SlaveText no_cache{};
    ExpansionNeed expansion = EXPANSION_NONE;
    std::uint32_t expansion_size = 0;  ///< the size asked for, whatever its sign in the header
    SlaveText title{};
    SlaveText copyright{};
    SlaveText info{};  ///< its 0xFF bytes already made line feeds in the buffer
    /// Several images, listed in the kickstart table; else one, which may be unnamed.
    bool kickstart_table = false;
    const char* version_text = nullptr;  ///< nullptr when the file has no version string
    bool kickstart_marker[KICKSTART_MARKER_COUNT] = {};
};

/// Inspects the file already loaded into `buffer`, which holds its `size` bytes followed by one
/// zero byte: sets the host's byte order, locates and decodes the header, makes the info text's
/// line breaks in the buffer and searches the file for its version string and markers. Touches
/// no file and takes no memory.
Inspection inspect(unsigned char* buffer, std::size_t size);

/// Walks the kickstart images of a slave whose header has them, calling
/// `visit(KickstartImage)` for each in file order: the table's entries, or the one image the
/// header names itself. A visit that returns false ends the walk.
template <typename Visit>
void kickstart_images(const Inspection& inspection, Visit visit) {
    const SlaveHeader& header = inspection.header;
    if (!inspection.kickstart_table) {
        const char* name = header.kickstart_name == 0
                               ? nullptr
                               : header_text(inspection.buffer, inspection.size,
                                             inspection.header_offset, header.kickstart_name);
        visit(KickstartImage{name, header.kickstart_crc});
        return;
    }
    // In a table every offset is an ordinary one, 0 included: the header's first byte.
    kickstart_entries(
        inspection.buffer, inspection.size, inspection.header_offset, header,
        [&](KickstartEntry e) {
            return visit(KickstartImage{
                header_text(inspection.buffer, inspection.size, inspection.header_offset, e.name),
                e.crc});
        });
}

#endif
