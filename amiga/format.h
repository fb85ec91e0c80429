// format.h - the printf conversions the program uses, for the AmigaOS layer's stdio.
//
// The report prints numbers with %u, %d, %x, %lu, %lx, %llu and %llx, and texts with %s and %c;
// pellmor-scan's texts pad to a width (%-20s, %*s) and are made in a buffer (snprintf). That is
// what format_text does, with no precision and no flag but '-'. A conversion it does not know is
// written out as it stands, its argument used up, and the build refuses a format that has one
// (amiga/check_formats.py). It needs no 64-bit division, which the 68000 lacks.
#ifndef PELLMOR_AMIGA_FORMAT_H
#define PELLMOR_AMIGA_FORMAT_H

#include <cstdarg>
#include <cstddef>

/// Where formatted text goes: `write` is given each piece in order.
struct TextSink {
    void (*write)(void* context, const char* text, std::size_t n);
    void* context;
};

/// Formats `format` with `args` as printf does for the conversions d, i, u, x, X, c, s and %,
/// with the flag '-', a width of digits or '*' and the length modifiers h, l, ll and z, and
/// returns the number of bytes given to `sink`.
int format_text(TextSink sink, const char* format, std::va_list args);

/// Formats as format_text does into the `size` bytes at `to`, as vsnprintf does: at most
/// `size` - 1 bytes and a closing zero (nothing when `size` is 0); returns the length of the
/// whole text, which is `size` or more when it was cut.
int format_to_buffer(char* to, std::size_t size, const char* format, std::va_list args);

#endif
