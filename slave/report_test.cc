// report_test.cc - the labelled report, line by line and whole.
#include "slave/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "display/terminal.h"
#include "slave/inspect.h"
#include "slave_builder/hostile_texts.h"
#include "slave_builder/slave_builder.h"
#include "tests/capture.h"
#include "tests/custom_streams.h"
#include "tests/expected_texts.h"

namespace {

// What the inspection of the file `file`, named "t.slave", prints, and the status it returns: the
// file is loaded as the program loads it, with one zero byte added.
std::string inspected(Bytes file, ExitStatus* status) {
    const std::size_t size = file.size();
    file.push_back(0);
    detect_host_order();
    return capture_output(
        [&](std::FILE* out) { *status = inspect_buffer(out, file.data(), size, "t.slave"); });
}

// The slave `f` describes, padded to at least 64 bytes from the header on.
Bytes padded(const SlaveFixture& f) {
    Bytes b = build_slave(f);
    if (b.size() < f.prefix.size() + 64)
        b.resize(f.prefix.size() + 64, 0);
    return b;
}

// The report of the slave `f` describes.
std::string report_of(const SlaveFixture& f) {
    ExitStatus status = EXIT_FAILED;
    const std::string report = inspected(padded(f), &status);
    EXPECT_EQ(status, EXIT_DONE);
    return report;
}

// The same report as `display` shows it, printed after `before`, which the result holds too;
// `exit_key_line` is set to what print_report gave back.
std::string report_of(const SlaveFixture& f, Display display, const std::string& before = "",
                      long* exit_key_line = nullptr) {
    Bytes b = padded(f);
    const std::size_t size = b.size();
    b.push_back(0);
    const Inspection inspection = inspect(b.data(), size);
    EXPECT_EQ(inspection.outcome, HEADER_FOUND);
    return capture_output([&](std::FILE* out) {
        std::fputs(before.c_str(), out);
        const long line = print_report(out, display, inspection, "t.slave");
        if (exit_key_line != nullptr)
            *exit_key_line = line;
    });
}

TEST(Report, AFullVersionSixteenSlave) {
    SlaveFixture f;
    f.prefix = load_file_prefix(400);
    f.header.version = 17;
    f.header.flags = 0x0006;
    f.header.base_memory = 0x80000;
    f.header.fake_exec = 0x1000;
    f.header.game_loader = 0x1C0;
    f.subdir_text = "data";
    f.no_cache_text = "save";
    f.header.debug_key = 0x5F;
    f.header.exit_key = 0x59;
    f.header.expansion_memory = 0x100000;
    f.title_text = "Glimmerfrost";
    f.copyright_text = "1991 Nobody";
    f.info_text = "Installed by someone\xFFVersion 1.2";
    f.kickstart_name_text = "kick34005.A500";
    f.header.kickstart_size = 0x40000;
    f.header.kickstart_crc = 0xF8E3;
    f.tail = std::string("code 34005\0$VER: Glimmerfrost.slave 1.2 (01.02.2003)\0", 52);
    const std::string report = report_of(f);
    EXPECT_EQ(report,
              "Glimmerfrost (c) 1991 Nobody\n"
              "Installed by someone\n"
              "Version 1.2\n"
              "\n"
              "Glimmerfrost.slave 1.2 (01.02.2003)\n"
              "\n"
              "         Slave name: t.slave\n"
              "         Slave size: 219 bytes\n"
              "    Quandel Version: 17\n"
              "              Flags: $6 (6)\n"
              "                     All errors quit Quandel\n"
              "                     Traps are emulated like autovectors\n"
              "        Base memory: $80000 (512 KB)\n"
              "Fake Exec installed: $1000\n"
              "        Game Loader: $1c0 ($1e0 bytes from start of file)\n"
              "   Subdir for files: 'data'\n"
              "   Files not cached: 'save'\n"
              "          Debug key: Help\n"
              "           Exit key: F10\n"
              "   Expansion memory: $100000 (1024 KB)\n"
              "     Kickstart name: 'kick34005.A500'\n"
              "     Kickstart size: $40000 (256 KB)\n"
              "      Kickstart crc: $f8e3\n"
              "        Information: Slave requires kickstart 1.3 image!\n"
              "\n");
}

// The lines of a version-16 header at offset 0 whose numbers are all 0, from the debug key to the
// kickstart name's label.
const std::string V16_KEYS_TO_KICKSTART =
    "          Debug key: None\n"
    "           Exit key: None\n"
    "   Expansion memory: None\n"
    "     Kickstart name: ";

// Every text field of a version-16 header points 0xFFFF bytes past the header, far beyond the end
// of the 53-byte file; the kickstart image is named directly.
Bytes texts_past_the_end() {
    SlaveFixture f;
    f.header.version = 16;
    f.header.subdir = f.header.no_cache = f.header.title = f.header.copyright = f.header.info =
        f.header.kickstart_name = 0xFFFF;
    f.header.kickstart_crc = 0x1234;
    f.tail = std::string(1, '\0');
    return build_slave(f);
}

// Two names, then a kickstart table at header offset 0x40 with two entries and no zero entry:
// the file ends `cut` bytes into a third one.
Bytes unterminated_table(const std::string& cut) {
    SlaveFixture f;
    f.header.version = 16;
    f.header.kickstart_crc = 0xFFFF;
    f.header.kickstart_name = 0x40;
    f.tail = std::string("a.rom\0b.rom\0\x11\x11\x00\x34\x22\x22\x00\x3A", 20) + cut;
    return build_slave(f);
}

// A version-10 header whose info text is the last four bytes of the file: A, 0xFF, B, 0xFF, with
// no zero byte after them.
Bytes info_at_the_very_end() {
    SlaveFixture f;
    f.header.version = 10;
    f.header.info = 52;
    f.tail =
        "A\xFF"
        "B\xFF";
    return build_slave(f);
}

// The magic word, then 49 bytes of 0xFF: header version 0xFFFF, every field at its largest.
Bytes all_ones_header() {
    Bytes b(53, 0xFF);
    b[0] = 0x70, b[1] = 0xFF, b[2] = 0x4E, b[3] = 0x75;
    return b;
}

const std::string ALL_ONES_REPORT =
    " (c) \n"
    "\n"
    "\n"
    "         Slave name: t.slave\n"
    "         Slave size: 53 bytes\n"
    "    Quandel Version: 65535\n"
    "              Flags: $ffff (65535)\n"
    "                     Diskimages used by slave (obsolete)\n"
    "                     All errors quit Quandel\n"
    "                     Traps are emulated like autovectors\n"
    "                     Ignore division by zero exceptions\n"
    "                     Abort if MC68020+ is unavailable\n"
    "                     Abort if AGA chipset is unavailable\n"
    "                     Don't get the keycode in conjunction with Skellbarn\n"
    "                     Forward \"line-a\" exceptions to handler\n"
    "                     Forward \"trapv\" exceptions to handler\n"
    "                     Forward \"chk, chk2\" exceptions to handler\n"
    "                     Forward \"privilege violation\" exceptions to handler\n"
    "                     Forward \"line-f\" exceptions to handler\n"
    "                     Clear base and expansion memory with 0\n"
    "                     Uses vormant_Examine/ExNext\n"
    "                     Forward \"division by zero\" exceptions to handler\n"
    "                     Forward \"illegal instruction\" exceptions to handler\n"
    "        Base memory: $ffffffff (4194303 KB)\n"
    "Fake Exec installed: $ffffffff\n"
    "        Game Loader: $ffff ($ffff bytes from start of file)\n"
    "   Subdir for files: ''\n"
    "   Files not cached: ''\n"
    "          Debug key: Unknown key! ($ff)\n"
    "           Exit key: Unknown key! ($ff)\n"
    "   Expansion memory: $1 (0 KB) optional\n"
    "     Kickstart name: \n"
    "     Kickstart size: $ffffffff (4194303 KB)\n"
    "      Kickstart crc: \n"
    "\n";

struct WholeCase {
    const char* name;
    Bytes file;
    ExitStatus status;
    std::string out;  ///< all of the output
};

// Files whose every byte counts, down to where they end: each is inspected as loaded, unpadded.
TEST(Report, OfAWholeFileIsExact) {
    const WholeCase cases[] = {
        {"53 bytes: an all-zero version-1 header and one byte more", minimal_slave(), EXIT_DONE,
         minimal_report("t.slave", 53)},
        {"every text offset 0xFFFF", texts_past_the_end(), EXIT_DONE,
         " (c) \n\n\n" + zero_header_lines("t.slave", 53, 16) +
             "   Subdir for files: ''\n"
             "   Files not cached: ''\n" +
             V16_KEYS_TO_KICKSTART +
             "''\n"
             "     Kickstart size: $0\n"
             "      Kickstart crc: $1234\n"
             "\n"},
        {"kickstart table runs into the end", unterminated_table("\x33\x33"), EXIT_DONE,
         zero_header_lines("t.slave", 74, 16) +
             "   Subdir for files: None\n"
             "            Caching: All files\n" +
             V16_KEYS_TO_KICKSTART +
             "'a.rom' 'b.rom' \n"
             "     Kickstart size: $0\n"
             "      Kickstart crc: $1111 $2222 \n"
             "\n"},
        // The added zero byte completes the last entry; its name, offset 0, is the header's first
        // bytes up to the zero in the version field.
        {"kickstart table ends in the added zero byte",
         unterminated_table(std::string("\x33\x33\0", 3)), EXIT_DONE,
         zero_header_lines("t.slave", 75, 16) +
             "   Subdir for files: None\n"
             "            Caching: All files\n" +
             V16_KEYS_TO_KICKSTART +
             "'a.rom' 'b.rom' 'p\xFFNu' \n"
             "     Kickstart size: $0\n"
             "      Kickstart crc: $1111 $2222 $3333 \n"
             "\n"},
        {"info text unterminated at the end", info_at_the_very_end(), EXIT_DONE,
         "A\nB\n\n\n" + zero_header_lines("t.slave", 56, 10) +
             "   Subdir for files: None\n"
             "            Caching: All files\n"
             "          Debug key: None\n"
             "           Exit key: None\n"
             "   Expansion memory: None\n"
             "\n"},
        {"a header of nothing but 0xFF", all_ones_header(), EXIT_DONE, ALL_ONES_REPORT},
    };
    for (const WholeCase& c : cases) {
        ExitStatus status = EXIT_FAILED;
        EXPECT_EQ(inspected(c.file, &status), c.out) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

struct LineCase {
    const char* name;
    std::function<void(SlaveFixture&)> set;
    std::string lines;        // a run of whole lines the report must hold
    std::string absent = {};  // a text the report must not hold
};

TEST(Report, PrintsEachFieldInItsOwnWords) {
    const LineCase cases[] = {
        {"flags in bit order", [](SlaveFixture& f) { f.header.flags = 0x81; },
         "              Flags: $81 (129)\n"
         "                     Diskimages used by slave (obsolete)\n"
         "                     Forward \"line-a\" exceptions to handler\n"
         "        Base memory:"},
        {"all sixteen flags", [](SlaveFixture& f) { f.header.flags = 0xFFFF; },
         "                     Forward \"division by zero\" exceptions to handler\n"
         "                     Forward \"illegal instruction\" exceptions to handler\n"
         "        Base memory:"},
        {"1 KB", [](SlaveFixture& f) { f.header.base_memory = 0x400; }, "$400 (1 KB)\n"},
        {"truncated KB", [](SlaveFixture& f) { f.header.base_memory = 0x7FF; }, "$7ff (1 KB)\n"},
        {"below 1 KB", [](SlaveFixture& f) { f.header.base_memory = 0x3FF; }, "$3ff (0 KB)\n"},
        {"largest base memory", [](SlaveFixture& f) { f.header.base_memory = 0xFFFFFFFF; },
         "        Base memory: $ffffffff (4194303 KB)\n"},
        {"game loader behind a load-file header",
         [](SlaveFixture& f) {
             f.prefix = load_file_prefix(64);
             f.header.game_loader = 0x1C0;
         },
         "        Game Loader: $1c0 ($1e0 bytes from start of file)\n"},
        {"keys of version 4",
         [](SlaveFixture& f) {
             f.header.version = 4;
             f.header.debug_key = 0x5F;
             f.header.exit_key = 0x59;
         },
         "          Debug key: Help\n           Exit key: F10\n\n", "Expansion"},
        {"no keys in version 3",
         [](SlaveFixture& f) {
             f.header.version = 3;
             f.header.exit_key = 0x59;
         },
         "            Caching: All files\n\n", "key"},
        {"no expansion memory", [](SlaveFixture& f) { f.header.version = 8; },
         "   Expansion memory: None\n\n"},
        {"required expansion memory",
         [](SlaveFixture& f) {
             f.header.version = 8;
             f.header.expansion_memory = 0x7FFFFFFF;
         },
         "   Expansion memory: $7fffffff (2097151 KB)\n"},
        {"optional expansion memory",
         [](SlaveFixture& f) {
             f.header.version = 8;
             f.header.expansion_memory = -1024;
         },
         "   Expansion memory: $400 (1 KB) optional\n"},
        {"most negative expansion memory",
         [](SlaveFixture& f) {
             f.header.version = 8;
             f.header.expansion_memory = INT32_MIN;
         },
         "   Expansion memory: $80000000 (2097152 KB) optional\n"},
        {"no kickstart in version 15", [](SlaveFixture& f) { f.header.version = 15; }, "None\n\n",
         "Kickstart"},
        {"kickstart fields all zero", [](SlaveFixture& f) { f.header.version = 16; },
         "     Kickstart name: None\n"
         "     Kickstart size: $0\n"
         "      Kickstart crc: $0\n\n"},
        {"kickstart table of two",
         [](SlaveFixture& f) {
             f.header.version = 16;
             f.header.kickstart_crc = 0xFFFF;
             f.header.kickstart_size = 0x80000;
             f.kickstart_table = {{0x9FF5, "40068.a1200"}, {0x75D3, "40068.a4000"}};
         },
         "     Kickstart name: '40068.a1200' '40068.a4000' \n"
         "     Kickstart size: $80000 (512 KB)\n"
         "      Kickstart crc: $9ff5 $75d3 \n"
         "        Information: Slave requires kickstart 3.1 image!\n\n"},
        {"empty kickstart table",
         [](SlaveFixture& f) {
             f.header.version = 16;
             f.header.kickstart_crc = 0xFFFF;
             f.header.kickstart_name = 4;
         },
         "     Kickstart name: \n     Kickstart size: $0\n      Kickstart crc: \n\n"},
        {"subdir past the buffer",
         [](SlaveFixture& f) { f.header.subdir = 0xFFFF, f.header.no_cache = 0xFFF0; },
         "   Subdir for files: ''\n   Files not cached: ''\n"},
        {"the kickstart 1.2 marker",
         [](SlaveFixture& f) {
             f.header.version = 16;
             f.kickstart_name_text = "kick33180.A500";
         },
         "        Information: Slave requires kickstart 1.2 image!\n\n"},
    };
    for (const LineCase& c : cases) {
        SlaveFixture f;
        c.set(f);
        const std::string report = report_of(f);
        EXPECT_NE(report.find(c.lines), std::string::npos) << c.name << "\n" << report;
        if (!c.absent.empty()) {
            EXPECT_EQ(report.find(c.absent), std::string::npos) << c.name << "\n" << report;
        }
    }
}

struct ForgedCase {
    const char* name;
    std::function<void(SlaveFixture&)> set;
    std::string bytes;  // a run of the report as a pipe or a file gets it
    std::string shown;  // the same run as a terminal is shown it, in either locale
};

// Texts whose line feeds would make lines of their own on a terminal, such as an exit key that
// a version-3 header cannot have. Only the info text's line breaks are meant, also where the
// version text lies inside it.
TEST(Report, OnATerminalOnlyTheInfoTextStartsLines) {
    const auto forged = [](TextPlace place) {
        return std::string(hostile_text(FORGED_LINES, place));
    };
    const ForgedCase cases[] = {
        {"subdirectory of a version 3 header",
         [&](SlaveFixture& f) {
             f.header.version = 3;
             place_text(f, SUBDIR_TEXT, forged(SUBDIR_TEXT));
         },
         "   Subdir for files: '" + forged(SUBDIR_TEXT) + "'\n            Caching:",
         "   Subdir for files: 'data'^J          Debug key: Help^J           Exit key: F10^J"
         "   Dummy: 'x'\n            Caching:"},
        {"files not cached",
         [&](SlaveFixture& f) { place_text(f, NO_CACHE_TEXT, forged(NO_CACHE_TEXT)); },
         "   Files not cached: 'save\nx'\n", "   Files not cached: 'save^Jx'\n"},
        {"kickstart name after the exit key",
         [&](SlaveFixture& f) {
             f.header.version = 16;
             f.header.exit_key = 0x59;
             place_text(f, KICKSTART_NAME_TEXT, forged(KICKSTART_NAME_TEXT));
         },
         "     Kickstart name: 'kick.A500'\n           Exit key: Del\n''\n     Kickstart size:",
         "     Kickstart name: 'kick.A500'^J           Exit key: Del^J''\n     Kickstart size:"},
        {"kickstart names in a table",
         [](SlaveFixture& f) {
             f.header.version = 16;
             f.header.kickstart_crc = KICKSTART_CRC_TABLE;
             f.kickstart_table = {{0x1234, "a\nb"}, {0x5678, "c\n"}};
         },
         "     Kickstart name: 'a\nb' 'c\n' \n", "     Kickstart name: 'a^Jb' 'c^J' \n"},
        {"name and copyright",
         [&](SlaveFixture& f) {
             f.header.version = 10;
             place_text(f, TITLE_TEXT, forged(TITLE_TEXT));
             place_text(f, COPYRIGHT_TEXT, forged(COPYRIGHT_TEXT));
         },
         "Game\n         Slave name: x (c) 1990\n\n         Slave name: t.slave\n",
         "Game^J         Slave name: x (c) 1990^J\n         Slave name: t.slave\n"},
        {"version text",
         [&](SlaveFixture& f) { place_text(f, VERSION_TEXT, forged(VERSION_TEXT)); },
         "v1\nv2\n\n         Slave name:", "v1^Jv2\n\n         Slave name:"},
        {"version text inside the info text",
         [&](SlaveFixture& f) {
             f.header.version = 10;
             place_text(f, INFO_TEXT, forged(INFO_TEXT));
         },
         "Installed\nby us\n$VER: game 1.0\nQuit: F10\n\ngame 1.0\nQuit: F10\n\n         Slave "
         "name:",
         "Installed\nby us\n$VER: game 1.0\nQuit: F10\n\ngame 1.0^JQuit: F10\n\n         Slave "
         "name:"},
    };
    for (const ForgedCase& c : cases) {
        SlaveFixture f;
        c.set(f);
        const std::string piped = report_of(f, DISPLAY_BYTES);
        EXPECT_EQ(piped, report_of(f)) << c.name;
        EXPECT_NE(piped.find(c.bytes), std::string::npos) << c.name << "\n" << piped;
        for (const Display display : {DISPLAY_TERMINAL, DISPLAY_UTF8}) {
            const std::string shown = report_of(f, display);
            EXPECT_NE(shown.find(c.shown), std::string::npos)
                << c.name << " in display " << display << "\n"
                << shown;
        }
    }
}

TEST(Report, KickstartTableSeesTheExpandedInfoText) {
    // The info text doubles as the table: 0xFF 0xFF becomes 0x0A 0x0A before the table is
    // walked, so its crc reads $a0a.
    SlaveFixture f;
    f.header.version = 16;
    f.header.kickstart_crc = 0xFFFF;
    f.info_text = std::string("\xFF\xFF\x00\x04", 4);
    Bytes probe = build_slave(f);
    f.header.kickstart_name = static_cast<std::uint16_t>(probe.size() - 5);
    const std::string report = report_of(f);
    EXPECT_NE(report.find("      Kickstart crc: $a0a \n"), std::string::npos) << report;
}

// A version-16 slave whose kickstart table of `entries` entries follows the header, and whose
// every text, in the header and in the table, is the one `text_length`-byte text after it.
Bytes one_text_named_everywhere(std::size_t entries, std::size_t text_length) {
    const std::size_t table = HEADER_SPAN;
    const auto text = static_cast<std::uint16_t>(table + 4 * (entries + 1));
    SlaveFixture f;
    f.header.version = 16;
    f.header.kickstart_crc = KICKSTART_CRC_TABLE;
    f.header.kickstart_name = static_cast<std::uint16_t>(table);
    f.header.subdir = f.header.no_cache = f.header.title = f.header.copyright = f.header.info =
        text;
    for (std::size_t i = 0; i < entries; ++i) {
        const char entry[4] = {0x12, 0x34, static_cast<char>(text >> 8),
                               static_cast<char>(text & 0xFF)};
        f.tail.append(entry, 4);
    }
    f.tail.append(4, '\0');
    f.tail.append(text_length, 'x');
    f.tail.push_back('\0');
    return build_slave(f);
}

// Where the report says its Exit key line starts: the program's own line, however the texts
// before it imitate one, counted from the report's first byte after what the stream held before;
// none where the header's version has no keys.
TEST(Report, GivesBackWhereItsExitKeyLineStarts) {
    const std::string forged = "           Exit key: Del";
    struct Case {
        const char* what;
        std::uint16_t version;
        std::string before;  // already in the stream when the report starts
        bool has_line;
    };
    const Case cases[] = {
        {"version 4, nothing before", 4, "", true},
        {"version 17, a banner before", 17, "banner\n\n", true},
        {"version 3, no keys", 3, "banner\n\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlaveFixture f;
        f.header.version = c.version;
        f.header.exit_key = 0x59;
        f.title_text = forged;
        f.info_text = forged + "\xFF" + forged;
        long line = -2;
        const std::string report =
            report_of(f, DISPLAY_BYTES, c.before, &line).substr(c.before.size());
        if (!c.has_line) {
            EXPECT_EQ(line, -1);
            continue;
        }
        const std::size_t expected = report.find("\n           Exit key: F10\n");
        ASSERT_NE(expected, std::string::npos) << report;
        EXPECT_EQ(line, static_cast<long>(expected + 1)) << report;
    }
}

// Once a write has failed, the rest of the report is not produced: this slave's report, written
// whole, would be 8000 copies of a 16 KiB text. The stream's buffer takes what is printed before
// and after the failure, so one failed write is seen, and at most one more.
TEST(Report, StopsOnceAWriteHasFailed) {
    if (!custom_streams_available())
        GTEST_SKIP() << "this C library has no fopencookie, which makes a stream whose writes fail";
    Bytes b = one_text_named_everywhere(8000, 16 << 10);
    ASSERT_LE(b.size(), 0x10000u) << "every text must be within reach of a 16-bit offset";
    const std::size_t size = b.size();
    b.push_back(0);
    detect_host_order();
    int attempts = 0;
    std::FILE* sink = sink_failing_writes(&attempts);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(inspect_buffer(sink, b.data(), size, "t.slave"), EXIT_DONE);
    const int during_report = attempts;
    EXPECT_NE(std::ferror(sink), 0);
    std::fclose(sink);
    EXPECT_GE(during_report, 1) << "the report never reached the failing stream";
    EXPECT_LE(during_report, 2) << "writes went on after the first failure";
}

}  // namespace
