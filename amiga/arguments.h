// arguments.h - the Shell's argument line split into words, as AmigaDOS commands split it.
//
// The Shell hands a command the rest of its line, up to and with the line feed that ended it.
// Words are parted by blanks and tabs. A word that starts with a double quote runs to the next
// double quote (or the line's end) and may hold blanks; inside it, an asterisk escapes: *" is a
// double quote, *N a line feed, *E an escape and ** an asterisk. Outside quotes every byte but
// a blank, a tab and the line's end is part of its word, an asterisk (the console's name) too.
#ifndef PELLMOR_AMIGA_ARGUMENTS_H
#define PELLMOR_AMIGA_ARGUMENTS_H

#include <cstddef>

/// The most words a line of `length` bytes can hold: every word takes a byte and a blank, but
/// for the empty quoted word, which takes two.
inline constexpr std::size_t most_words(std::size_t length) {
    return length / 2 + 1;
}

/// Splits the `length` bytes at `line` into words, in place: each word is written back into the
/// line, ending with a zero byte, and `words` gets its start. The line ends at its length, at a
/// line feed outside quotes, or at a zero byte; `line` has room for `length` + 1 bytes, and
/// `words` for most_words(length). Returns the number of words.
std::size_t split_words(char* line, std::size_t length, char** words);

#endif
