// embedded_texts.cc - the texts a slave carries for people, and the traces of what it needs.
#include "slave/embedded_texts.h"

#include <cstring>

namespace {

struct KickstartMarker {
    const char* digits;
    const char* line;
};

// Five-digit version and revision numbers of kickstart ROM images, which a slave that needs an
// image names somewhere in its code or texts.
constexpr KickstartMarker KICKSTART_MARKERS[] = {
    {"33180", "        Information: Slave requires kickstart 1.2 image!"},
    {"34005", "        Information: Slave requires kickstart 1.3 image!"},
    {"40068", "        Information: Slave requires kickstart 3.1 image!"},
};

constexpr std::size_t MARKER_LENGTH = 5;

}  // namespace

std::size_t find_bytes(const unsigned char* haystack, std::size_t n_h, const unsigned char* needle,
                       std::size_t n_n) {
    if (n_n > n_h)
        return BYTES_NOT_FOUND;
    const std::size_t candidates = n_h - n_n + 1;
    std::size_t at = 0;
    while (at < candidates) {
        const void* hit = std::memchr(haystack + at, needle[0], candidates - at);
        if (hit == nullptr)
            return BYTES_NOT_FOUND;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - haystack);
        if (std::memcmp(haystack + at, needle, n_n) == 0)
            return at;
        ++at;
    }
    return BYTES_NOT_FOUND;
}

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
    const unsigned char* at = buffer;
    const unsigned char* const end = buffer + size;
    while (at < end) {
        const void* dollar = std::memchr(at, '$', static_cast<std::size_t>(end - at));
        if (dollar == nullptr)
            return nullptr;
        const unsigned char* d = static_cast<const unsigned char*>(dollar);
        // The comparison stops at the first differing byte, so the buffer's added zero byte
        // ends it before anything past the buffer is read.
        if (d[1] == 'V' && d[2] == 'E' && d[3] == 'R' && d[4] == ':') {
            const unsigned char* text = d + 5;
            if (*text == ' ')
                ++text;
            return reinterpret_cast<const char*>(text);
        }
        at = d + 1;
    }
    return nullptr;
}

void find_version_string(std::FILE* out, const unsigned char* buffer, std::size_t size) {
    const char* text = version_text(buffer, size);
    if (text != nullptr)
        std::fprintf(out, "%s\n\n", text);
}

void print_kickstart_markers(std::FILE* out, const unsigned char* buffer, std::size_t size) {
    for (const KickstartMarker& marker : KICKSTART_MARKERS) {
        const auto* digits = reinterpret_cast<const unsigned char*>(marker.digits);
        if (find_bytes(buffer, size, digits, MARKER_LENGTH) != BYTES_NOT_FOUND) {
            std::fprintf(out, "%s\n", marker.line);
        }
    }
}
