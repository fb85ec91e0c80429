// terminal_win32.cc - consoles on Windows: GetConsoleMode, and UTF-16 through WriteConsoleW.
#include "display/terminal.h"

#include <io.h>

#include <cstdlib>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// A shown text goes to the console in parts of at most this many bytes, each turned to UTF-16 in
// a buffer on the stack: UTF-16 takes no more units than UTF-8 takes bytes.
constexpr std::size_t CONSOLE_PART = 1024;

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

std::size_t terminal_width(std::FILE* out) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handle_of(out), &info))
        return 0;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::size_t output_width(std::FILE* out) {
    const std::size_t set = width_of_columns_setting(std::getenv("COLUMNS"));
    return set != 0 ? set : terminal_width(out);
}

void write_to_terminal(std::FILE* out, const char* shown, std::size_t n) {
    // UTF-16, which the console shows whatever its code page; the stream's own bytes first.
    std::fflush(out);
    const HANDLE console = handle_of(out);
    std::size_t at = 0;
    while (at < n) {
        std::size_t end = n - at > CONSOLE_PART ? at + CONSOLE_PART : n;
        // A part ends before a letter's first byte, not inside the letter; a part of nothing but
        // continuation bytes, which is no UTF-8, is taken whole.
        std::size_t letter = end;
        while (letter > at && letter < n && is_continuation(shown[letter]))
            --letter;
        if (letter > at)
            end = letter;
        wchar_t wide[CONSOLE_PART];
        const int units = MultiByteToWideChar(CP_UTF8, 0, shown + at, static_cast<int>(end - at),
                                              wide, static_cast<int>(CONSOLE_PART));
        DWORD written = 0;
        if (units <= 0 ||
            !WriteConsoleW(console, wide, static_cast<DWORD>(units), &written, nullptr))
            break;
        at = end;
    }
    // What the console refused goes through the stream, whose error state then tells whether
    // the bytes got out.
    if (at < n)
        std::fwrite(shown + at, 1, n - at, out);
}
