// format_test.cc - the printf conversions of the AmigaOS layer, held to the host's printf.
#include "amiga/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Collects the pieces that format_text hands its sink, so that they can be compared as one string.
// Numbers are run through both format_text and the host's vsnprintf, and the two texts must agree.
// Plain texts and unknown conversions are held to texts written out here, since standard printf
// leaves an unknown conversion undefined.
void append(void* context, const char* text, std::size_t n) {
    static_cast<std::string*>(context)->append(text, n);
}

// What format_text gives, and whether it counted what it gave.
std::string formatted(const char* format, ...) {
    std::string text;
    std::va_list args;
    va_start(args, format);
    const int count = format_text(TextSink{append, &text}, format, args);
    va_end(args);
    EXPECT_EQ(count, static_cast<int>(text.size())) << format;
    return text;
}

std::string host(const char* format, ...) {
    char text[256];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// T must be the type the format's conversion reads, since the value goes through variable
// arguments unchecked.
template <typename T>
struct Row {
    const char* format;
    T value;
};

// Each row's value through both; the formats are the report's, and the values its edges.
template <typename T, std::size_t N>
void expect_as_host(const Row<T> (&rows)[N]) {
    for (const Row<T>& r : rows)
        EXPECT_EQ(formatted(r.format, r.value), host(r.format, r.value))
            << r.format << " of " << +r.value;
}

TEST(AmigaFormat, NumbersAsTheHostsPrintf) {
    // The %hu row stays within 16 bits because format_text ignores h: for 65536 the host would
    // print 0 and format_text 65536.
    const Row<unsigned> unsigned_rows[] = {
        {"%u", 0u},        {"%u", 9u},       {"%u", 10u},          {"%u", 65535u},
        {"%u", 65536u},    {"%u", UINT_MAX}, {"$%x", 0u},          {"%x", 0xABCDEFu},
        {"%X", 0xABCDEFu}, {"%x", UINT_MAX}, {"<%u>", 123456789u}, {"%hu", 65535u},
    };
    const Row<int> int_rows[] = {
        {"%d", 0}, {"%d", -1}, {"%d", 10}, {"F%d\n", 10}, {"%i", INT_MIN}, {"%d", INT_MAX},
    };
    const Row<unsigned long> long_rows[] = {
        {"$%lx", 0ul},      {"(%lu KB)", 0ul},     {"%lx", 0x80000ul},
        {"%lu", 4194303ul}, {"%lx", 0xFFFFFFFFul},
    };
    // 4294967296 is the first value with a high half: dividing by 10 carries 1 into the middle
    // part, 65536 / 10 = 6553 rest 6, then 393216 / 10 = 39321 rest 6, the last digit.
    const Row<unsigned long long> long_long_rows[] = {
        {"%llu", 0ull},
        {"%llu", 4294967295ull},
        {"%llu", 4294967296ull},
        {"%llu", 1070514665ull},
        {"%llu", 18446744073709551615ull},
        {"%llu", 10000000000000000000ull},
        {"%llx", 0x1000000FFull},
        {"%llx", 18446744073709551615ull},
    };
    // LLONG_MIN has no positive counterpart in its type; its 19 digits and the sign take 20 of the
    // 21 bytes format_text keeps for a number.
    const Row<long long> signed_long_long_rows[] = {
        {"%lld", LLONG_MIN},
        {"%lld", -4294967296ll},
        {"%lld", LLONG_MAX},
    };
    const Row<std::size_t> size_rows[] = {{"%zu", 0}, {"%zu", 65588}, {"%zx", 0xFFFF}};
    expect_as_host(unsigned_rows);
    expect_as_host(int_rows);
    expect_as_host(long_rows);
    expect_as_host(long_long_rows);
    expect_as_host(signed_long_long_rows);
    expect_as_host(size_rows);
}

TEST(AmigaFormat, TextsAndPlainBytes) {
    EXPECT_EQ(formatted("%s\n", "Help"), "Help\n");
    EXPECT_EQ(formatted("'%s' %s", "", "\xE9\x9B"), "'' \xE9\x9B");
    EXPECT_EQ(formatted("%c%c", 'a', 0xE9), "a\xE9");
    EXPECT_EQ(formatted("100%% done"), "100% done");
    EXPECT_EQ(formatted("%s: %u of %llu", "a", 3u, 5ull), "a: 3 of 5");
    EXPECT_EQ(formatted(""), "");
}

// Widths as the record's and the usage text's columns use them: digits, '*' and the '-' flag,
// on texts and numbers, shorter and longer than the width.
TEST(AmigaFormat, WidthsAndTheLeftFlagAsTheHostsPrintf) {
    const Row<const char*> text_rows[] = {
        {"%-20s|", "name"},
        {"%-20s|", "a_name_longer_than_twenty"},
        {"%5s|", "ab"},
        {"%2s|", "abcdef"},
        {"%-3s|", ""},
        {"%-40s|", "forty and more: the spaces come in parts"},
        {"%-20s", "kickstart_names"},
    };
    const Row<unsigned> unsigned_rows[] = {
        {"%2x then", 0xBCu}, {"%8x|", 0xBCu}, {"%-8X|", 0xBCu}, {"%3u|", 12345u}, {"%10u|", 0u},
    };
    const Row<int> int_rows[] = {{"%5d|", -42}, {"%-5d|", -42}, {"%3c|", 'q'}, {"%-3c|", 'q'}};
    const Row<unsigned long long> long_long_rows[] = {{"%21llu|", 18446744073709551615ull},
                                                      {"%-12llx|", 0x1000000FFull}};
    expect_as_host(text_rows);
    expect_as_host(unsigned_rows);
    expect_as_host(int_rows);
    expect_as_host(long_long_rows);

    const struct {
        const char* name;
        int width;
        const char* expected;
    } star_rows[] = {
        {"a width from the arguments", 6, "[    ab]"},
        {"zero", 0, "[ab]"},
        {"narrower than the text", 1, "[ab]"},
        {"negative: the '-' flag", -6, "[ab    ]"},
    };
    for (const auto& r : star_rows) {
        EXPECT_EQ(formatted("[%*s]", r.width, "ab"), r.expected) << r.name;
        EXPECT_EQ(formatted("[%*s]", r.width, "ab"), host("[%*s]", r.width, "ab")) << r.name;
    }
    // The progress line is wiped with "\r%*s\r" of its width.
    EXPECT_EQ(formatted("\r%*s\r", 4, ""), "\r    \r");
    EXPECT_EQ(formatted("%*s|%-*s|%u", 3, "a", 4, "b", 7u), "  a|b   |7");
}

// The program never writes these, and the build refuses them; the layer writes them out and uses
// up their argument, so that each conversion after them takes its own.
TEST(AmigaFormat, UnknownConversionsStandAsWrittenAndUseUpTheirArgument) {
    EXPECT_EQ(formatted("%q and %u", 5u, 7u), "%q and 7");
    EXPECT_EQ(formatted("%q then %s", 5u, "text"), "%q then text");
    EXPECT_EQ(formatted("%lq then %s", 5ul, "text"), "%lq then text");
    EXPECT_EQ(formatted("%llq then %u", 0xFFFFFFFF00000005ull, 9u), "%llq then 9");
    EXPECT_EQ(formatted("%-4q|%u", 5u, 8u), "%-4q|8");
    EXPECT_EQ(formatted("ends with %"), "ends with %");
    EXPECT_EQ(formatted("ends with %-3"), "ends with %-3");
}

// What format_to_buffer gives in a buffer of `size` bytes, which it must not write past, and
// its count.
struct Buffered {
    std::string text;
    int count;
    bool within;
};

Buffered buffered(std::size_t size, const char* format, ...) {
    char bytes[64];
    std::memset(bytes, '#', sizeof bytes);
    std::va_list args;
    va_start(args, format);
    const int count = format_to_buffer(bytes, size, format, args);
    va_end(args);
    bool within = true;
    for (std::size_t i = size; i < sizeof bytes; ++i)
        within = within && bytes[i] == '#';
    return Buffered{size > 0 ? std::string(bytes) : std::string(), count, within};
}

// snprintf's contract, as the scan's counts line and the writers' numbers use it.
TEST(AmigaFormat, IntoABufferAsTheHostsSnprintf) {
    const struct {
        const char* name;
        std::size_t size;
    } rows[] = {
        {"room to spare", 40},    {"room for the text and its zero", 20}, {"one short", 19},
        {"cut in the middle", 8}, {"room for the zero alone", 1},         {"no room at all", 0},
    };
    for (const auto& r : rows) {
        char expected[64] = {};
        const int expected_count =
            std::snprintf(expected, r.size, "%llu files, %-3s|", 1234567ull, "ok");
        const Buffered got = buffered(r.size, "%llu files, %-3s|", 1234567ull, "ok");
        EXPECT_EQ(got.count, expected_count) << r.name;
        EXPECT_EQ(got.text, r.size > 0 ? std::string(expected) : std::string()) << r.name;
        EXPECT_TRUE(got.within) << r.name << ": written past the buffer";
    }
}

}  // namespace
