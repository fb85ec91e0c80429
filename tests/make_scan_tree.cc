// make_scan_tree.cc - writes the collection that scan_formats_test.py walks: the examples,
// slaves of every header version with Latin-1 letters and control bytes in their texts, a crafted
// kickstart table past the record's bounds, files that are no slave with and without ".slave"
// names, a slave under another name, icons beside them, and hostile file names.
//
// Usage: make_scan_tree DIR
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/hostile_texts.h"
#include "slave_builder/slave_builder.h"

namespace {

// A header of `version` with every field set, and texts that hold what a terminal or a format
// must not take as its own: controls, a C1 byte, Latin-1 letters, a quote, a comma, a backslash.
SlaveFixture version(std::uint16_t v) {
    SlaveFixture f;
    f.prefix = load_file_prefix(2000);
    f.header.version = v;
    f.header.flags = static_cast<std::uint16_t>(0x1001 * v);
    f.header.base_memory = 0x80000;
    f.header.fake_exec = v % 2 == 0 ? 0 : 0x400;
    f.header.game_loader = 0x200;
    f.header.debug_key = 0x5F;
    f.header.exit_key = v == 8 ? 0x33 : 0x59;
    f.header.expansion_memory = v == 10 ? 0x100000 : -0x40000;
    f.header.kickstart_size = 0x80000;
    f.header.kickstart_crc = 0x75D3;
    f.subdir_text = "data\\sub";
    if (v % 4 == 0)
        f.no_cache_text = "high,scores";
    f.title_text = "Caf\xE9 \"Ti\ttle\" \x1B[31mred\x85";
    f.copyright_text = "1990 O'Brien, Ltd";
    if (v >= 16)
        f.info_text = "Installed\xFFPress F10\xFF\xFFto quit\r";
    f.kickstart_name_text = "kick40068.A1200";
    f.tail = std::string("\0$VER: v", 8) + std::to_string(v) + ".slave 1.0 (01.02.1993)" +
             (v >= 10 ? " 34005" : "") + std::string(64, '\0');
    return f;
}

bool write(const std::filesystem::path& path, const Bytes& content) {
    std::filesystem::create_directories(path.parent_path());
    if (write_file(path.string(), content))
        return true;
    std::fprintf(stderr, "make_scan_tree: cannot write %s\n", path.string().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_scan_tree DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path top = argv[1];
    bool ok = true;
    for (const ExampleSlave& example : example_slaves()) {
        ok &= write(top / "Games" / example.name / (example.name + ".slave"), example.content);
        ok &= write(top / "Games" / example.name / (example.name + ".info"), bytes_of("icon"));
    }
    for (const std::uint16_t v : {1, 4, 8, 10, 16}) {
        ok &=
            write(top / "Versions" / ("v" + std::to_string(v) + ".slave"), build_slave(version(v)));
    }
    // A Kickstart image with no name, which the report gives as None.
    SlaveFixture unnamed = version(16);
    unnamed.kickstart_name_text.reset();
    unnamed.header.kickstart_name = 0;
    ok &= write(top / "Versions" / "unnamed_kickstart.slave", build_slave(unnamed));
    SlaveFixture table = version(19);
    table.header.kickstart_crc = 0xFFFF;
    table.kickstart_table = {{0x9FF5, "kick40068.A1200"}, {0x75D3, "kick40068.A4000"}};
    ok &= write(top / "Versions" / "TABLE.SLAVE", build_slave(table));

    // Past every bound: a name longer than a text may be, a table longer than a record holds.
    SlaveFixture crafted = version(16);
    crafted.prefix.clear();
    crafted.title_text = std::string(5000, 'T');
    crafted.info_text.reset();
    crafted.header.kickstart_crc = 0xFFFF;
    for (unsigned i = 0; i < 100; ++i)
        crafted.kickstart_table.push_back(
            {static_cast<std::uint16_t>(i + 1), std::string(500, static_cast<char>('a' + i % 26))});
    ok &= write(top / "Crafted" / "table.slave", build_slave(crafted));

    ok &= write(top / "NotSlaves" / "random.slave", bytes_of("no header in here at all"));
    ok &= write(top / "NotSlaves" / "empty.slave", {});
    Bytes near_end = build_slave(version(1));
    near_end.resize(52);
    ok &= write(top / "NotSlaves" / "near_end.slave", near_end);
    ok &= write(top / "NotSlaves" / "readme.txt", bytes_of("not a slave, not named as one"));
    ok &= write(top / "Other" / "Game.bin", build_slave(version(10)));

    const char* const hostile[] = {
        "tab\there.slave",   "line\nfeed.slave",    "quote\"d.slave",
        "back\\slash.slave", "bytes\xFF\xFE.slave", "esc\x1B[31m.slave",
        "comma,name.slave",  "cr\r.slave",          "Spiel \xC3\x9C\x62\x65r.slave",
    };
    for (const char* name : hostile) {
#if defined(_WIN32)
        // Windows takes no control byte, quote or backslash in a name, and its names are UTF-16.
        if (std::strpbrk(name, "\t\n\r\x1B\"\\\xFF") != nullptr)
            continue;
#endif
        ok &= write(top / "Hostile" / name, build_slave(version(10)));
    }
    ok &= write(top / "Hostile" / "Texts" / "control_bytes.slave",
                build_slave(hostile_slave(CONTROL_BYTES)));
    ok &= write(top / "Hostile" / "Texts" / "forged_lines.slave",
                build_slave(hostile_slave(FORGED_LINES)));
    return ok ? 0 : 1;
}
