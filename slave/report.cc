// report.cc - the labelled report of a decoded slave header.
//
// One straight function that prints the report's blocks in the order the user reads them.
// Labels are right-aligned so that every colon stands in column 20.
#include "slave/report.h"

#include <cstdint>

#include "display/display.h"
#include "slave/embedded_texts.h"
#include "slave/file_access.h"
#include "slave/key_names.h"

namespace {

unsigned long kilobytes(std::uint32_t bytes) {
    return bytes >> 10;
}

// A text of the slave between single quotes, as the report shows file and image names.
void print_quoted(std::FILE* out, const char* text, Display display) {
    std::fputc('\'', out);
    print_slave_text(out, text, display);
    std::fputc('\'', out);
}

}  // namespace

long print_report(std::FILE* out, Display display, unsigned char* buffer, std::size_t size,
                  std::size_t header_offset, const char* path, const SlaveHeader& header) {
    // A terminal or a pipe cannot tell its position: -1 there.
    const std::int64_t start = tell_file(out);
    long exit_key_line = -1;
    print_embedded_texts(out, display, buffer, size, header_offset, header);

    // The info text's line feeds stay in the buffer: a version text over it holds them too.
    const VersionAndKickstarts found = find_version_and_kickstarts(buffer, size);
    if (found.version_text != nullptr) {
        print_slave_text(out, found.version_text, display);
        std::fputs("\n\n", out);
    }

    std::fputs("         Slave name: ", out);
    print_path(out, path, display);
    std::fputc('\n', out);
    std::fprintf(out, "         Slave size: %llu bytes\n", static_cast<unsigned long long>(size));
    std::fprintf(out, "    Quandel Version: %u\n", static_cast<unsigned>(header.version));
    std::fprintf(out, "              Flags: $%x (%u)\n", static_cast<unsigned>(header.flags),
                 static_cast<unsigned>(header.flags));
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (header.flags & (1u << bit))
            std::fprintf(out, "                     %s\n", FLAG_TEXTS[bit]);
    }
    std::fprintf(out, "        Base memory: $%lx (%lu KB)\n",
                 static_cast<unsigned long>(header.base_memory), kilobytes(header.base_memory));

    std::fputs("Fake Exec installed: ", out);
    if (header.fake_exec != 0) {
        std::fprintf(out, "$%lx\n", static_cast<unsigned long>(header.fake_exec));
    } else {
        std::fputs("None\n", out);
    }

    std::fprintf(out, "        Game Loader: $%x ($%llx bytes from start of file)\n",
                 static_cast<unsigned>(header.game_loader),
                 static_cast<unsigned long long>(header_offset) + header.game_loader);

    std::fputs("   Subdir for files: ", out);
    if (header.subdir != 0) {
        print_quoted(out, header_text(buffer, size, header_offset, header.subdir), display);
        std::fputc('\n', out);
    } else {
        std::fputs("None\n", out);
    }

    if (header.no_cache != 0) {
        std::fputs("   Files not cached: ", out);
        print_quoted(out, header_text(buffer, size, header_offset, header.no_cache), display);
        std::fputc('\n', out);
    } else {
        std::fputs("            Caching: All files\n", out);
    }

    if (header.version >= VERSION_KEYS) {
        std::fputs("          Debug key: ", out);
        print_key_name(out, header.debug_key);
        const std::int64_t at = tell_file(out);
        if (start >= 0 && at >= 0)
            exit_key_line = static_cast<long>(at - start);
        std::fputs("           Exit key: ", out);
        print_key_name(out, header.exit_key);
    }

    if (header.version >= VERSION_EXPANSION) {
        std::fputs("   Expansion memory: ", out);
        // Negated in unsigned arithmetic, so the most negative value has a magnitude too.
        const auto raw = static_cast<std::uint32_t>(header.expansion_memory);
        if (header.expansion_memory == 0) {
            std::fputs("None\n", out);
        } else if (header.expansion_memory < 0) {
            const std::uint32_t magnitude = 0u - raw;
            std::fprintf(out, "$%lx (%lu KB) optional\n", static_cast<unsigned long>(magnitude),
                         kilobytes(magnitude));
        } else {
            std::fprintf(out, "$%lx (%lu KB)\n", static_cast<unsigned long>(raw), kilobytes(raw));
        }
    }

    if (header.version >= VERSION_KICKSTART) {
        // A table's walk stops once the output is gone: a crafted table can name a long text
        // in every entry, and the report then grows with the square of the file's size.
        const bool table = header.kickstart_crc == KICKSTART_CRC_TABLE;
        std::fputs("     Kickstart name: ", out);
        if (table) {
            kickstart_entries(buffer, size, header_offset, header, [&](KickstartEntry e) {
                print_quoted(out, header_text(buffer, size, header_offset, e.name), display);
                std::fputc(' ', out);
                return !std::ferror(out);
            });
        } else if (header.kickstart_name != 0) {
            print_quoted(out, header_text(buffer, size, header_offset, header.kickstart_name),
                         display);
        } else {
            std::fputs("None", out);
        }
        std::fprintf(out, "\n     Kickstart size: $%lx",
                     static_cast<unsigned long>(header.kickstart_size));
        if (header.kickstart_size != 0) {
            std::fprintf(out, " (%lu KB)", kilobytes(header.kickstart_size));
        }
        std::fputs("\n      Kickstart crc: ", out);
        if (table) {
            kickstart_entries(buffer, size, header_offset, header, [&](KickstartEntry e) {
                std::fprintf(out, "$%x ", e.crc);
                return !std::ferror(out);
            });
        } else {
            std::fprintf(out, "$%x", static_cast<unsigned>(header.kickstart_crc));
        }
        std::fputc('\n', out);
    }

    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k) {
        if (found.kickstart[k])
            std::fprintf(out, "%s\n", KICKSTART_MARKERS[k].line);
    }
    std::fputc('\n', out);
    return exit_key_line;
}
