// embedded_texts.cc - the info text's line breaks, and the version and kickstarts found in a slave.
#include "slave/embedded_texts.h"

#include "slave/byte_search.h"

namespace {

// Five characters and no closing zero: the search is handed bare pointers and compares
// MARKER_LENGTH bytes at each.
constexpr unsigned char VERSION_MARKER[MARKER_LENGTH] = {'$', 'V', 'E', 'R', ':'};
static_assert(1 + KICKSTART_MARKER_COUNT == MARKER_COUNT,
              "one search looks for the version string and every kickstart marker");

// Evaluated at compile time. The search gets no length with a marker, so digits shorter than
// MARKER_LENGTH would have it compare their closing zero, and longer ones would match on their
// first bytes alone.
constexpr bool kickstart_digits_have_marker_length() {
    for (const KickstartMarker& m : KICKSTART_MARKERS) {
        std::size_t length = 0;
        while (m.digits[length] != '\0')
            ++length;
        if (length != MARKER_LENGTH)
            return false;
    }
    return true;
}
static_assert(kickstart_digits_have_marker_length());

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
    // Reading here is within the buffer even for a marker that ends the file: after "abc$VER:" the
    // text starts at the added zero and is empty. With one blank more, the step lands on that
    // zero.
    if (*text == ' ')
        ++text;
    return reinterpret_cast<const char*>(text);
}

}  // namespace

void expand_info_breaks(char* text, const char* end) {
    for (; text < end && *text != '\0'; ++text) {
        // Where plain char is signed, the byte 0xFF reads as -1 and would never equal 0xFF without
        // the cast.
        if (static_cast<unsigned char>(*text) == 0xFF)
            *text = '\n';
    }
}

VersionAndKickstarts find_version_and_kickstarts(const unsigned char* buffer, std::size_t size) {
    // Slot 0 is the version string's and slot 1 + k belongs to KICKSTART_MARKERS[k]; the positions
    // in `found` are read back by the same numbering.
    const unsigned char* markers[MARKER_COUNT] = {VERSION_MARKER};
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k)
        markers[1 + k] = marker_digits(k);
    std::size_t found[MARKER_COUNT];
    find_markers(buffer, size, markers, found);
    // The version text points into the buffer and is not copied, so it lasts only as long as the
    // buffer and shows later changes to it.
    VersionAndKickstarts named{version_at(buffer, found[0]), {}};
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k)
        named.kickstart[k] = found[1 + k] != BYTES_NOT_FOUND;
    return named;
}
