// terminal.h - the host's side of showing texts: whether a stream is a terminal, what its locale
// makes of a slave's letters, and how a shown text reaches it.
//
// One implementation per platform, in a file terminal_PLATFORM.cc of its own, which the build
// chooses.
#ifndef PELLMOR_DISPLAY_TERMINAL_H
#define PELLMOR_DISPLAY_TERMINAL_H

#include <cstddef>
#include <cstdio>

/// What a stream shows the texts from outside as.
enum Display {
    DISPLAY_BYTES,     ///< no terminal: every byte as it is
    DISPLAY_TERMINAL,  ///< a terminal whose locale is not UTF-8
    DISPLAY_UTF8,      ///< a terminal whose locale is UTF-8, or a Windows console
};

/// How the terminal behind `out` shows texts, or DISPLAY_BYTES when `out` is no terminal. Asks
/// the host each time it is called.
Display terminal_display(std::FILE* out);

/// The width in columns of the terminal behind `out`, or 0 when `out` is no terminal or the
/// terminal does not say.
std::size_t terminal_width(std::FILE* out);

/// The width in columns that output to `out` is laid out in, as ls takes it: the environment's
/// COLUMNS where it is a valid positive number, whether or not `out` is a terminal, else
/// terminal_width(out).
std::size_t output_width(std::FILE* out);

/// The width that the value of COLUMNS sets: a decimal number from 1 to 65535 and nothing else,
/// or 0 for a null, empty or other value, which sets none.
std::size_t width_of_columns_setting(const char* value);

/// Writes the `n` bytes at `shown`, made by show_slave_text or show_path for `out`'s display and
/// holding no UTF-8 sequence cut short, to the terminal `out`, in order with what the stream
/// already holds.
void write_to_terminal(std::FILE* out, const char* shown, std::size_t n);

#if !defined(_WIN32)
/// True when the locale named by the environment's values uses UTF-8: the first of LC_ALL,
/// LC_CTYPE and LANG that is set and not empty names the codeset UTF-8 or utf8, in any case
/// ("C.UTF-8", "de_DE.utf8@euro", or just "UTF-8"). A null value is one that is not set.
bool names_utf8_locale(const char* lc_all, const char* lc_ctype, const char* lang);
#endif

#endif
