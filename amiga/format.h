// format.h - the printf conversions the program uses, for the AmigaOS layer's stdio.
//
// The report prints numbers with %u, %d, %x, %lu, %lx, %llu and %llx, and texts with %s and %c;
// that is what format_text does, without a width, a precision or flags. A conversion it does not
// know is written out as it stands. It needs no 64-bit division, which the 68000 lacks.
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
/// with the length modifiers h, l, ll and z, and returns the number of bytes given to `sink`.
int format_text(TextSink sink, const char* format, std::va_list args);

#endif
