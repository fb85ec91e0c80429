// terminal_amiga.cc - the console on AmigaOS: dos's IsInteractive, and ISO-8859-1 letters.
//
// The Amiga's console shows ISO-8859-1 and obeys ESC and CSI (9B) sequences, as a terminal under
// a locale that is not UTF-8 does: it is shown the texts as such a terminal is.
#include "display/terminal.h"

#include "amiga/layer.h"

Display terminal_display(std::FILE* out) {
    if (out != stdout && out != stderr)
        return DISPLAY_BYTES;
    const Bptr handle = dos_handle(out);
    return handle != 0 && dos_IsInteractive(handle) != 0 ? DISPLAY_TERMINAL : DISPLAY_BYTES;
}

// The columns of the console window the Shell opens by default, 640 pixels wide in the 8-pixel
// font less its borders: the width where the console gives none.
constexpr std::size_t CONSOLE_COLUMNS = 77;

// The console is asked its window's width; what stdout holds is written out first, so that the
// question comes after it.
std::size_t terminal_width(std::FILE* out) {
    if (terminal_display(out) == DISPLAY_BYTES)
        return 0;
    std::fflush(out);
    const std::size_t columns = console_columns(dos_handle(out));
    return columns != 0 ? columns : CONSOLE_COLUMNS;
}

// AmigaOS keeps no COLUMNS in an environment the layer reads.
std::size_t output_width(std::FILE* out) {
    return terminal_width(out);
}

void write_to_terminal(std::FILE* out, const char* shown, std::size_t n) {
    std::fwrite(shown, 1, n, out);
}
