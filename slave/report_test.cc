// report_test.cc - the labelled report, line by line and whole.
#include "slave/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "display/terminal.h"
#include "slave/inspect.h"
#include "slave_builder/slave_builder.h"
#include "tests/capture.h"
#include "tests/custom_streams.h"

namespace {

// The slave `f` describes, padded to at least 64 bytes from the header on, followed by the
// loader's added zero byte.
Bytes loaded(const SlaveFixture& f) {
    Bytes b = build_slave(f);
    if (b.size() < f.prefix.size() + 64)
        b.resize(f.prefix.size() + 64, 0);
    b.push_back(0);
    detect_host_order();
    return b;
}

// The report of the slave `f` describes, as "t.slave".
std::string report_of(const SlaveFixture& f) {
    Bytes b = loaded(f);
    return capture_output([&](std::FILE* out) {
        EXPECT_EQ(inspect_buffer(out, b.data(), b.size() - 1, "t.slave"), 0);
    });
}

// The same report as `display` shows it.
std::string report_of(const SlaveFixture& f, Display display) {
    Bytes b = loaded(f);
    const std::size_t size = b.size() - 1;
    const HeaderLocation at = locate_header(b.data(), size);
    EXPECT_EQ(at.outcome, HEADER_FOUND);
    const SlaveHeader header = decode_header(b.data(), at.offset);
    return capture_output([&](std::FILE* out) {
        print_report(out, display, b.data(), size, at.offset, "t.slave", header);
    });
}

TEST(Report, AnAllZeroVersionOneHeader) {
    SlaveFixture f;
    EXPECT_EQ(report_of(f),
              "         Slave name: t.slave\n"
              "         Slave size: 64 bytes\n"
              "    Quandel Version: 1\n"
              "              Flags: $0 (0)\n"
              "        Base memory: $0 (0 KB)\n"
              "Fake Exec installed: None\n"
              "        Game Loader: $0 ($0 bytes from start of file)\n"
              "   Subdir for files: None\n"
              "            Caching: All files\n"
              "\n");
}

TEST(Report, AFullVersionSixteenSlave) {
    SlaveFixture f;
    f.prefix = load_file_prefix(400);
    f.version = 17;
    f.flags = 0x0006;
    f.base_memory = 0x80000;
    f.fake_exec = 0x1000;
    f.game_loader = 0x1C0;
    f.subdir_text = "data";
    f.no_cache_text = "save";
    f.debug_key = 0x5F;
    f.exit_key = 0x59;
    f.expansion_memory = 0x100000;
    f.title_text = "Glimmerfrost";
    f.copyright_text = "1991 Nobody";
    f.info_text = "Installed by someone\xFFVersion 1.2";
    f.kickstart_name_text = "kick34005.A500";
    f.kickstart_size = 0x40000;
    f.kickstart_crc = 0xF8E3;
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

struct LineCase {
    const char* name;
    std::function<void(SlaveFixture&)> set;
    std::string lines;        // a run of whole lines the report must hold
    std::string absent = {};  // a text the report must not hold
};

TEST(Report, PrintsEachFieldInItsOwnWords) {
    const LineCase cases[] = {
        {"flags in bit order", [](SlaveFixture& f) { f.flags = 0x81; },
         "              Flags: $81 (129)\n"
         "                     Diskimages used by slave (obsolete)\n"
         "                     Forward \"line-a\" exceptions to handler\n"
         "        Base memory:"},
        {"all sixteen flags", [](SlaveFixture& f) { f.flags = 0xFFFF; },
         "                     Forward \"division by zero\" exceptions to handler\n"
         "                     Forward \"illegal instruction\" exceptions to handler\n"
         "        Base memory:"},
        {"1 KB", [](SlaveFixture& f) { f.base_memory = 0x400; }, "$400 (1 KB)\n"},
        {"truncated KB", [](SlaveFixture& f) { f.base_memory = 0x7FF; }, "$7ff (1 KB)\n"},
        {"below 1 KB", [](SlaveFixture& f) { f.base_memory = 0x3FF; }, "$3ff (0 KB)\n"},
        {"largest base memory", [](SlaveFixture& f) { f.base_memory = 0xFFFFFFFF; },
         "        Base memory: $ffffffff (4194303 KB)\n"},
        {"game loader behind a load-file header",
         [](SlaveFixture& f) {
             f.prefix = load_file_prefix(64);
             f.game_loader = 0x1C0;
         },
         "        Game Loader: $1c0 ($1e0 bytes from start of file)\n"},
        {"keys of version 4",
         [](SlaveFixture& f) {
             f.version = 4;
             f.debug_key = 0x5F;
             f.exit_key = 0x59;
         },
         "          Debug key: Help\n           Exit key: F10\n\n", "Expansion"},
        {"no keys in version 3",
         [](SlaveFixture& f) {
             f.version = 3;
             f.exit_key = 0x59;
         },
         "            Caching: All files\n\n", "key"},
        {"no expansion memory", [](SlaveFixture& f) { f.version = 8; },
         "   Expansion memory: None\n\n"},
        {"required expansion memory",
         [](SlaveFixture& f) {
             f.version = 8;
             f.expansion_memory = 0x7FFFFFFF;
         },
         "   Expansion memory: $7fffffff (2097151 KB)\n"},
        {"optional expansion memory",
         [](SlaveFixture& f) {
             f.version = 8;
             f.expansion_memory = -1024;
         },
         "   Expansion memory: $400 (1 KB) optional\n"},
        {"most negative expansion memory",
         [](SlaveFixture& f) {
             f.version = 8;
             f.expansion_memory = INT32_MIN;
         },
         "   Expansion memory: $80000000 (2097152 KB) optional\n"},
        {"no kickstart in version 15", [](SlaveFixture& f) { f.version = 15; }, "None\n\n",
         "Kickstart"},
        {"kickstart fields all zero", [](SlaveFixture& f) { f.version = 16; },
         "     Kickstart name: None\n"
         "     Kickstart size: $0\n"
         "      Kickstart crc: $0\n\n"},
        {"kickstart table of two",
         [](SlaveFixture& f) {
             f.version = 16;
             f.kickstart_crc = 0xFFFF;
             f.kickstart_size = 0x80000;
             f.kickstart_table = {{0x9FF5, "40068.a1200"}, {0x75D3, "40068.a4000"}};
         },
         "     Kickstart name: '40068.a1200' '40068.a4000' \n"
         "     Kickstart size: $80000 (512 KB)\n"
         "      Kickstart crc: $9ff5 $75d3 \n"
         "        Information: Slave requires kickstart 3.1 image!\n\n"},
        {"empty kickstart table",
         [](SlaveFixture& f) {
             f.version = 16;
             f.kickstart_crc = 0xFFFF;
             f.kickstart_name = 4;
         },
         "     Kickstart name: \n     Kickstart size: $0\n      Kickstart crc: \n\n"},
        {"texts past the buffer are empty",
         [](SlaveFixture& f) {
             f.version = 16;
             f.subdir = f.no_cache = f.title = f.copyright = f.info = f.kickstart_name = 0xFFFF;
         },
         " (c) \n\n\n         Slave name"},
        {"subdir past the buffer", [](SlaveFixture& f) { f.subdir = 0xFFFF, f.no_cache = 0xFFF0; },
         "   Subdir for files: ''\n   Files not cached: ''\n"},
        {"kickstart name past the buffer",
         [](SlaveFixture& f) {
             f.version = 16;
             f.kickstart_name = 0xFFFF;
         },
         "     Kickstart name: ''\n"},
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
    const std::string forged_keys =
        "data'\n          Debug key: Help\n           Exit key: F10\n   Dummy: 'x";
    const ForgedCase cases[] = {
        {"subdirectory of a version 3 header",
         [&](SlaveFixture& f) {
             f.version = 3;
             f.subdir_text = forged_keys;
         },
         "   Subdir for files: '" + forged_keys + "'\n            Caching:",
         "   Subdir for files: 'data'^J          Debug key: Help^J           Exit key: F10^J"
         "   Dummy: 'x'\n            Caching:"},
        {"files not cached", [](SlaveFixture& f) { f.no_cache_text = "save\nx"; },
         "   Files not cached: 'save\nx'\n", "   Files not cached: 'save^Jx'\n"},
        {"kickstart name after the exit key",
         [](SlaveFixture& f) {
             f.version = 16;
             f.exit_key = 0x59;
             f.kickstart_name_text = "kick.A500'\n           Exit key: Del\n'";
         },
         "     Kickstart name: 'kick.A500'\n           Exit key: Del\n''\n     Kickstart size:",
         "     Kickstart name: 'kick.A500'^J           Exit key: Del^J''\n     Kickstart size:"},
        {"kickstart names in a table",
         [](SlaveFixture& f) {
             f.version = 16;
             f.kickstart_crc = KICKSTART_CRC_TABLE;
             f.kickstart_table = {{0x1234, "a\nb"}, {0x5678, "c\n"}};
         },
         "     Kickstart name: 'a\nb' 'c\n' \n", "     Kickstart name: 'a^Jb' 'c^J' \n"},
        {"name and copyright",
         [](SlaveFixture& f) {
             f.version = 10;
             f.title_text = "Game\n         Slave name: x";
             f.copyright_text = "1990\n";
         },
         "Game\n         Slave name: x (c) 1990\n\n         Slave name: t.slave\n",
         "Game^J         Slave name: x (c) 1990^J\n         Slave name: t.slave\n"},
        {"version text", [](SlaveFixture& f) { f.tail = std::string("\0$VER: v1\nv2\0", 13); },
         "v1\nv2\n\n         Slave name:", "v1^Jv2\n\n         Slave name:"},
        {"version text inside the info text",
         [](SlaveFixture& f) {
             f.version = 10;
             f.info_text = "Installed\nby us\xFF$VER: game 1.0\xFFQuit: F10";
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
    f.version = 16;
    f.kickstart_crc = 0xFFFF;
    f.info_text = std::string("\xFF\xFF\x00\x04", 4);
    Bytes probe = build_slave(f);
    f.kickstart_name = static_cast<std::uint16_t>(probe.size() - 5);
    const std::string report = report_of(f);
    EXPECT_NE(report.find("      Kickstart crc: $a0a \n"), std::string::npos) << report;
}

// A version-16 slave whose kickstart table of `entries` entries follows the header, and whose
// every text, in the header and in the table, is the one `text_length`-byte text after it.
Bytes one_text_named_everywhere(std::size_t entries, std::size_t text_length) {
    const std::size_t table = HEADER_SPAN;
    const auto text = static_cast<std::uint16_t>(table + 4 * (entries + 1));
    SlaveFixture f;
    f.version = 16;
    f.kickstart_crc = KICKSTART_CRC_TABLE;
    f.kickstart_name = static_cast<std::uint16_t>(table);
    f.subdir = f.no_cache = f.title = f.copyright = f.info = text;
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
    EXPECT_EQ(inspect_buffer(sink, b.data(), size, "t.slave"), INSPECT_REPORTED);
    const int during_report = attempts;
    EXPECT_NE(std::ferror(sink), 0);
    std::fclose(sink);
    EXPECT_GE(during_report, 1) << "the report never reached the failing stream";
    EXPECT_LE(during_report, 2) << "writes went on after the first failure";
}

}  // namespace
