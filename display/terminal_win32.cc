// terminal_win32.cc - consoles on Windows: GetConsoleMode, and UTF-16 through WriteConsoleW.
#include "display/terminal.h"

#include <io.h>

#include <string>
#include <vector>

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
    // shown piece is small enough for one call, and its UTF-16 is no longer than its UTF-8.
    std::fflush(out);
    std::vector<char16_t> utf16(n);
    const std::size_t units = utf16_of(shown, n, utf16.data());
    const std::wstring wide(utf16.begin(), utf16.begin() + static_cast<std::ptrdiff_t>(units));
    DWORD written = 0;
    if (!WriteConsoleW(handle_of(out), wide.data(), static_cast<DWORD>(wide.size()), &written,
                       nullptr)) {
        // Through the stream, whose error state then tells whether the bytes got out.
        std::fwrite(shown, 1, n, out);
    }
}
