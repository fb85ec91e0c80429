// terminal_posix.cc - terminals on POSIX hosts: isatty, and the locale named by the environment.
#include "display/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// `text` is counted, not zero-ended, because the codeset may be cut off before an '@'. `lower`
// must be in lower case already, and just A to Z are folded, so the answer does not hang on the C
// library's locale.
bool same_ignoring_case(const char* text, std::size_t n, const char* lower) {
    if (std::strlen(lower) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i];
        if (c != lower[i])
            return false;
    }
    return true;
}

}  // namespace

Display terminal_display(std::FILE* out) {
    if (!isatty(fileno(out)))
        return DISPLAY_BYTES;
    // The variables themselves, not the C library's locale tables, which a static program or an
    // emulated host may lack.
    return names_utf8_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"))
               ? DISPLAY_UTF8
               : DISPLAY_TERMINAL;
}

std::size_t terminal_width(std::FILE* out) {
    winsize size;
    // The call fails where `out` is no terminal. A terminal that does not know its size reports 0
    // columns, so 0 means an unknown width either way.
    if (ioctl(fileno(out), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

std::size_t output_width(std::FILE* out) {
    const std::size_t set = width_of_columns_setting(std::getenv("COLUMNS"));
    // A setting that gives a width wins even where `out` is a file or a pipe.
    return set != 0 ? set : terminal_width(out);
}

void write_to_terminal(std::FILE* out, const char* shown, std::size_t n) {
    std::fwrite(shown, 1, n, out);
}

bool names_utf8_locale(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* const values[] = {lc_all, lc_ctype, lang};
    // The first value that is set and not empty decides alone: with LC_ALL=C and LANG=en_US.UTF-8
    // the answer is false, and LANG is not looked at.
    for (const char* value : values) {
        if (value == nullptr || *value == '\0')
            continue;
        // language_territory.codeset@modifier, or a bare codeset.
        const char* at = std::strchr(value, '@');
        const char* name_end = at != nullptr ? at : value + std::strlen(value);
        // The search stops at the '@', so a dot in the modifier is not taken for the codeset's. In
        // "de_DE.UTF-8@euro" the codeset is the five bytes "UTF-8".
        const auto* dot = static_cast<const char*>(
            std::memchr(value, '.', static_cast<std::size_t>(name_end - value)));
        const char* codeset = dot != nullptr ? dot + 1 : value;
        const auto length = static_cast<std::size_t>(name_end - codeset);
        return same_ignoring_case(codeset, length, "utf-8") ||
               same_ignoring_case(codeset, length, "utf8");
    }
    return false;
}
