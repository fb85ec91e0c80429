// break_check.h - where a long pass over a slave looks for the user's break.
//
// On the Amiga a Ctrl-C stops a report at once, and a pass over a large slave takes seconds on
// a 68000: such a pass looks for a break between parts of BREAK_CHECK_SPAN bytes, through the
// Amiga layer (the build defines PELLMOR_BREAK_CHECK). Every other host has no such break: the
// check is a constant false there and the part the whole buffer, so the pass compiles as
// before.
#ifndef PELLMOR_SLAVE_BREAK_CHECK_H
#define PELLMOR_SLAVE_BREAK_CHECK_H

#include <cstddef>

#if defined(PELLMOR_BREAK_CHECK)
/// True once a Ctrl-C has come; the report is then cut short.
bool break_requested();
/// The bytes searched between two looks for a break, each one exec call: a 68000 searches them
/// in about 1/100 s, a small part of the 0.2 s a break may take.
inline constexpr std::size_t BREAK_CHECK_SPAN = 1024;
#else
inline constexpr bool break_requested() {
    return false;
}
inline constexpr std::size_t BREAK_CHECK_SPAN = static_cast<std::size_t>(-1);
#endif

#endif
