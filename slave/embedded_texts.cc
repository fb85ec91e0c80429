// embedded_texts.cc - the texts a slave carries for people, and the traces of what it needs.
#include "slave/embedded_texts.h"

namespace {

struct KickstartMarker {
    const char* digits;
    const char* line;
};

// Five-digit version and revision numbers of kickstart ROM images, which a slave that needs an
// image names somewhere in its code or texts.
constexpr KickstartMarker KICKSTART_MARKERS[KICKSTART_MARKER_COUNT] = {
    {"33180", "        Information: Slave requires kickstart 1.2 image!"},
    {"34005", "        Information: Slave requires kickstart 1.3 image!"},
    {"40068", "        Information: Slave requires kickstart 3.1 image!"},
};

// The version-string marker and the kickstart markers are all five bytes long.
constexpr std::size_t MARKER_LENGTH = 5;
constexpr unsigned char VERSION_MARKER[MARKER_LENGTH] = {'$', 'V', 'E', 'R', ':'};

const unsigned char* marker_digits(std::size_t k) {
    return reinterpret_cast<const unsigned char*>(KICKSTART_MARKERS[k].digits);
}

// The version text of a version-string marker at `at`: it starts after the colon, one blank
// skipped. A marker lies wholly inside the file, so the text starts at the latest at the
// buffer's added zero byte.
const char* version_at(const unsigned char* buffer, std::size_t at) {
    if (at == BYTES_NOT_FOUND)
        return nullptr;
    const unsigned char* text = buffer + at + MARKER_LENGTH;
    if (*text == ' ')
        ++text;
    return reinterpret_cast<const char*>(text);
}

}  // namespace

void expand_info_breaks(char* text, const char* end) {
    for (; text < end && *text != '\0'; ++text) {
        if (static_cast<unsigned char>(*text) == 0xFF)
            *text = '\n';
    }
}

void print_embedded_texts(std::FILE* out, unsigned char* buffer, std::size_t size,
                          std::size_t header_offset, const SlaveHeader& header) {
    if (header.version < VERSION_TEXTS)
        return;
    if (header.title != 0) {
        std::fprintf(out, "%s ", header_text(buffer, size, header_offset, header.title));
    }
    if (header.copyright != 0) {
        std::fprintf(out, "(c) %s", header_text(buffer, size, header_offset, header.copyright));
    }
    if (header.title != 0 || header.copyright != 0)
        std::fputc('\n', out);
    if (header.info != 0) {
        char* info = header_text(buffer, size, header_offset, header.info);
        expand_info_breaks(info, reinterpret_cast<const char*>(buffer + size + 1));
        std::fprintf(out, "%s\n\n", info);
    }
}

const char* version_text(const unsigned char* buffer, std::size_t size) {
    return version_at(buffer, find_bytes(buffer, size, VERSION_MARKER, MARKER_LENGTH));
}

SlaveTraces find_traces(const unsigned char* buffer, std::size_t size) {
    ByteSearch searches[1 + KICKSTART_MARKER_COUNT];
    searches[0] = {VERSION_MARKER, MARKER_LENGTH, BYTES_NOT_FOUND};
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k)
        searches[1 + k] = {marker_digits(k), MARKER_LENGTH, BYTES_NOT_FOUND};
    find_each(buffer, size, searches, 1 + KICKSTART_MARKER_COUNT);
    SlaveTraces traces{version_at(buffer, searches[0].found), {}};
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k)
        traces.kickstart[k] = searches[1 + k].found != BYTES_NOT_FOUND;
    return traces;
}

void print_version_string(std::FILE* out, const SlaveTraces& traces) {
    if (traces.version_text != nullptr)
        std::fprintf(out, "%s\n\n", traces.version_text);
}

void find_version_string(std::FILE* out, const unsigned char* buffer, std::size_t size) {
    SlaveTraces traces{version_text(buffer, size), {}};
    print_version_string(out, traces);
}

void print_kickstart_lines(std::FILE* out, const SlaveTraces& traces) {
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k) {
        if (traces.kickstart[k])
            std::fprintf(out, "%s\n", KICKSTART_MARKERS[k].line);
    }
}

void print_kickstart_markers(std::FILE* out, const unsigned char* buffer, std::size_t size) {
    print_kickstart_lines(out, find_traces(buffer, size));
}
