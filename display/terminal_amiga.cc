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

// The console is not asked its width: 0, as every host answers when its terminal does not say.
std::size_t terminal_width(std::FILE*) {
    return 0;
}

// AmigaOS keeps no COLUMNS in an environment the layer reads.
std::size_t output_width(std::FILE* out) {
    return terminal_width(out);
}

void write_to_terminal(std::FILE* out, const char* shown, std::size_t n) {
    std::fwrite(shown, 1, n, out);
}
