// format_test.cc - the printf conversions of the AmigaOS layer, held to the host's printf.
#include "amiga/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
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

// The program never writes these; the layer writes them out rather than read an argument.
TEST(AmigaFormat, UnknownConversionsStandAsWritten) {
    // An unknown conversion must take no argument, or %u would not get the 7.
    EXPECT_EQ(formatted("%q and %u", 7u), "%q and 7");
    // The zero byte after the percent sign takes the default case too, which must not step past
    // it.
    EXPECT_EQ(formatted("ends with %"), "ends with %");
    EXPECT_EQ(formatted("%lq"), "%lq");
}

}  // namespace
