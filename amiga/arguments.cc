// arguments.cc - the Shell's argument line split into words, as AmigaDOS commands split it.
#include "amiga/arguments.h"

namespace {

constexpr char ESCAPE = 0x1B;

constexpr char KEYWORD[] = "SLAVE";
constexpr std::size_t KEYWORD_LENGTH = sizeof KEYWORD - 1;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The byte that *`c` stands for in a quoted word, or 0 when the asterisk escapes nothing.
char escaped(char c) {
    switch (c) {
        case '"':
            return '"';
        case '*':
            return '*';
        case 'N':
        case 'n':
            return '\n';
        case 'E':
        case 'e':
            return ESCAPE;
        default:
            return 0;
    }
}

// Whether `word` starts with the keyword SLAVE, in any case.
bool starts_with_keyword(const char* word) {
    for (std::size_t i = 0; i < KEYWORD_LENGTH; ++i) {
        const char c = word[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != KEYWORD[i])
            return false;
    }
    return true;
}

}  // namespace

std::size_t split_words(char* line, std::size_t length, char** words, bool* quoted) {
    // Every word is written at or before where it was read, so the line holds the words too.
    std::size_t count = 0;
    std::size_t read = 0;
    char* write = line;
    auto at_end = [&] { return read >= length || line[read] == '\0'; };
    for (;;) {
        while (!at_end() && is_blank(line[read]))
            ++read;
        if (at_end() || line[read] == '\n')
            break;
        if (quoted != nullptr)
            quoted[count] = line[read] == '"';
        words[count++] = write;
        if (line[read] == '"') {
            ++read;
            while (!at_end() && line[read] != '"' && line[read] != '\n') {
                const char c = line[read++];
                const char meant = c == '*' && !at_end() ? escaped(line[read]) : 0;
                if (meant != 0)
                    ++read;
                *write++ = meant != 0 ? meant : c;
            }
            if (!at_end() && line[read] == '"')
                ++read;  // the closing quote, which ends the word
        } else {
            while (!at_end() && !is_blank(line[read]) && line[read] != '\n')
                *write++ = line[read++];
            // The blank after the word is read before the word's end is written over it.
            if (!at_end() && is_blank(line[read]))
                ++read;
        }
        *write++ = '\0';
    }
    return count;
}

TemplateMatch match_slave_template(char** words, const bool* quoted, std::size_t count,
                                   bool question_allowed, std::size_t* names) {
    *names = 0;
    if (count == 1 && words[0][0] == '?' && words[0][1] == '\0')
        return question_allowed ? TemplateMatch::QUESTION : TemplateMatch::BAD;
    // The keyword's name goes first; the other words keep their order behind it.
    char* named = nullptr;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char* word = words[i];
        const bool keyword = !quoted[i] && starts_with_keyword(word) &&
                             (word[KEYWORD_LENGTH] == '\0' || word[KEYWORD_LENGTH] == '=');
        if (!keyword) {
            words[kept++] = word;
            continue;
        }
        if (named != nullptr)
            return TemplateMatch::BAD;
        if (word[KEYWORD_LENGTH] == '=' && word[KEYWORD_LENGTH + 1] != '\0') {
            named = word + KEYWORD_LENGTH + 1;
        } else {
            if (i + 1 == count)
                return TemplateMatch::BAD;
            named = words[++i];
        }
    }
    if (named != nullptr) {
        for (std::size_t i = kept; i > 0; --i)
            words[i] = words[i - 1];
        words[0] = named;
        ++kept;
    }
    *names = kept;
    return TemplateMatch::NAMES;
}
