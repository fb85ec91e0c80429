// terminal_posix.cc - terminals on POSIX hosts: isatty, and the locale named by the environment.
#include "display/terminal.h"

#include <unistd.h>

#include <cstdlib>

Display terminal_display(std::FILE* out) {
    if (!isatty(fileno(out)))
        return DISPLAY_BYTES;
    // The variables themselves, not the C library's locale tables, which a static program or an
    // emulated host may lack.
    return names_utf8_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"))
               ? DISPLAY_UTF8
               : DISPLAY_TERMINAL;
}

void write_to_terminal(std::FILE* out, const char* shown, std::size_t n) {
    std::fwrite(shown, 1, n, out);
}
