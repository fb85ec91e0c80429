// embedded_texts.h - the texts a slave carries for people, and the traces of what it needs.
//
// The info text's line breaks, the "$VER:" version string found anywhere in the file, and the
// kickstart images whose marker digits occur anywhere in the file.
#ifndef PELLMOR_SLAVE_EMBEDDED_TEXTS_H
#define PELLMOR_SLAVE_EMBEDDED_TEXTS_H

#include <cstddef>
#include <iterator>

/// A kickstart image whose marker digits a slave that needs it holds somewhere in its code or
/// texts, the line the report prints when they occur, and the kickstart version they name.
struct KickstartMarker {
    const char* digits;
    const char* line;
    const char* version;
};

/// Five-digit version and revision numbers of kickstart ROM images, in report order.
inline constexpr KickstartMarker KICKSTART_MARKERS[] = {
    {"33180", "        Information: Slave requires kickstart 1.2 image!", "1.2"},
    {"34005", "        Information: Slave requires kickstart 1.3 image!", "1.3"},
    {"40068", "        Information: Slave requires kickstart 3.1 image!", "3.1"},
};
inline constexpr std::size_t KICKSTART_MARKER_COUNT = std::size(KICKSTART_MARKERS);

/// What the report looks for anywhere in the file: the version text and, for each kickstart
/// marker in report order, whether it occurs.
struct VersionAndKickstarts {
    const char* version_text;  ///< nullptr when the file has no version string
    bool kickstart[KICKSTART_MARKER_COUNT];
};

/// Replaces every 0xFF byte of the zero-terminated `text` with a line feed, in place, stopping
/// at its zero or at `end`, whichever comes first.
void expand_info_breaks(char* text, const char* end);

/// The version text of the first "$VER:" in the file's `size` bytes (one blank after the colon
/// skipped) and the kickstart markers that occur there, found in one pass. Relies on the
/// buffer's added zero byte.
VersionAndKickstarts find_version_and_kickstarts(const unsigned char* buffer, std::size_t size);

#endif
