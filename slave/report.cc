// report.cc - the labelled report of an inspected slave.
//
// One straight function that prints the report's blocks in the order the user reads them.
// Labels are right-aligned so that every colon stands in column 20.
#include "slave/report.h"

#include <cstdint>

#include "display/display.h"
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

// A text the header may give as absent: between quotes, or "None".
void print_quoted_or_none(std::FILE* out, const char* text, Display display) {
    if (text != nullptr) {
        print_quoted(out, text, display);
    } else {
        std::fputs("None", out);
    }
}

}  // namespace

long print_report(std::FILE* out, Display display, const Inspection& inspection, const char* path) {
    switch (inspection.outcome) {
        case HEADER_NOT_FOUND:
            std::fputs("File is NOT a Quandel Slave!\n\n", out);
            return -1;
        case HEADER_REJECTED:
            return -1;
        case HEADER_FOUND:
            break;
    }
    const SlaveHeader& header = inspection.header;
    // A terminal or a pipe cannot tell its position: -1 there.
    const std::int64_t start = tell_file(out);
    long exit_key_line = -1;

    if (inspection.title.text != nullptr) {
        print_slave_text(out, inspection.title.text, display);
        std::fputc(' ', out);
    }
    if (inspection.copyright.text != nullptr) {
        std::fputs("(c) ", out);
        print_slave_text(out, inspection.copyright.text, display);
    }
    if (inspection.title.text != nullptr || inspection.copyright.text != nullptr)
        std::fputc('\n', out);
    if (inspection.info.text != nullptr) {
        print_info_text(out, inspection.info.text, display);
        std::fputs("\n\n", out);
    }
    if (inspection.version_text != nullptr) {
        print_slave_text(out, inspection.version_text, display);
        std::fputs("\n\n", out);
    }

    std::fputs("         Slave name: ", out);
    print_path(out, path, display);
    std::fputc('\n', out);
    std::fprintf(out, "         Slave size: %llu bytes\n",
                 static_cast<unsigned long long>(inspection.size));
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
                 static_cast<unsigned long long>(inspection.game_loader_offset));

    std::fputs("   Subdir for files: ", out);
    print_quoted_or_none(out, inspection.subdir.text, display);
    std::fputc('\n', out);

    if (inspection.no_cache.text != nullptr) {
        std::fputs("   Files not cached: ", out);
        print_quoted(out, inspection.no_cache.text, display);
        std::fputc('\n', out);
    } else {
        std::fputs("            Caching: All files\n", out);
    }

    if (header.has_keys) {
        std::fputs("          Debug key: ", out);
        print_key_name(out, header.debug_key);
        const std::int64_t at = tell_file(out);
        if (start >= 0 && at >= 0)
            exit_key_line = static_cast<long>(at - start);
        std::fputs("           Exit key: ", out);
        print_key_name(out, header.exit_key);
    }

    if (header.has_expansion) {
        std::fputs("   Expansion memory: ", out);
        const std::uint32_t bytes = inspection.expansion_size;
        switch (inspection.expansion) {
            case EXPANSION_NONE:
                std::fputs("None\n", out);
                break;
            case EXPANSION_NEEDED:
                std::fprintf(out, "$%lx (%lu KB)\n", static_cast<unsigned long>(bytes),
                             kilobytes(bytes));
                break;
            case EXPANSION_OPTIONAL:
                std::fprintf(out, "$%lx (%lu KB) optional\n", static_cast<unsigned long>(bytes),
                             kilobytes(bytes));
                break;
        }
    }

    if (header.has_kickstart) {
        // A table's walk stops once the output is gone: a crafted table can name a long text
        // in every entry, and the report then grows with the square of the file's size. Each
        // of a table's items is followed by a blank; the one image alone is not.
        const char* after = inspection.kickstart_table ? " " : "";
        std::fputs("     Kickstart name: ", out);
        kickstart_images(inspection, [&](KickstartImage image) {
            print_quoted_or_none(out, image.name, display);
            std::fputs(after, out);
            return !std::ferror(out);
        });
        std::fprintf(out, "\n     Kickstart size: $%lx",
                     static_cast<unsigned long>(header.kickstart_size));
        if (header.kickstart_size != 0) {
            std::fprintf(out, " (%lu KB)", kilobytes(header.kickstart_size));
        }
        std::fputs("\n      Kickstart crc: ", out);
        kickstart_images(inspection, [&](KickstartImage image) {
            std::fprintf(out, "$%x%s", static_cast<unsigned>(image.crc), after);
            return !std::ferror(out);
        });
        std::fputc('\n', out);
    }

    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k) {
        if (inspection.kickstart_marker[k])
            std::fprintf(out, "%s\n", KICKSTART_MARKERS[k].line);
    }
    std::fputc('\n', out);
    return exit_key_line;
}
