// display_test.cc - what a terminal is sent for slave texts and paths, in each display.
#include "display/display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "slave_builder/files.h"
#include "tests/capture.h"
#include "tests/custom_streams.h"
#include "tests/scratch.h"

namespace {

// Gives show_slave_text a buffer for the worst case and cuts it to the count that comes back. One
// byte 1B reserves four bytes and keeps two, "^["; one byte 9B fills all four as "<9B>". The
// length is passed on its own, so a zero byte inside the text is handled like any other.
std::string shown_slave_text(const std::string& text, Display display,
                             LineFeeds line_feeds = LINE_FEEDS_SHOWN) {
    std::string shown(MOST_SHOWN_PER_BYTE * text.size(), '\0');
    // The call is an argument of resize, so it has filled the buffer before resize shortens it;
    // shortening keeps the bytes already written.
    shown.resize(show_slave_text(text.data(), text.size(), display, line_feeds, shown.data()));
    return shown;
}

// Converts the whole path in one call, so no sequence is split. That makes its result the
// reference against which the output of print_path, written in pieces, is compared further down.
std::string shown_path(const std::string& path, Display display) {
    std::string shown(MOST_SHOWN_PER_BYTE * path.size(), '\0');
    shown.resize(show_path(path.data(), path.size(), display, shown.data()));
    return shown;
}

std::string shown_cell(const std::string& value, Display display) {
    std::string shown(MOST_SHOWN_PER_BYTE * value.size(), '\0');
    shown.resize(show_cell(value.data(), value.size(), display, shown.data()));
    return shown;
}

// One text with what it must become on the two kinds of terminal. DISPLAY_BYTES needs no field of
// its own, because there the expected result is the text itself.
struct ShownCase {
    const char* name;
    // Being a std::string, it can hold a zero byte if the case gives the length, as
    // std::string("a\0b", 3) does; a bare literal would end at the zero.
    std::string text;
    std::string terminal;  // shown under DISPLAY_TERMINAL
    std::string utf8;      // shown under DISPLAY_UTF8
};

TEST(Display, SlaveTextsShowControlsAndTheirLettersInTheLocalesCharacterSet) {
    // The sign after ^ is the control byte with bit 0x40 flipped: 1B gives 5B, "[", and 7F gives
    // 3F, "?". A Latin-1 byte becomes two UTF-8 bytes, its top two bits in the first and the other
    // six in the second: FC gives C0|03 = C3 and 80|3C = BC. The bytes C3 BC are therefore two
    // letters here, not one, and come out as four bytes.
    const ShownCase cases[] = {
        {"plain text", "Quillhaven (20.12.2026)", "Quillhaven (20.12.2026)",
         "Quillhaven (20.12.2026)"},
        {"tab stays, a line feed is shown", "one\ttwo\nthree", "one\ttwo^Jthree",
         "one\ttwo^Jthree"},
        {"window title", "\x1B]0;title\x07", "^[]0;title^G", "^[]0;title^G"},
        {"clipboard", "\x1B]52;c;aGk=\x07", "^[]52;c;aGk=^G", "^[]52;c;aGk=^G"},
        {"clear screen and cursor report", "\x1B[2J\x1B[6n", "^[[2J^[[6n", "^[[2J^[[6n"},
        {"carriage return over a line", "F1\rF10", "F1^MF10", "F1^MF10"},
        {"the other C0 bytes", "\x01\x08\x0B\x0C\x1A\x1C\x1F", "^A^H^K^L^Z^\\^_",
         "^A^H^K^L^Z^\\^_"},
        {"a zero byte", std::string("a\0b", 3), "a^@b", "a^@b"},
        {"DEL", "x\x7Fy", "x^?y", "x^?y"},
        {"C1 bytes", "\x80\x9B\x9F", "<80><9B><9F>", "<80><9B><9F>"},
        {"Latin-1 letters", "\xA9 1990 J\xFCrgen", "\xA9 1990 J\xFCrgen",
         "\xC2\xA9 1990 J\xC3\xBCrgen"},
        {"the ends of Latin-1", "\xA0\xFF", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"UTF-8 bytes are Latin-1 to the Amiga", "\xC3\xBC", "\xC3\xBC", "\xC3\x83\xC2\xBC"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(shown_slave_text(c.text, DISPLAY_BYTES), c.text) << c.name;
        EXPECT_EQ(shown_slave_text(c.text, DISPLAY_TERMINAL), c.terminal) << c.name;
        EXPECT_EQ(shown_slave_text(c.text, DISPLAY_UTF8), c.utf8) << c.name;
    }
}

// The info text's line feeds are its line breaks; everything else is shown as in any other text.
TEST(Display, OnlyTheInfoTextKeepsItsLineFeeds) {
    // Only the line feed changes its treatment here. In "F1\r\nF10" the carriage return still
    // becomes ^M, as otherwise the text after it could overwrite the start of the line.
    const ShownCase cases[] = {
        {"line feeds", "\none\ntwo\n", "\none\ntwo\n", "\none\ntwo\n"},
        {"a carriage return is still shown", "F1\r\nF10", "F1^M\nF10", "F1^M\nF10"},
        {"a letter beside a line feed", "\xFC\n\xA9", "\xFC\n\xA9", "\xC3\xBC\n\xC2\xA9"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(shown_slave_text(c.text, DISPLAY_BYTES, LINE_FEEDS_KEPT), c.text) << c.name;
        EXPECT_EQ(shown_slave_text(c.text, DISPLAY_TERMINAL, LINE_FEEDS_KEPT), c.terminal)
            << c.name;
        EXPECT_EQ(shown_slave_text(c.text, DISPLAY_UTF8, LINE_FEEDS_KEPT), c.utf8) << c.name;
    }
}

TEST(Display, PathsAreOneLineAndKeepTheirValidUtf8) {
    const ShownCase cases[] = {
        {"plain path", "ram:QuillhavenHD/Quillhaven.slave", "ram:QuillhavenHD/Quillhaven.slave",
         "ram:QuillhavenHD/Quillhaven.slave"},
        {"tab stays", "a\tb", "a\tb", "a\tb"},
        {"escape and line feed", "a\x1B[2J\nb", "a^[[2J^Jb", "a^[[2J^Jb"},
        {"carriage return and DEL", "\r\x7F", "^M^?", "^M^?"},
        {"a letter holding the byte 9C",
         "Spiel_\xC3\x9C"
         "ber.slave",
         "Spiel_\xC3<9C>ber.slave",
         "Spiel_\xC3\x9C"
         "ber.slave"},
        {"three-byte letters", "\xE3\x82\xB2\xE3\x83\xBC", "\xE3<82>\xB2\xE3<83>\xBC",
         "\xE3\x82\xB2\xE3\x83\xBC"},
        {"a letter beyond 16 bits", "\xF0\xA0\xAE\xB7", "\xF0\xA0\xAE\xB7", "\xF0\xA0\xAE\xB7"},
        {"the first code point beyond 16 bits", "\xF0\x90\x80\x80", "\xF0<90><80><80>",
         "\xF0\x90\x80\x80"},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4<8F>\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"letters whose last byte is BF", "\xC2\xBF\xC3\xBF\xEF\xBF\xBD",
         "\xC2\xBF\xC3\xBF\xEF\xBF\xBD", "\xC2\xBF\xC3\xBF\xEF\xBF\xBD"},
        {"U+00A0, the first after the C1 controls", "\xC2\xA0", "\xC2\xA0", "\xC2\xA0"},
        {"C1 controls in UTF-8", "\xC2\x80\xC2\x9B\xC2\x9F", "\xC2<80>\xC2<9B>\xC2<9F>",
         "<C2><80><C2><9B><C2><9F>"},
        {"Latin-1, no UTF-8", "J\xFCrgen", "J\xFCrgen", "J<FC>rgen"},
        {"overlong slash", "\xC0\xAF", "\xC0\xAF", "<C0><AF>"},
        {"overlong escape", "\xC0\x9B", "\xC0<9B>", "<C0><9B>"},
        {"overlong in three bytes", "\xE0\x80\xAF", "\xE0<80>\xAF", "<E0><80><AF>"},
        {"overlong in four bytes", "\xF0\x8F\xBF\xBF", "\xF0<8F>\xBF\xBF", "<F0><8F><BF><BF>"},
        {"surrogate", "\xED\xA0\x80", "\xED\xA0<80>", "<ED><A0><80>"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xF4<90><80><80>", "<F4><90><80><80>"},
        {"lead byte F5", "\xF5\x80", "\xF5<80>", "<F5><80>"},
        {"lead byte F5 and three continuation bytes", "\xF5\x80\x80\x80", "\xF5<80><80><80>",
         "<F5><80><80><80>"},
        {"lead byte F7 and three continuation bytes", "\xF7\xBF\xBF\xBF", "\xF7\xBF\xBF\xBF",
         "<F7><BF><BF><BF>"},
        {"cut short at the end", "a\xE2\x82", "a\xE2<82>", "a<E2><82>"},
        {"cut short before a plain byte", "\xE2\x82z", "\xE2<82>z", "<E2><82>z"},
        {"cut short before a letter", "\xE2\xC3\xBC", "\xE2\xC3\xBC", "<E2>\xC3\xBC"},
        {"a lone continuation byte", "\x80", "<80>", "<80>"},
        {"CSI and three continuation bytes", "\x9B\x9B\x9B\x9B", "<9B><9B><9B><9B>",
         "<9B><9B><9B><9B>"},
        {"four continuation bytes", "\x80\x80\x80\x80", "<80><80><80><80>", "<80><80><80><80>"},
        {"lead byte F8 and three continuation bytes", "\xF8\x88\x80\x80", "\xF8<88><80><80>",
         "<F8><88><80><80>"},
        {"a right-to-left override",
         "ab\xE2\x80\xAE"
         "cd",
         "ab\xE2<80>\xAE"
         "cd",
         "ab<U+202E>cd"},
        {"the Arabic letter mark, of two bytes", "\xD8\x9C", "\xD8<9C>", "<U+061C>"},
        {"the left-to-right mark", "\xE2\x80\x8E", "\xE2<80><8E>", "<U+200E>"},
        {"an isolate", "\xE2\x81\xA6", "\xE2<81>\xA6", "<U+2066>"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(shown_path(c.text, DISPLAY_BYTES), c.text) << c.name;
        EXPECT_EQ(shown_path(c.text, DISPLAY_TERMINAL), c.terminal) << c.name;
        EXPECT_EQ(shown_path(c.text, DISPLAY_UTF8), c.utf8) << c.name;
    }
}

// A character a terminal obeys rather than shows; a line feed is one except in the info text.
// U+061C is the one control of the text's direction that two bytes make.
bool obeyed(char32_t c, bool one_line) {
    if (c == '\t')
        return false;
    if (c == '\n')
        return one_line;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C;
}

// The number of characters in `shown` that a terminal would obey, or that are no valid UTF-8
// when `utf8` is set. What two bytes are shown as holds one- and two-byte characters only, so a
// longer sequence counts as invalid too.
int obeyed_count(const std::string& shown, bool utf8, bool one_line) {
    // This count is worked out without any of the show functions, so a mistake in their rules is
    // not repeated in the check.
    int count = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        // Without UTF-8 every byte is a character of its own. With it, only a byte below 0x80 can
        // be judged alone; the rest need the byte that follows.
        if (!utf8 || c < 0x80) {
            count += obeyed(c, one_line);
            continue;
        }
        // The bound is tested before the next byte is read, so a lead byte at the very end counts
        // as not continued.
        const bool continued =
            i + 1 < shown.size() && (static_cast<unsigned char>(shown[i + 1]) & 0xC0) == 0x80;
        // Bytes 80 to BF cannot start a character, C0 and C1 could start only overlong forms, and
        // those above DF start longer sequences or none. Just this one byte is counted and passed
        // over, so the next is judged afresh.
        if (c < 0xC2 || c > 0xDF || !continued) {
            ++count;
            continue;
        }
        // The increment also steps over the second byte, which would otherwise be counted as a
        // stray one on the next round. C2 9B gives 9B, which is counted; C3 BC gives FC, which is
        // not.
        const char32_t code = (c & 0x1F) << 6 | (static_cast<unsigned char>(shown[++i]) & 0x3F);
        count += obeyed(code, one_line);
    }
    return count;
}

// Every code point beyond ASCII in UTF-8, as a path: under a UTF-8 locale only the controls of
// the text's direction are shown by their code points, and every other letter is sent as it is
// but for the C1 controls.
TEST(Display, OnlyTheBidirectionalControlsAreShownByTheirCodePoints) {
    const char32_t controls[] = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                                 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
    int shown_by_code_point = 0;
    for (char32_t c = 0xA0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string utf8;
        if (c < 0x800) {
            utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            utf8 = {static_cast<char>(0xE0 | (c >> 12)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            utf8 = {
                static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        std::string expected = utf8;
        for (const char32_t control : controls) {
            if (c == control) {
                char code[16];
                std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
                expected = code;
                ++shown_by_code_point;
            }
        }
        const std::string shown = shown_path(utf8, DISPLAY_UTF8);
        if (shown != expected)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " is shown as "
                          << shown;
    }
    EXPECT_EQ(shown_by_code_point, 12);
}

// Every single byte and every pair of bytes, as a slave text of one line, as the info text and
// as a path, through both terminal displays.
// A table cell is a path's one line, and one column: its tabs are shown too.
std::string shown_slave_cell(const std::string& value, Display display) {
    std::string shown(MOST_SHOWN_PER_BYTE * value.size(), '\0');
    shown.resize(show_slave_cell(value.data(), value.size(), display, shown.data()));
    return shown;
}

// The slave's ISO-8859-1 bytes in UTF-8, as a record holds them.
std::string utf8_of_latin1(const std::string& text) {
    std::string utf8;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// A slave's text in a cell, held in UTF-8, shows every byte of the slave as the report shows it
// on the same terminal, but for the tab, which a cell shows.
TEST(Display, ASlaveTextInACellIsShownAsTheReportShowsItsBytes) {
    for (const Display display : {DISPLAY_TERMINAL, DISPLAY_UTF8}) {
        for (unsigned byte = 1; byte < 0x100; ++byte) {
            const std::string slave(1, static_cast<char>(byte));
            EXPECT_EQ(shown_slave_cell(utf8_of_latin1(slave), display),
                      byte == '\t' ? "^I" : shown_slave_text(slave, display))
                << display << " byte " << byte;
        }
        const std::string slave = "Cr\xE8me \x85\x9B\x1B[2J\xA0\xFF\n";
        EXPECT_EQ(shown_slave_cell(utf8_of_latin1(slave), display),
                  shown_slave_text(slave, display))
            << display;
    }
    const ShownCase cases[] = {
        {"a letter under a locale that is not UTF-8 is the slave's byte", "Cr\xC3\xA8me",
         "Cr\xE8me", "Cr\xC3\xA8me"},
        {"a C1 control as the report shows its byte", "\xC2\x85", "<85>", "<85>"},
        {"a tab", "a\tb", "a^Ib", "a^Ib"},
        {"a letter beyond ISO-8859-1, which no slave holds", "\xE2\x80\xA6", "<E2><80><A6>",
         "\xE2\x80\xA6"},
        {"a bidirectional control", "\xE2\x80\xAE", "<E2><80><AE>", "<U+202E>"},
        {"a byte that is no UTF-8", "a\xFF", "a<FF>", "a<FF>"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(shown_slave_cell(c.text, DISPLAY_TERMINAL), c.terminal) << c.name;
        EXPECT_EQ(shown_slave_cell(c.text, DISPLAY_UTF8), c.utf8) << c.name;
        EXPECT_EQ(shown_slave_cell(c.text, DISPLAY_BYTES), c.text) << c.name;
    }
}

// COLUMNS as ls takes it: a positive decimal number alone.
TEST(Display, ColumnsSetsAWidthOnlyWhenItIsAPositiveNumber) {
    struct SettingCase {
        const char* value;
        std::size_t width;
    };
    const SettingCase cases[] = {
        {"200", 200},     {"1", 1},
        {"65535", 65535}, {"080", 80},
        {nullptr, 0},     {"", 0},
        {"0", 0},         {"-5", 0},
        {"+5", 0},        {"12a", 0},
        {" 80", 0},       {"80 ", 0},
        {"65536", 0},     {"99999999999999999999999", 0},
    };
    for (const SettingCase& c : cases)
        EXPECT_EQ(width_of_columns_setting(c.value), c.width) << (c.value ? c.value : "(null)");
}

// Every single byte and every pair of bytes, as a slave text of one line, as the info text and
// as a path, through both terminal displays.
// A table cell is a path's one line, and one column: its tabs are shown too.
TEST(Display, ACellIsOneLineOfOneColumn) {
    const ShownCase cases[] = {
        {"tabs around the text", "\ta\tb\t", "^Ia^Ib^I", "^Ia^Ib^I"},
        {"a line feed and an escape", "a\n\x1B[2J", "a^J^[[2J", "a^J^[[2J"},
        {"a letter and a byte that is no UTF-8", "\xC3\xA9\xFF", "\xC3\xA9\xFF", "\xC3\xA9<FF>"},
        {"a C1 control as UTF-8", "\xC2\x85", "\xC2<85>", "<C2><85>"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(shown_cell(c.text, DISPLAY_TERMINAL), c.terminal) << c.name;
        EXPECT_EQ(shown_cell(c.text, DISPLAY_UTF8), c.utf8) << c.name;
        EXPECT_EQ(shown_cell(c.text, DISPLAY_BYTES), c.text) << c.name;
    }
}

// The two results are in different units: `fits` counts bytes of `shown`, `used` counts columns on
// the screen. They agree for ASCII and part as soon as a letter takes several bytes or two
// columns.
struct ColumnsCase {
    const char* name;
    std::string shown;
    Display display;
    std::size_t columns;
    std::size_t fits;  // bytes
    std::size_t used;  // columns
};

TEST(Display, WideLettersTakeTwoColumnsAndNoLetterIsCut) {
    const std::string wide = "\xE3\x82\xB2";  // a katakana letter, two columns
    const std::string emoji = "\xF0\x9F\x98\x80";
    const ColumnsCase cases[] = {
        {"ASCII, cut", "abcdef", DISPLAY_UTF8, 4, 4, 4},
        {"ASCII that fits", "abc", DISPLAY_UTF8, 4, 3, 3},
        {"wide letters stop before the one that would not fit", wide + wide + wide, DISPLAY_UTF8, 5,
         6, 4},
        {"an emoji is wide", "a" + emoji, DISPLAY_UTF8, 2, 1, 1},
        {"a narrow letter beyond ASCII", "\xC3\xA9\xC3\xA9", DISPLAY_UTF8, 1, 2, 1},
        {"a terminal that is not UTF-8: a byte a column", wide, DISPLAY_TERMINAL, 2, 2, 2},
        // U+231B, the last of a range of two wide letters.
        {"the last letter of a wide range is wide", "a\xE2\x8C\x9B", DISPLAY_UTF8, 2, 1, 1},
        {"and takes its two columns", "a\xE2\x8C\x9B", DISPLAY_UTF8, 3, 4, 3},
    };
    for (const ColumnsCase& c : cases) {
        std::size_t used = 0;
        EXPECT_EQ(fit_columns(c.shown.data(), c.shown.size(), c.display, c.columns, &used), c.fits)
            << c.name;
        EXPECT_EQ(used, c.used) << c.name;
    }
}

// Tries 256 single bytes and 65536 pairs. Pairs are needed because a byte's meaning can depend on
// its neighbour: C2 and 9B apart are invalid UTF-8, together they are a control.
TEST(Display, NoByteOrPairOfBytesReachesATerminalAsAControl) {
    std::vector<std::string> texts;
    // The counters are wider than a byte, since an 8-bit one would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned first = 0; first < 256; ++first) {
        texts.push_back(std::string(1, static_cast<char>(first)));
        for (unsigned second = 0; second < 256; ++second)
            texts.push_back({static_cast<char>(first), static_cast<char>(second)});
    }
    for (const std::string& text : texts) {
        // Lists the byte values in decimal, so ESC and "[" read "27 91 ". It is called only in the
        // message of a failed expectation, which keeps it from building a string for each of the
        // 65792 texts. The cast stops bytes from 80 up from being printed as negative numbers
        // where char is signed.
        const auto bytes = [&] {
            std::string hex;
            for (const char b : text)
                hex += std::to_string(static_cast<unsigned char>(b)) + " ";
            return hex;
        };
        for (const Display display : {DISPLAY_TERMINAL, DISPLAY_UTF8}) {
            const bool utf8 = display == DISPLAY_UTF8;
            EXPECT_EQ(obeyed_count(shown_slave_text(text, display), utf8, true), 0)
                << "slave text " << bytes() << (utf8 ? "in UTF-8" : "");
            // The info text keeps its line feeds, so one_line is false here; with true, every text
            // holding a line feed would be reported.
            EXPECT_EQ(obeyed_count(shown_slave_text(text, display, LINE_FEEDS_KEPT), utf8, false),
                      0)
                << "info text " << bytes() << (utf8 ? "in UTF-8" : "");
            EXPECT_EQ(obeyed_count(shown_path(text, display), utf8, true), 0)
                << "path " << bytes() << (utf8 ? "in UTF-8" : "");
            const std::string cell = shown_cell(text, display);
            EXPECT_EQ(obeyed_count(cell, utf8, true), 0)
                << "cell " << bytes() << (utf8 ? "in UTF-8" : "");
            // obeyed_count lets a tab pass, so only this search would notice a raw tab left in a
            // cell.
            EXPECT_EQ(cell.find('\t'), std::string::npos) << "cell " << bytes();
        }
    }
}

#if !defined(_WIN32)
// A Windows console is told apart by its console mode, not by a locale.
struct LocaleCase {
    // Null means that the variable is not set, "" that it is set but empty. The values are handed
    // over as arguments, so the result does not depend on the environment the test runs in.
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
};

TEST(Display, TheFirstLocaleVariableSetNamesTheCodeset) {
    // The first value that is neither null nor empty decides, even when its answer is no: LC_ALL
    // "C" wins over LANG "C.UTF-8". For "x.latin1@utf8@b" the part before the first '@' is
    // "x.latin1", so the codeset is "latin1"; for "en.US.utf-8" it is "US.utf-8", which is not a
    // match. The codeset must match as a whole, which rules out "UTF-8x" and "xtf8".
    const LocaleCase cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "en_US.utf8", true},
        {nullptr, nullptr, "de_DE.UTF-8@euro", true},
        // The modifier starts at the first '@' and the codeset at the first '.' before it.
        {nullptr, nullptr, "x.utf8@a@b", true},
        {nullptr, nullptr, "x.latin1@utf8@b", false},
        {nullptr, nullptr, "en.US.utf-8", false},
        {nullptr, nullptr, "C.Utf-8", true},
        {nullptr, nullptr, "UTF-8", true},
        {nullptr, nullptr, "de_DE", false},
        {nullptr, nullptr, "de_DE@euro", false},
        {nullptr, nullptr, "de_DE.ISO-8859-1", false},
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, nullptr, "en_US.UTF-8x", false},
        {nullptr, nullptr, "C.xtf8", false},
        {nullptr, nullptr, "C.XTF-8", false},
        {"C", nullptr, "C.UTF-8", false},
        {"C.UTF-8", "C", "C", true},
        {nullptr, "C.UTF-8", "C", true},
        {nullptr, "POSIX", "C.UTF-8", false},
        {"", "", "C.UTF-8", true},
        {"", "C", "C.UTF-8", false},
    };
    for (const LocaleCase& c : cases) {
        // An empty value prints as nothing, so null gets a word of its own to keep the two apart
        // in the message.
        const auto shown = [](const char* v) { return v == nullptr ? "(unset)" : v; };
        EXPECT_EQ(names_utf8_locale(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << "LC_ALL=" << shown(c.lc_all) << " LC_CTYPE=" << shown(c.lc_ctype)
            << " LANG=" << shown(c.lang);
    }
}
#endif

// Holds C0 controls, a raw C1 byte, DEL, Latin-1 letters and a C1 control in UTF-8, so either
// terminal display would alter it. It has no zero byte, since the printers take zero-terminated
// text and would stop there.
const char* const HOSTILE = "\x1B]0;title\x07\x1B[2J\r\x9B\x7F\xA9\xFC\n\xC2\x9B";

// A stream that is not standard output or standard error is a file the program was handed.
TEST(Display, OtherStreamsGetEveryByteAsItIs) {
    // The form without a display is used here, so print_path itself has to find out that the
    // stream is no terminal.
    EXPECT_EQ(capture_output([](std::FILE* out) { print_path(out, HOSTILE); }), HOSTILE);
    EXPECT_EQ(capture_output([](std::FILE* out) {
                  EXPECT_EQ(stream_display(out), DISPLAY_BYTES);
                  print_slave_text(out, HOSTILE, stream_display(out));
                  print_info_text(out, HOSTILE, stream_display(out));
              }),
              std::string(HOSTILE) + HOSTILE);
}

using Printer = void (*)(std::FILE*, const char*, Display);

// Where a text is shown in pieces, a piece's end changes nothing in what is shown: each text is
// written to a file as a terminal would be sent it, and held to the same text shown in one go.
// The path's letters at the pieces' edges are valid sequences with stray continuation bytes,
// and every place of such a tail around the first edge is tried.
TEST(Display, TextsAreShownTheSameInPiecesAsWhole) {
    struct Tail {
        const char* name;
        std::string bytes;
    };
    const Tail tails[] = {
        {"two-byte letter and three stray bytes", "\xC3\x9C\x80\x80\x80z"},
        {"four-byte letter and a stray byte", "\xF0\x90\x80\x80\x80"},
        {"three-byte letter, a stray byte and a letter", "\xE2\x82\xAC\x80\xC3\xBC"},
        {"CSI in UTF-8 and escapes", "\xC2\x9B\x1B\x1B\xC2\x9B"},
        {"letters cut short", "\xF0\x90\x80\xE2\x82\xC3"},
    };
    for (const Display display : {DISPLAY_TERMINAL, DISPLAY_UTF8}) {
        std::vector<std::string> texts;
        std::vector<std::string> names;
        // The growing prefix moves the tail along one byte at a time. A piece's edge at any offset
        // from 1006 to 1030 thus meets each tail, at most six bytes long, before it, behind it and
        // at every place inside it. The 1100 letters after the tail keep the text going, so that
        // the tail is not simply its end.
        for (std::size_t prefix = 1000; prefix <= 1030; ++prefix) {
            for (const Tail& tail : tails) {
                texts.push_back(std::string(prefix, 'a') + tail.bytes + std::string(1100, 'b'));
                names.push_back(std::to_string(prefix) + " a, " + tail.name);
            }
        }
        // One text a line: a path shows no line feed of its own, and these texts have none.
        const auto printed = [&](Printer print) {
            const std::string all = capture_output([&](std::FILE* out) {
                for (const std::string& text : texts) {
                    print(out, text.c_str(), display);
                    std::fputc('\n', out);
                }
            });
            std::vector<std::string> lines;
            // `end` is set by the condition before anything reads it. Only what a line feed closes
            // becomes a line, which suits the loop above, where each text is followed by one.
            for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos;
                 at = end + 1)
                lines.push_back(all.substr(at, end - at));
            return lines;
        };
        // print_path has two overloads; the parameter type Printer selects the one that takes a
        // display.
        const std::vector<std::string> paths = printed(print_path);
        const std::vector<std::string> slave_texts = printed(print_slave_text);
        // A lost or extra line feed would shift all later lines against their texts. ASSERT ends
        // the test at a wrong count, so the loop below cannot index past the end.
        ASSERT_EQ(paths.size(), texts.size());
        ASSERT_EQ(slave_texts.size(), texts.size());
        const char* const in = display == DISPLAY_UTF8 ? " in UTF-8" : "";
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(paths[i], shown_path(texts[i], display)) << "path of " << names[i] << in;
            EXPECT_EQ(slave_texts[i], shown_slave_text(texts[i], display))
                << "slave text of " << names[i] << in;
        }
    }
}

// Texts many pieces long, whose letters and controls fall on every side of the pieces' edges.
TEST(Display, LongTextsAreShownWhole) {
    // The repeated unit is three bytes long in both texts, so with pieces whose length is no
    // multiple of three, successive edges fall on different bytes of it. The path comes to 4500
    // bytes and the slave text to 210000.
    std::string path, path_utf8, path_other;
    for (int i = 0; i < 1500; ++i) {
        path += "\xC3\x9C\x1B";
        path_utf8 += "\xC3\x9C^[";
        path_other += "\xC3<9C>^[";
    }
    std::string text, text_utf8, text_other;
    for (int i = 0; i < 70000; ++i) {
        text += "\xFC\x1B\n";
        text_utf8 += "\xC3\xBC^[^J";
        text_other += "\xFC^[^J";
    }
    const auto printed_path = [&](Display display) {
        return capture_output([&](std::FILE* out) { print_path(out, path.c_str(), display); });
    };
    const auto printed_text = [&](Display display) {
        return capture_output(
            [&](std::FILE* out) { print_slave_text(out, text.c_str(), display); });
    };
    // Compared with == inside EXPECT_TRUE, so a failure does not print both strings, which reach
    // 420000 bytes for the slave text in UTF-8.
    EXPECT_TRUE(printed_path(DISPLAY_UTF8) == path_utf8);
    EXPECT_TRUE(printed_path(DISPLAY_TERMINAL) == path_other);
    EXPECT_TRUE(printed_text(DISPLAY_UTF8) == text_utf8);
    EXPECT_TRUE(printed_text(DISPLAY_TERMINAL) == text_other);
}

struct PrinterCase {
    const char* name;
    Printer print;
};

const PrinterCase PRINTERS[] = {
    {"slave text", print_slave_text},
    {"info text", print_info_text},
    {"path", print_path},
};

TEST(Display, NothingFollowsAFailedWrite) {
    for (const PrinterCase& printer : PRINTERS) {
        for (const Display display : {DISPLAY_BYTES, DISPLAY_TERMINAL, DISPLAY_UTF8}) {
            const std::string path = scratch_path("failed_write.txt");
            // Mode "wb" creates the file or empties it, so whatever is read back below was written
            // in this round.
            std::FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            // Reading a stream opened only for writing fails, and sets its error as a failed
            // write would.
            std::fgetc(out);
            // Without the error flag the printer would have no failure to notice and would print
            // its text, so the test cannot be made here. The stream is closed first because
            // GTEST_SKIP returns at once.
            if (!std::ferror(out)) {
                std::fclose(out);
                GTEST_SKIP() << "this C library sets no error on a read from a stream open only "
                                "for writing";
            }
            printer.print(out, "not printed", display);
            std::clearerr(out);
            // Closing flushes the buffer, so anything a printer had put there despite the error
            // would be in the file by the time it is read.
            std::fclose(out);
            EXPECT_EQ(read_file(path), "") << printer.name << " in display " << display;
        }
    }
}

// A text many pieces long stops at the first write that fails: the stream's buffer takes what
// is printed before and after the failure, so one failed write is seen, and at most one more.
TEST(Display, ALongTextStopsAtTheFailedWrite) {
    if (!custom_streams_available())
        GTEST_SKIP() << "this C library has no fopencookie, which makes a stream whose writes fail";
    // A mebibyte of ESC bytes, each shown as the two bytes ^[, makes 2 MiB of output. That is far
    // more than a stream normally buffers, so a write has to be attempted while the printer is
    // still running.
    const std::string text(1 << 20, '\x1B');
    for (const PrinterCase& printer : PRINTERS) {
        for (const Display display : {DISPLAY_TERMINAL, DISPLAY_UTF8}) {
            int attempts = 0;
            std::FILE* sink = sink_failing_writes(&attempts);
            ASSERT_NE(sink, nullptr);
            printer.print(sink, text.c_str(), display);
            // Taken before fclose, which flushes what the buffer still holds and may try one more
            // write that is not the printer's doing. The error flag too has to be read while the
            // stream is open.
            const int while_printing = attempts;
            EXPECT_NE(std::ferror(sink), 0) << printer.name;
            std::fclose(sink);
            // Without this lower bound, a printer that wrote nothing at all would meet the upper
            // one.
            EXPECT_GE(while_printing, 1) << printer.name << " never reached the failing stream";
            EXPECT_LE(while_printing, 2) << printer.name << ": writes went on after the failure";
        }
    }
}

}  // namespace
