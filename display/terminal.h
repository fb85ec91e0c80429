// terminal.h - the host's side of showing texts: whether a stream is a terminal, and how a
// shown text reaches one.
//
// One implementation per platform family (terminal_posix.cc, terminal_win32.cc), chosen by the
// build.
#ifndef PELLMOR_DISPLAY_TERMINAL_H
#define PELLMOR_DISPLAY_TERMINAL_H

#include <cstddef>
#include <cstdio>

#include "display/display.h"

/// How the terminal behind `out` shows texts, or DISPLAY_BYTES when `out` is no terminal. Asks
/// the host each time it is called.
Display terminal_display(std::FILE* out);

/// Writes the `n` bytes at `shown`, made by show_slave_text or show_path for `out`'s display and
/// holding no UTF-8 sequence cut short, to the terminal `out`, in order with what the stream
/// already holds.
void write_to_terminal(std::FILE* out, const char* shown, std::size_t n);

#endif
