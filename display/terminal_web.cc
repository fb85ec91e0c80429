// terminal_web.cc - the web page as the terminal: it shows every text as a UTF-8 terminal does.
//
// The page puts what the program writes to standard output and standard error on the screen, as
// a terminal would; so that a report reads there as it does on a terminal with a UTF-8 locale,
// both streams are shown the texts as such a terminal is.
#include "display/terminal.h"

Display terminal_display(std::FILE* out) {
    return out == stdout || out == stderr ? DISPLAY_UTF8 : DISPLAY_BYTES;
}

// The page lays out its own table, so it gives the table writer no width.
std::size_t terminal_width(std::FILE*) {
    return 0;
}

// The page has no environment to set a width in.
std::size_t output_width(std::FILE* out) {
    return terminal_width(out);
}

void write_to_terminal(std::FILE* out, const char* shown, std::size_t n) {
    std::fwrite(shown, 1, n, out);
}
