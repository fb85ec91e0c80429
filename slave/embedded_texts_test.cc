// embedded_texts_test.cc - the version string, the kickstart markers and the name, copyright and
// info block.
#include "slave/embedded_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "slave/inspection.h"
#include "slave/report.h"
#include "slave_builder/slave_builder.h"
#include "tests/capture.h"

namespace {

// What the report of the slave `f` describes prints before its labelled lines: the name,
// copyright and info block and the version string. The slave is padded so that its header has
// the room a header needs; `version` is set to the version text the inspection found.
std::string texts_block(const SlaveFixture& f, std::string* version = nullptr) {
    Bytes b = build_slave(f);
    // The zeros go after the built bytes, so nothing the builder placed moves; a slave that is
    // already long enough is left as it is.
    if (b.size() < f.prefix.size() + 64)
        b.resize(f.prefix.size() + 64, 0);
    // Taken before the zero byte is added, so the inspection gets the file's own length while the
    // buffer holds one byte more.
    const std::size_t size = b.size();
    b.push_back(0);
    const Inspection inspection = inspect(b.data(), size);
    // A non-fatal check, since googletest's ASSERT macros return without a value and so cannot
    // stand in a function that returns a string.
    EXPECT_EQ(inspection.outcome, HEADER_FOUND);
    // Copied into a string because find_version_and_kickstarts gives a pointer into the buffer,
    // and `b` is gone once this function returns.
    if (version != nullptr && inspection.version_text != nullptr)
        *version = inspection.version_text;
    const std::string report = capture_output(
        [&](std::FILE* out) { print_report(out, DISPLAY_BYTES, inspection, "t.slave"); });
    // Should the label be missing, find gives npos and the whole report comes back, so the
    // caller's comparison fails with the full text on show.
    return report.substr(0, report.find("         Slave name: "));
}

// The file's bytes followed by the added zero byte, as the loader leaves them.
Bytes loaded(const std::string& file) {
    Bytes b = bytes_of(file);
    b.push_back(0);
    return b;
}

// `file` is a std::string so that a case can hold a zero byte: the first one gives its length, 25,
// or the text would end at the zero after "1.0".
struct VersionCase {
    const char* name;
    std::string file;
    const char* text;  // nullptr: no version string
};

TEST(VersionString, TakesTheFirstMarkerAndSkipsOneBlank) {
    // In "abc$VER:" the marker is at 3, so the text starts at 3 + 5 = 8, the file's size, where
    // the added zero makes it empty. With one blank after the colon the skip leads to 9, again the
    // added zero.
    const VersionCase cases[] = {
        {"plain", std::string("xx$VER: game 1.0\0yy$VER:x", 25), "game 1.0"},
        {"runs to the next zero", "$VER: game 1.0 $VER:x", "game 1.0 $VER:x"},
        {"two blanks keep one", "$VER:  two", " two"},
        {"a tab is kept", "$VER:\tv", "\tv"},
        {"no blank", "$VER:v1", "v1"},
        {"false starts before", "$$V$VE$VER$VER: ok", "ok"},
        {"marker is the last five bytes", "abc$VER:", ""},
        {"marker and one blank at the end", "abc$VER: ", ""},
        {"ends in $VE", "abc$VE", nullptr},
        {"ends in $", "abc$", nullptr},
        {"lower case", "$ver: no", nullptr},
        {"none", "plain text", nullptr},
    };
    for (const VersionCase& c : cases) {
        const Bytes b = loaded(c.file);
        // The size leaves out the zero that `loaded` added, as the function expects.
        const char* text = find_version_and_kickstarts(b.data(), c.file.size()).version_text;
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << c.name;
            continue;
        }
        // Fatal, so a missing text ends the whole test and the cases after it do not run.
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
    }
}

struct MarkerCase {
    const char* name;
    std::string file;
    bool k12, k13, k31;  // the 1.2, 1.3 and 3.1 markers occur
};

TEST(KickstartMarkers, FoundAnywhereInTheFile) {
    // The near miss breaks one marker with a blank and changes the last digit of another, so only
    // five matching digits in a row count.
    const MarkerCase cases[] = {
        {"none", "no digits here", false, false, false},
        {"3.1 before 1.2 in the file", "40068 and 33180", true, false, true},
        {"all three", "34005-33180-40068", true, true, true},
        {"marker ending at the last byte", "xx34005", false, true, false},
        {"marker cut by the end", "xx3400", false, false, false},
        {"near miss", "3318 0 40067", false, false, false},
    };
    for (const MarkerCase& c : cases) {
        const Bytes b = loaded(c.file);
        const VersionAndKickstarts traces = find_version_and_kickstarts(b.data(), c.file.size());
        // The indexes follow the order of KICKSTART_MARKERS, not the order in the file; a record
        // inserted or moved there shifts what k12, k13 and k31 are compared with.
        EXPECT_EQ(traces.kickstart[0], c.k12) << c.name;
        EXPECT_EQ(traces.kickstart[1], c.k13) << c.name;
        EXPECT_EQ(traces.kickstart[2], c.k31) << c.name;
    }
}

// An optional left empty leaves that text unset in the fixture, which differs from setting an
// empty one.
struct TextsCase {
    const char* name;
    std::uint16_t version;
    std::optional<std::string> title, copyright, info;
    std::string printed;
};

// The version a record lists for a marker is the one its report line names.
TEST(KickstartMarkers, EachNamesTheVersionItsLineSays) {
    for (const KickstartMarker& m : KICKSTART_MARKERS) {
        const std::string line = m.line;
        // The words on both sides pin the whole version: "1.2" must appear as " kickstart 1.2
        // image!", so a longer number that merely contains it does not match.
        EXPECT_NE(line.find(std::string(" kickstart ") + m.version + " image!"), std::string::npos)
            << m.digits;
    }
}

TEST(EmbeddedTexts, ReportsNameCopyrightAndInfoFirst) {
    // The info literal is split after \xFF because a hex escape takes every hex digit that
    // follows, and B is one.
    const TextsCase cases[] = {
        {"version 9 has no texts", 9, "abc", "xyz", "info", ""},
        {"none set", 10, {}, {}, {}, ""},
        {"copyright only", 10, {}, "abc", {}, "(c) abc\n"},
        {"title only keeps its blank", 10, "abc", {}, {}, "abc \n"},
        {"title and copyright", 10, "abc", "xyz", {}, "abc (c) xyz\n"},
        {"info breaks",
         10,
         {},
         {},
         "A\xFF"
         "B",
         "A\nB\n\n"},
        {"name keeps its 0xFF", 16, "a\xFF", {}, "i", "a\xFF \ni\n\n"},
    };
    for (const TextsCase& c : cases) {
        SlaveFixture f;
        f.header.version = c.version;
        f.title_text = c.title;
        f.copyright_text = c.copyright;
        f.info_text = c.info;
        EXPECT_EQ(texts_block(f), c.printed) << c.name;
    }
}

// The marker sits inside the info text, so both share the same bytes: the break replaced in place
// shows in the info block and again in the version text printed after it.
TEST(EmbeddedTexts, InfoBreaksStayInTheBufferForTheVersionSearch) {
    SlaveFixture f;
    f.header.version = 10;
    f.info_text = "$VER: one\xFFtwo";
    std::string version;
    EXPECT_EQ(texts_block(f, &version), "$VER: one\ntwo\n\none\ntwo\n\n");
    EXPECT_EQ(version, "one\ntwo");
}

TEST(ExpandInfoBreaks, StopsAtTheZeroOrTheEnd) {
    // Six bytes with the literal's own zero. The scan changes index 1 and stops at the zero at
    // index 3, so the 0xFF at index 4 stays; the comparison takes five bytes to see past that
    // zero.
    char text[] =
        "a\xFF"
        "b\0\xFF";
    expand_info_breaks(text, text + sizeof text);
    EXPECT_EQ(std::string(text, 5), std::string("a\nb\0\xFF", 5));
    // With no zero in the array only `end` stops the scan: two bytes change and the third, at
    // `end` itself, is untouched.
    char unterminated[] = {'\xFF', '\xFF', '\xFF'};
    expand_info_breaks(unterminated, unterminated + 2);
    EXPECT_EQ(std::string(unterminated, 3), "\n\n\xFF");
}

}  // namespace
