// windows_paths_test.cc - WTF-8 both ways, and the long form of a path.
#include "host/windows_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WindowsPaths, NamesGoToWtf8AndBackUnitForUnit) {
    // A hex escape runs on through every hex digit that follows, so a letter placed right after
    // one must lie outside 0-9 and a-f, as 't' and 'z' do.
    const struct {
        const char* name;
        std::wstring wide;
        std::string wtf8;
    } cases[] = {
        {"ascii", L"Games\\A.slave", "Games\\A.slave"},
        {"two bytes", L"\x00E9t\x00E9", "\xC3\xA9t\xC3\xA9"},
        {"three bytes", L"\x20AC", "\xE2\x82\xAC"},
        {"a pair is one letter", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", L"a\xD800z", "a\xED\xA0\x80z"},
        {"lone low surrogate", L"\xDC00", "\xED\xB0\x80"},
        {"high surrogate at the end", L"x\xDBFF", "x\xED\xAF\xBF"},
        {"low before high is two", L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        // Each row is checked both ways, so a change to one direction alone shows up here.
        EXPECT_EQ(wtf8_of_wide(c.wide.data(), c.wide.size()), c.wtf8) << c.name;
        std::wstring back;
        EXPECT_TRUE(wide_of_wtf8(c.wtf8.c_str(), &back)) << c.name;
        EXPECT_EQ(back, c.wide) << c.name;
    }
}

TEST(WindowsPaths, BytesThatAreNotWtf8AreRefused) {
    // "cut short" and the Latin-1 letter both meet the ending zero where a continuation byte is
    // due. The surrogate row spells D83D and DE00, each accepted alone but refused in this order.
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"continuation alone", "a\x80"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"cut short", "\xE2\x82"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead byte F5", "\xF5\x80\x80\x80"},
        {"a pair as two surrogates", "\xED\xA0\xBD\xED\xB8\x80"},
        {"Latin-1 letter", "caf\xE9"},
    };
    for (const auto& c : cases) {
        std::wstring wide;
        EXPECT_FALSE(wide_of_wtf8(c.bytes, &wide)) << c.name;
    }
}

TEST(WindowsPaths, OnlyALongPathTakesTheLongForm) {
    // The name comes back as given, not made whole; this holds while the test's current folder is
    // itself short.
    EXPECT_EQ(system_path(L"a.slave"), L"a.slave");
    EXPECT_EQ(system_path(L"NUL"), L"NUL");
    // 3 + 300 + 8 units are past the limit, and the '/' must come back as '\', which the long form
    // needs.
    const std::wstring long_path = L"C:\\" + std::wstring(300, L'x') + L"/y.slave";
    EXPECT_EQ(system_path(long_path), L"\\\\?\\C:\\" + std::wstring(300, L'x') + L"\\y.slave");
    const std::wstring share = L"\\\\host\\share\\" + std::wstring(300, L'x');
    EXPECT_EQ(system_path(share), L"\\\\?\\UNC\\host\\share\\" + std::wstring(300, L'x'));
    // A path that already has the prefix must not be given a second one.
    EXPECT_EQ(system_path(L"\\\\?\\C:\\" + std::wstring(300, L'x')),
              L"\\\\?\\C:\\" + std::wstring(300, L'x'));
}

}  // namespace
