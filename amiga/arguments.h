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
/// `words` for most_words(length). Where `quoted` is not null it gets, for each word, whether
/// it was written in quotes. Returns the number of words.
std::size_t split_words(char* line, std::size_t length, char** words, bool* quoted = nullptr);

/// The template pellmor shows for `?`, as AmigaDOS commands show theirs.
inline constexpr char SLAVE_TEMPLATE[] = "SLAVE/A";

/// What the words of a command line are to the template SLAVE/A.
enum class TemplateMatch {
    NAMES,     ///< the names to hand on, the slave first
    QUESTION,  ///< `?` alone: the template is to be shown and a line of arguments read
    BAD,       ///< the keyword SLAVE with no name after it, or given twice
};

/// Matches the `count` words (and whether each was quoted) to SLAVE/A: an unquoted SLAVE, in
/// any case, names the slave in the word after it, and SLAVE=NAME in the same word. On NAMES
/// the words are rewritten in place, the keyword's name first and the keyword left out, and
/// `names` gets their number. `?` alone, quoted or not, asks for the template unless
/// `question_allowed` is false (in the line read after it), where it is BAD.
TemplateMatch match_slave_template(char** words, const bool* quoted, std::size_t count,
                                   bool question_allowed, std::size_t* names);

#endif
