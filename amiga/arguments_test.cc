// arguments_test.cc - the Shell's argument line split into words, as AmigaDOS commands split it.
#include "amiga/arguments.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One line and the words it must split into, compared in order and number. Whether a word was
// quoted is not part of a row, because split() asks for no flags.
struct SplitCase {
    const char* name;
    // A std::string rather than a char pointer, so that a row can hold a zero byte inside the line
    // by giving its length.
    std::string line;  // as the Shell hands it over, with its line feed
    std::vector<std::string> words;
};

// Runs split_words on a private copy, since it writes the words back over the line it reads.
// `quoted` is left at its default of null.
std::vector<std::string> split(std::string line) {
    std::vector<char> buffer(line.begin(), line.end());
    // Not zero, so a missing terminator would show in the last word. For "a b" the word b goes to
    // index 2 and its zero to index 3, which is this byte.
    buffer.push_back('\x7F');  // the byte past the line, which a word may end on
    // The bound is met exactly by "a b c d e f": 11 bytes give 11 / 2 + 1 = 6 slots for 6 words.
    std::vector<char*> words(most_words(line.size()));
    const std::size_t count = split_words(buffer.data(), line.size(), words.data());
    EXPECT_LE(count, words.size());
    // The words are pointers into `buffer`, so they are copied into strings before it goes out of
    // scope.
    return std::vector<std::string>(words.begin(), words.begin() + count);
}

// Covers where a word starts and ends, what ends the line, and which asterisks escape.
TEST(AmigaArguments, SplitAsTheShellsCommandsSplit) {
    // In the row "a*" in quotes, the asterisk takes the second quote as an escaped one, so the
    // word runs on to the line feed and is a". The zero byte row passes the length 4, without
    // which the string would stop at the zero.
    const SplitCase cases[] = {
        {"nothing", "\n", {}},
        {"blanks only", "  \t \n", {}},
        {"no line feed at all", "", {}},
        {"one word", "Glimmerfrost.slave\n", {"Glimmerfrost.slave"}},
        {"a path with a volume",
         "ram:QuillhavenHD/Quillhaven.slave\n",
         {"ram:QuillhavenHD/Quillhaven.slave"}},
        {"blanks and tabs part words", " a \t b  c\n", {"a", "b", "c"}},
        {"the line ends without a line feed", "a b", {"a", "b"}},
        {"what follows a line feed is not read", "a\nb\n", {"a"}},
        {"a zero byte ends the line", std::string("a\0b\n", 4), {"a"}},
        {"a quoted name holds blanks", "\"my slave.slave\"\n", {"my slave.slave"}},
        {"an empty quoted word", "\"\" b\n", {"", "b"}},
        {"escapes in quotes",
         "\"a*\"b*Nc*nd*Ee*ef**g\"\n",
         {"a\"b\nc\nd\x1B"
          "e\x1B"
          "f*g"}},
        {"an asterisk that escapes nothing stays", "\"a*b\"\n", {"a*b"}},
        {"an asterisk before the closing quote", "\"a*\"\n", {"a\""}},
        {"outside quotes an asterisk is a byte", "* a*\"b\n", {"*", "a*\"b"}},
        {"a quote inside a word is a byte", "a\"b c\"\n", {"a\"b", "c\""}},
        {"the closing quote ends the word", "\"a\"b\n", {"a", "b"}},
        {"an unclosed quote ends with the line", "\"a b\nc\n", {"a b"}},
        {"bytes beyond ASCII and control bytes", "\xE9t\xE9 \x01\x9B\n", {"\xE9t\xE9", "\x01\x9B"}},
        {"a short word at the line's very end", "a b c d e f", {"a", "b", "c", "d", "e", "f"}},
        {"empty quoted words only", "\"\"\"\"\"\"", {"", "", ""}},
    };
    // The row's name is printed on failure, and EXPECT_EQ lets the remaining rows run.
    for (const SplitCase& c : cases)
        EXPECT_EQ(split(c.line), c.words) << c.name;
}

struct TemplateCase {
    const char* name;
    std::string line;
    // False stands for the line read after a first `?`, where a second one is BAD instead of
    // QUESTION.
    bool question_allowed;
    TemplateMatch match;
    std::vector<std::string> names;  // on NAMES, the slave first
};

// Splits and matches in one go, so the matcher sees the quoted flags that split_words really sets.
TEST(AmigaArguments, WordsMeetTheTemplateAsAmigaDOSCommandsMatchTheirs) {
    // For "b SLAVE a", b is kept, a is set aside as the named word, and b then moves up one place
    // to give a, b. In "SLAVE SLAVE" the second word is taken as the first one's value and never
    // tested as a keyword, so it does not count as given twice.
    const TemplateCase cases[] = {
        {"no word", "\n", true, TemplateMatch::NAMES, {}},
        {"one name", "Glimmerfrost.slave\n", true, TemplateMatch::NAMES, {"Glimmerfrost.slave"}},
        {"two names stay two", "a b\n", true, TemplateMatch::NAMES, {"a", "b"}},
        {"a question mark alone", "?\n", true, TemplateMatch::QUESTION, {}},
        {"a question mark in quotes", "\"?\"\n", true, TemplateMatch::QUESTION, {}},
        {"a question mark in the line read after one", "?\n", false, TemplateMatch::BAD, {}},
        {"a question mark beside a name is a name",
         "? a\n",
         true,
         TemplateMatch::NAMES,
         {"?", "a"}},
        {"a name starting with a question mark", "?a\n", true, TemplateMatch::NAMES, {"?a"}},
        {"the keyword and a name", "SLAVE a\n", true, TemplateMatch::NAMES, {"a"}},
        {"the keyword in any case", "sLaVe a\n", true, TemplateMatch::NAMES, {"a"}},
        {"the keyword with an equals sign, then a name",
         "slave=ram:a b\n",
         true,
         TemplateMatch::NAMES,
         {"ram:a", "b"}},
        {"the keyword's name goes first", "b SLAVE a\n", true, TemplateMatch::NAMES, {"a", "b"}},
        {"the keyword's name may be quoted",
         "SLAVE \"my slave\"\n",
         true,
         TemplateMatch::NAMES,
         {"my slave"}},
        {"a quoted keyword is a name", "\"SLAVE\"\n", true, TemplateMatch::NAMES, {"SLAVE"}},
        {"a longer word is a name", "slaves\n", true, TemplateMatch::NAMES, {"slaves"}},
        {"the keyword with nothing after it", "SLAVE\n", true, TemplateMatch::BAD, {}},
        {"the keyword and an equals sign alone", "SLAVE=\n", true, TemplateMatch::BAD, {}},
        {"an equals sign, then the name", "SLAVE= a\n", true, TemplateMatch::NAMES, {"a"}},
        {"the keyword twice", "SLAVE a SLAVE b\n", true, TemplateMatch::BAD, {}},
        {"the keyword's name is a keyword", "SLAVE SLAVE\n", true, TemplateMatch::NAMES, {"SLAVE"}},
    };
    for (const TemplateCase& c : cases) {
        std::vector<char> buffer(c.line.begin(), c.line.end());
        // Room for the last word's terminator; the length passed to split_words leaves this byte
        // out.
        buffer.push_back('\0');
        std::vector<char*> words(most_words(c.line.size()));
        // A plain array, because std::vector<bool> packs its bits and cannot give the bool pointer
        // split_words takes. It needs one flag for each slot in `words`.
        std::unique_ptr<bool[]> quoted(new bool[words.size()]());
        const std::size_t count =
            split_words(buffer.data(), c.line.size(), words.data(), quoted.get());
        // A count no row expects, so the matcher has to write it even when the answer is 0.
        std::size_t names = 99;
        const TemplateMatch match =
            match_slave_template(words.data(), quoted.get(), count, c.question_allowed, &names);
        EXPECT_EQ(match, c.match) << c.name;
        // The other two results hand on no names, so there is nothing to compare.
        if (match == TemplateMatch::NAMES) {
            EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + names), c.names)
                << c.name;
        }
    }
}

// One line for pellmor-scan and the answer expected of it; the fields after `match` count only on
// NAMES.
struct ScanTemplateCase {
    const char* name;
    std::string line;
    bool question_allowed;
    TemplateMatch match;
    std::vector<std::string> paths;  // on NAMES
    const char* format;              // FORMAT's value, null where not given
    const char* fields;
    bool all;
    bool no_header;
};

// Checks keywords, switches and paths mixed in one line, where the paths must come out together at
// the front.
TEST(AmigaArguments, WordsMeetPellmorScansTemplate) {
    // In "a PATH all b" the word after PATH is taken as its value before it can be looked up, so
    // `all` is a path and the switch stays off. "formats" begins with FORMAT, but the next byte is
    // neither '=' nor the end, so it falls to the /M item.
    const ScanTemplateCase cases[] = {
        {"no word", "\n", true, TemplateMatch::NAMES, {}, nullptr, nullptr, false, false},
        {"paths in their order",
         "a b:c d/e\n",
         true,
         TemplateMatch::NAMES,
         {"a", "b:c", "d/e"},
         nullptr,
         nullptr,
         false,
         false},
        {"a keyword with its value after a blank or an equals sign, in any case",
         "format tsv Fields=path,title a\n",
         true,
         TemplateMatch::NAMES,
         {"a"},
         "tsv",
         "path,title",
         false,
         false},
        {"switches anywhere among the paths",
         "a ALL b noheader\n",
         true,
         TemplateMatch::NAMES,
         {"a", "b"},
         nullptr,
         nullptr,
         true,
         true},
        {"the keyword PATH names a path in its turn",
         "a PATH all b\n",
         true,
         TemplateMatch::NAMES,
         {"a", "all", "b"},
         nullptr,
         nullptr,
         false,
         false},
        {"a quoted keyword is a path",
         "\"ALL\" \"FORMAT\"\n",
         true,
         TemplateMatch::NAMES,
         {"ALL", "FORMAT"},
         nullptr,
         nullptr,
         false,
         false},
        {"a keyword's value may be quoted and hold blanks",
         "FORMAT \"t s v\"\n",
         true,
         TemplateMatch::NAMES,
         {},
         "t s v",
         nullptr,
         false,
         false},
        {"a longer word is a path",
         "formats\n",
         true,
         TemplateMatch::NAMES,
         {"formats"},
         nullptr,
         nullptr,
         false,
         false},
        {"a question mark alone",
         "?\n",
         true,
         TemplateMatch::QUESTION,
         {},
         nullptr,
         nullptr,
         false,
         false},
        {"a question mark in the line read after one",
         "?\n",
         false,
         TemplateMatch::BAD,
         {},
         nullptr,
         nullptr,
         false,
         false},
        {"a keyword without its value",
         "a FORMAT\n",
         true,
         TemplateMatch::BAD,
         {},
         nullptr,
         nullptr,
         false,
         false},
        {"a keyword twice",
         "FORMAT=tsv FORMAT csv\n",
         true,
         TemplateMatch::BAD,
         {},
         nullptr,
         nullptr,
         false,
         false},
        {"a switch twice",
         "ALL all\n",
         true,
         TemplateMatch::BAD,
         {},
         nullptr,
         nullptr,
         false,
         false},
        {"a switch given a value",
         "ALL=yes\n",
         true,
         TemplateMatch::BAD,
         {},
         nullptr,
         nullptr,
         false,
         false},
    };
    for (const ScanTemplateCase& c : cases) {
        std::vector<char> buffer(c.line.begin(), c.line.end());
        buffer.push_back('\0');
        std::vector<char*> words(most_words(c.line.size()));
        std::unique_ptr<bool[]> quoted(new bool[words.size()]());
        const std::size_t count =
            split_words(buffer.data(), c.line.size(), words.data(), quoted.get());
        // Left unset here, since match_template clears it before its first return.
        TemplateAnswer answer;
        // The item count, 6, must not exceed MOST_TEMPLATE_ITEMS, which sizes the arrays indexed
        // by item.
        const TemplateMatch match =
            match_template(SCAN_TEMPLATE, std::size(SCAN_TEMPLATE), words.data(), quoted.get(),
                           count, c.question_allowed, &answer);
        EXPECT_EQ(match, c.match) << c.name;
        // After BAD the answer can be half filled: "ALL all" has already set the switch when the
        // second word is refused.
        if (match != TemplateMatch::NAMES)
            continue;
        // The /M words were moved to the front of `words`, so the first `multiple` entries are the
        // paths.
        EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + answer.multiple), c.paths)
            << c.name;
        // Makes both sides strings, so the text is compared and not the pointers, and a null,
        // which std::string cannot be built from, becomes "(none)".
        const auto value = [](const char* v) { return std::string(v != nullptr ? v : "(none)"); };
        EXPECT_EQ(value(answer.values[SCAN_FORMAT]), value(c.format)) << c.name;
        EXPECT_EQ(value(answer.values[SCAN_FIELDS]), value(c.fields)) << c.name;
        // The SCAN_ constants work as indexes only while they keep the order of SCAN_TEMPLATE.
        EXPECT_EQ(answer.switches[SCAN_ALL], c.all) << c.name;
        EXPECT_EQ(answer.switches[SCAN_NOHEADER], c.no_header) << c.name;
    }
}

// Checks the joined text in full and then cut short by a small buffer.
TEST(AmigaArguments, TheTemplateIsWrittenAsTheShellsCommandsShowTheirs) {
    char text[128];
    template_text(SCAN_TEMPLATE, std::size(SCAN_TEMPLATE), text, sizeof text);
    EXPECT_STREQ(text, "PATH/M,FORMAT/K,FIELDS/K,OUTCOME/K,ALL/S,NOHEADER/S");
    // Room for 7 characters and the zero: "PATH/M," fills it exactly, and the later items add
    // nothing.
    char short_room[8];
    template_text(SCAN_TEMPLATE, std::size(SCAN_TEMPLATE), short_room, sizeof short_room);
    EXPECT_STREQ(short_room, "PATH/M,");
}

}  // namespace
