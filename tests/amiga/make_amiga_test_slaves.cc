// make_amiga_test_slaves.cc - writes the files the emulated Amiga's test gives the Amiga program:
// a slave of each header version, texts of control bytes and ISO-8859-1 letters, files that are
// no slave or empty, the smallest file a header fits in and one byte less, kickstart tables that
// run off the file or stand at an odd offset, and slaves of 64 KB and 256 KB.
//
// Usage: make_amiga_test_slaves DIR
#include <string>
#include <vector>

#include "slave/slave_header.h"
#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/hostile_texts.h"
#include "slave_builder/slave_builder.h"

namespace {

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

// The kickstart table moved to an odd offset, where a 68000 faults on a word read: a copy of
// the table at the file's end, the header pointing at it.
Bytes odd_kickstart_table() {
    SlaveFixture f = every_field(17);
    f.header.kickstart_crc = KICKSTART_CRC_TABLE;
    f.kickstart_table = {{0x1111, "kick.A500"}, {0x2222, "kick.A1200"}};
    Bytes bytes = build_slave(f);
    const std::size_t table = (bytes[AT_KICKSTART_NAME] << 8) | bytes[AT_KICKSTART_NAME + 1];
    if (bytes.size() % 2 == 0)
        bytes.push_back(0);
    const std::size_t moved = bytes.size();
    bytes.insert(bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(table),
                 bytes.begin() + static_cast<std::ptrdiff_t>(table + 4 * 3));
    bytes[AT_KICKSTART_NAME] = static_cast<unsigned char>(moved >> 8);
    bytes[AT_KICKSTART_NAME + 1] = static_cast<unsigned char>(moved);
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
    std::vector<NamedFile> files;
    for (std::uint16_t version = 1; version <= NEWEST_VERSION; ++version)
        files.push_back(
            {"version-" + std::to_string(version) + ".slave", build_slave(every_field(version))});
    SlaveFixture unaligned = every_field(19);
    unaligned.prefix = "ab";
    const Bytes header = build_slave(SlaveFixture{});
    const std::vector<NamedFile> others = {
        {"controls.slave", build_slave(hostile_slave(CONTROL_BYTES))},
        {"forged-lines.slave", build_slave(hostile_slave(FORGED_LINES))},
        {"kickstart-table.slave", crafted_kickstart_table()},
        {"kickstart-table-at-odd-offset.slave", odd_kickstart_table()},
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
    return write_files_into_folder("make_amiga_test_slaves", argc, argv, files);
}
