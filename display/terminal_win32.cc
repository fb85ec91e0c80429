// terminal_win32.cc - consoles on Windows: GetConsoleMode, and UTF-16 through WriteConsoleW.
#include "display/terminal.h"

#include <io.h>

#include <algorithm>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// A console takes a bounded amount per call on older Windows versions.
constexpr std::size_t CONSOLE_PIECE = 8192;

HANDLE handle_of(std::FILE* out) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

Display terminal_display(std::FILE* out) {
    // _isatty is also true for NUL; only a console has a console mode.
    DWORD mode;
    return GetConsoleMode(handle_of(out), &mode) ? DISPLAY_UTF8 : DISPLAY_BYTES;
}

void write_to_terminal(std::FILE* out, const std::string& shown) {
    // UTF-16, which the console shows whatever its code page; the stream's own bytes first.
    std::fflush(out);
    const HANDLE console = handle_of(out);
    std::size_t done = 0;
    while (done < shown.size()) {
        // Pieces end before a continuation byte, so that no letter is split between calls.
        std::size_t end = std::min(shown.size(), done + CONSOLE_PIECE);
        while (end < shown.size() && end > done + 1 && is_continuation(shown[end]))
            --end;
        const std::u16string utf16 = utf16_of(std::string_view(shown).substr(done, end - done));
        const std::wstring wide(utf16.begin(), utf16.end());
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr)) {
            // Through the stream, whose error state then tells whether the bytes got out.
            std::fwrite(shown.data() + done, 1, shown.size() - done, out);
            return;
        }
        done = end;
    }
}
