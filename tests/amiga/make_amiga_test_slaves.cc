// make_amiga_test_slaves.cc - writes the files the emulated Amiga's test gives the Amiga program:
// a slave of each header version, texts of control bytes and ISO-8859-1 letters, files that are
// no slave or empty, the smallest file a header fits in and one byte less, kickstart tables that
// run off the file, and slaves of 64 KB and 256 KB.
//
// Usage: make_amiga_test_slaves DIR
#include <cstdio>
#include <string>
#include <vector>

#include "slave/slave_header.h"
#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"

namespace {

struct TestFile {
    std::string name;
    Bytes content;
};

// The newest header version the report knows, and one past it.
constexpr std::uint16_t NEWEST_VERSION = 20;

// Every field set, so that each version's report shows which of them it reads.
SlaveFixture every_field(std::uint16_t version) {
    SlaveFixture f;
    f.header.version = version;
    f.header.flags = 0x8421;
    f.header.base_memory = 0x80000;
    f.header.fake_exec = 0x400;
    f.header.debug_key = 0x5F;
    f.header.exit_key = 0x59;
    f.header.expansion_memory = 0x40000;
    f.header.kickstart_size = 0x40000;
    f.header.kickstart_crc = 0x1234;
    f.subdir_text = "data";
    f.no_cache_text = "save";
    f.title_text = "Version " + std::to_string(version);
    f.copyright_text = "(c) 1991";
    f.info_text = "Press Help";
    f.kickstart_name_text = "kick34005.A500";
    f.tail = std::string("\0$VER: v.slave 1.0 (01.02.1991)\0", 32);
    return f;
}

// Each kind of byte a console would obey, in every text, beside ISO-8859-1 letters.
SlaveFixture controls_slave() {
    SlaveFixture f = every_field(19);
    f.subdir_text = "d\xE4ta\x1B[1A\t\x01";
    f.no_cache_text = "\x9B"
                      "0 p \xA0\xFF";
    f.title_text = "Sp\xE9l\x1B"
                   "c\x0C\nline";
    f.copyright_text = "\xA9 1990 J\xFCrgen \x7F\x9B";
    f.info_text = "Quit: F10\rQuit: Del\xFF\x9B"
                  "2J\x1B[6n\ttab \xDF";
    f.kickstart_name_text = "kick\x1B[21t.A500 \x85\xC6";
    f.tail = std::string(
        "\0$VER: Evil.slave 1.0 \x9B"
        "2J\x7F \xE9t\xE9\0",
        32);
    return f;
}

// A kickstart table whose entries name texts past the file's end and at the header itself, and
// whose last entry runs off the file.
Bytes crafted_kickstart_table() {
    SlaveFixture f = every_field(17);
    f.header.kickstart_crc = KICKSTART_CRC_TABLE;
    f.kickstart_table = {{0x1111, "kick.A500"}, {0x2222, "kick.A600"}, {0x3333, "kick.A1200"}};
    Bytes bytes = build_slave(f);
    // The table's first entry stands where the header's kickstart_name points.
    const std::size_t table = (bytes[AT_KICKSTART_NAME] << 8) | bytes[AT_KICKSTART_NAME + 1];
    bytes[table + 2] = 0xFF;  // past the end of the file
    bytes[table + 3] = 0xF0;
    bytes[table + 6] = 0;  // the header's first byte
    bytes[table + 7] = 0;
    // The zero entry that ends the table, and everything after it, cut off mid-entry.
    bytes.resize(table + 4 * 3 + 2);
    return bytes;
}

// A slave of `size` bytes: the typical layout, then filler that is no marker of any kind.
Bytes sized_slave(std::size_t size) {
    Bytes bytes = example_slaves().front().content;
    bytes.resize(size, 0x4E);
    return bytes;
}

Bytes with_size(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_amiga_test_slaves DIR\n", stderr);
        return 2;
    }
    std::vector<TestFile> files;
    for (std::uint16_t version = 1; version <= NEWEST_VERSION; ++version)
        files.push_back({"version-" + std::to_string(version) + ".slave",
                         build_slave(every_field(version))});
    SlaveFixture unaligned = every_field(19);
    unaligned.prefix = "ab";
    const Bytes header = build_slave(SlaveFixture{});
    const std::vector<TestFile> others = {
        {"controls.slave", build_slave(controls_slave())},
        {"kickstart-table.slave", crafted_kickstart_table()},
        {"unaligned-header.slave", build_slave(unaligned)},
        {"not-a-slave.txt", bytes_of("This is a text file, and no slave at all.\n")},
        {"empty.slave", {}},
        {"header-in-53-bytes.slave", with_size(header, HEADER_SPAN + 1)},
        {"header-in-52-bytes.slave", with_size(header, HEADER_SPAN)},
        {"two words.slave", example_slaves().back().content},
        {"64k.slave", sized_slave(64 << 10)},
        {"256k.slave", sized_slave(256 << 10)},
    };
    files.insert(files.end(), others.begin(), others.end());
    for (const TestFile& file : files) {
        const std::string path = std::string(argv[1]) + "/" + file.name;
        if (!write_file(path, file.content)) {
            std::fprintf(stderr, "make_amiga_test_slaves: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
