// inspection.cc - one inspection of a loaded slave, every decision about it made once.
#include "slave/inspection.h"

#include <cstring>

#include "byteorder/byteorder.h"

namespace {

// The magic word as it stands in the file, so that each candidate is one four-byte compare in
// whatever order the host keeps its words.
constexpr unsigned char SLAVE_MAGIC_BYTES[4] = {
    static_cast<unsigned char>(SLAVE_MAGIC >> 24), static_cast<unsigned char>(SLAVE_MAGIC >> 16),
    static_cast<unsigned char>(SLAVE_MAGIC >> 8), static_cast<unsigned char>(SLAVE_MAGIC)};

// A text the header names directly, where offset 0 means that there is none.
SlaveText named_text(const Inspection& inspection, bool present, std::uint16_t rel_offset) {
    if (!present || rel_offset == 0)
        return SlaveText{present, nullptr};
    return SlaveText{present, header_text(inspection.buffer, inspection.size,
                                          inspection.header_offset, rel_offset)};
}

}  // namespace

HeaderLocation locate_header(const unsigned char* buffer, std::size_t size) {
    // One offset too near the end for a header is examined too, to reject a magic word there.
    if (size < 4)
        return {HEADER_NOT_FOUND, 0};
    const std::int64_t limit =
        static_cast<std::int64_t>(size) - static_cast<std::int64_t>(HEADER_SPAN);
    const std::size_t last =
        limit <= 0 ? 0 : (static_cast<std::size_t>(limit) + 3) & ~std::size_t{3};
    for (std::size_t offset = 0; offset <= last; offset += 4) {
        if (std::memcmp(buffer + offset, SLAVE_MAGIC_BYTES, 4) == 0) {
            const bool room = static_cast<std::int64_t>(offset) < limit;
            return {room ? HEADER_FOUND : HEADER_REJECTED, offset};
        }
    }
    return {HEADER_NOT_FOUND, 0};
}

Inspection inspect(unsigned char* buffer, std::size_t size) {
    detect_host_order();
    Inspection inspection;
    inspection.buffer = buffer;
    inspection.size = size;
    const HeaderLocation found = locate_header(buffer, size);
    inspection.outcome = found.outcome;
    if (found.outcome != HEADER_FOUND)
        return inspection;

    inspection.header_offset = found.offset;
    inspection.header = decode_header(buffer, found.offset);
    const SlaveHeader& header = inspection.header;
    inspection.game_loader_offset = found.offset + std::uint64_t{header.game_loader};
    inspection.subdir = named_text(inspection, true, header.subdir);
    inspection.no_cache = named_text(inspection, true, header.no_cache);

    if (header.has_expansion && header.expansion_memory != 0) {
        // Negated in unsigned arithmetic, so the most negative value has a magnitude too.
        const auto raw = static_cast<std::uint32_t>(header.expansion_memory);
        const bool optional = header.expansion_memory < 0;
        inspection.expansion = optional ? EXPANSION_OPTIONAL : EXPANSION_NEEDED;
        inspection.expansion_size = optional ? 0u - raw : raw;
    }

    inspection.title = named_text(inspection, header.has_texts, header.title);
    inspection.copyright = named_text(inspection, header.has_texts, header.copyright);
    inspection.info = named_text(inspection, header.has_texts, header.info);
    // The line breaks are made before any text is read: a text that runs into the info text, or
    // a version string found in it, holds them too.
    if (inspection.info.text != nullptr) {
        expand_info_breaks(header_text(buffer, size, found.offset, header.info),
                           reinterpret_cast<const char*>(buffer + size + 1));
    }

    inspection.kickstart_table =
        header.has_kickstart && header.kickstart_crc == KICKSTART_CRC_TABLE;

    const VersionAndKickstarts searched = find_version_and_kickstarts(buffer, size);
    inspection.version_text = searched.version_text;
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k)
        inspection.kickstart_marker[k] = searched.kickstart[k];
    return inspection;
}
