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

/// What kind of value an item of a template takes, as AmigaDOS commands write their templates.
enum class TemplateKind {
    MULTIPLE,  ///< NAME/M: every word that is no keyword, and the word after the keyword
    KEYWORD,   ///< NAME/K: only after its keyword, NAME VALUE or NAME=VALUE
    SWITCH,    ///< NAME/S: on where its keyword is given
};

struct TemplateItem {
    const char* name;  ///< the keyword, in capitals
    TemplateKind kind;
};

/// The most items a template here has.
inline constexpr std::size_t MOST_TEMPLATE_ITEMS = 8;

/// The words matched to a template: each /K item's value (null where not given), each /S
/// item's switch, and how many words the /M item took, which are moved to the front of the
/// words in their order.
struct TemplateAnswer {
    const char* values[MOST_TEMPLATE_ITEMS];
    bool switches[MOST_TEMPLATE_ITEMS];
    std::size_t multiple;
};

/// pellmor-scan's template, PATH/M,FORMAT/K,FIELDS/K,OUTCOME/K,ALL/S,NOHEADER/S, and the index
/// of each item in it.
enum ScanItem { SCAN_PATH, SCAN_FORMAT, SCAN_FIELDS, SCAN_OUTCOME, SCAN_ALL, SCAN_NOHEADER };
inline constexpr TemplateItem SCAN_TEMPLATE[] = {
    {"PATH", TemplateKind::MULTIPLE},  {"FORMAT", TemplateKind::KEYWORD},
    {"FIELDS", TemplateKind::KEYWORD}, {"OUTCOME", TemplateKind::KEYWORD},
    {"ALL", TemplateKind::SWITCH},     {"NOHEADER", TemplateKind::SWITCH},
};

/// Writes the template of the `count` items at `items` into `text`, which has room for `size`
/// bytes: "PATH/M,FORMAT/K,ALL/S".
void template_text(const TemplateItem* items, std::size_t count, char* text, std::size_t size);

/// Matches the `count` words (and whether each was quoted) to the template of `item_count`
/// items, at most one of them /M: a keyword is an unquoted word that is an item's name in any
/// case, or that name and '=' with the value after it. `?` alone asks for the template unless
/// `question_allowed` is false, where it is BAD; so is a /K keyword without a value, a keyword
/// given twice (but the /M one), a switch given a value, and a word that no item takes.
TemplateMatch match_template(const TemplateItem* items, std::size_t item_count, char** words,
                             const bool* quoted, std::size_t count, bool question_allowed,
                             TemplateAnswer* answer);

#endif
