// terminal_web.cc - the web page as the terminal: it shows every text as a UTF-8 terminal does.
//
// In the page the program's standard output and standard error are carried, byte for byte, to
// a text on the screen, which shows control bytes as a terminal would obey them no more than
// markup; so both streams get the texts as a UTF-8 terminal is shown them.
#include "display/terminal.h"

Display terminal_display(std::FILE* out) {
    return out == stdout || out == stderr ? DISPLAY_UTF8 : DISPLAY_BYTES;
}

void write_to_terminal(std::FILE* out, const char* shown, std::size_t n) {
    std::fwrite(shown, 1, n, out);
}
