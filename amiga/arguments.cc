// arguments.cc - the Shell's argument line split into words, as AmigaDOS commands split it.
#include "amiga/arguments.h"

namespace {

constexpr char ESCAPE = 0x1B;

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

}  // namespace

std::size_t split_words(char* line, std::size_t length, char** words) {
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
