// terminal_win32.cc - consoles on Windows: GetConsoleMode, and UTF-16 through WriteConsoleW.
#include "display/terminal.h"

#include <io.h>

#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

HANDLE handle_of(std::FILE* out) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
}

}  // namespace

Display terminal_display(std::FILE* out) {
    // _isatty is also true for NUL; only a console has a console mode.
    DWORD mode;
    return GetConsoleMode(handle_of(out), &mode) ? DISPLAY_UTF8 : DISPLAY_BYTES;
}

void write_to_terminal(std::FILE* out, const char* shown, std::size_t n) {
    // UTF-16, which the console shows whatever its code page; the stream's own bytes first. A
    // shown piece is valid UTF-8, small enough for one call, and no shorter in UTF-8 than in
    // UTF-16.
    std::fflush(out);
    std::wstring wide(n, L'\0');
    const int units = MultiByteToWideChar(CP_UTF8, 0, shown, static_cast<int>(n), wide.data(),
                                          static_cast<int>(n));
    DWORD written = 0;
    if (units <= 0 ||
        !WriteConsoleW(handle_of(out), wide.data(), static_cast<DWORD>(units), &written, nullptr)) {
        // Through the stream, whose error state then tells whether the bytes got out.
        std::fwrite(shown, 1, n, out);
    }
}
