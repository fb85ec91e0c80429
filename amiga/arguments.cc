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

// Whether `word` starts with the `length`-byte keyword `keyword`, in any case.
bool starts_with(const char* word, const char* keyword, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const char c = word[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != keyword[i])
            return false;
    }
    return true;
}

bool starts_with_keyword(const char* word) {
    return starts_with(word, KEYWORD, KEYWORD_LENGTH);
}

// The item whose keyword the unquoted `word` is, alone or before '=', or `count` for none;
// `value` gets what follows the '=', or null.
std::size_t keyword_item(const TemplateItem* items, std::size_t count, char* word, char** value) {
    *value = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = 0;
        while (items[i].name[length] != '\0')
            ++length;
        if (!starts_with(word, items[i].name, length))
            continue;
        if (word[length] == '=') {
            *value = word + length + 1;
            return i;
        }
        if (word[length] == '\0')
            return i;
    }
    return count;
}

constexpr const char* KIND_SUFFIXES[] = {"/M", "/K", "/S"};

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

void template_text(const TemplateItem* items, std::size_t count, char* text, std::size_t size) {
    std::size_t used = 0;
    const auto put = [&](const char* part) {
        for (; *part != '\0' && used + 1 < size; ++part)
            text[used++] = *part;
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            put(",");
        put(items[i].name);
        put(KIND_SUFFIXES[static_cast<int>(items[i].kind)]);
    }
    if (size > 0)
        text[used] = '\0';
}

TemplateMatch match_template(const TemplateItem* items, std::size_t item_count, char** words,
                             const bool* quoted, std::size_t count, bool question_allowed,
                             TemplateAnswer* answer) {
    *answer = TemplateAnswer{};
    if (count == 1 && words[0][0] == '?' && words[0][1] == '\0')
        return question_allowed ? TemplateMatch::QUESTION : TemplateMatch::BAD;
    std::size_t multiple_item = item_count;
    for (std::size_t i = 0; i < item_count; ++i) {
        if (items[i].kind == TemplateKind::MULTIPLE)
            multiple_item = i;
    }
    bool given[MOST_TEMPLATE_ITEMS] = {};
    // The /M words are written back over the words already read, so they keep their order.
    std::size_t kept = 0;
    for (std::size_t w = 0; w < count; ++w) {
        char* value = nullptr;
        const std::size_t item =
            quoted[w] ? item_count : keyword_item(items, item_count, words[w], &value);
        if (item == item_count) {
            if (multiple_item == item_count)
                return TemplateMatch::BAD;
            words[kept++] = words[w];
            continue;
        }
        const TemplateKind kind = items[item].kind;
        if (kind == TemplateKind::SWITCH) {
            if (value != nullptr || given[item])
                return TemplateMatch::BAD;
            answer->switches[item] = true;
        } else {
            if (value == nullptr || *value == '\0') {
                if (w + 1 == count)
                    return TemplateMatch::BAD;
                value = words[++w];
            }
            if (kind == TemplateKind::MULTIPLE) {
                words[kept++] = value;
                continue;
            }
            if (given[item])
                return TemplateMatch::BAD;
            answer->values[item] = value;
        }
        given[item] = true;
    }
    answer->multiple = kept;
    return TemplateMatch::NAMES;
}
