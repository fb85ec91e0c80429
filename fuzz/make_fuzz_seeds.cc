// make_fuzz_seeds.cc - writes the seeds for pellmor_fuzz into a folder: the bundled examples
// and a few slaves that between them reach every branch of the report.
//
// Usage: make_fuzz_seeds DIR
#include <string>
#include <vector>

#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"

namespace {

// The fixture's other fields keep their defaults, so each seed below spells out only what it needs
// beyond the version.
SlaveFixture with_version(std::uint16_t version) {
    SlaveFixture f;
    f.header.version = version;
    return f;
}

std::vector<NamedFile> seeds() {
    std::vector<NamedFile> out;
    for (const ExampleSlave& example : example_slaves())
        out.push_back({example.name + ".slave", example.content});

    out.push_back({"version1.slave", build_slave(with_version(1))});

    // Flags 0xFFFF sets all sixteen bits, so every flag text is listed.
    SlaveFixture keys = with_version(7);
    keys.header.flags = 0xFFFF;
    keys.subdir_text = "data";
    keys.no_cache_text = "save";
    keys.header.debug_key = 0x50;
    keys.header.exit_key = 0x66;
    out.push_back({"keys.slave", build_slave(keys)});

    // The negative expansion memory means 65536 bytes, optional. The tail's length is given
    // because its first byte is zero, where a plain C string would end.
    SlaveFixture texts = with_version(10);
    texts.header.expansion_memory = -0x10000;
    texts.title_text = "Name";
    texts.copyright_text = "1990 Maker";
    texts.info_text = "one\xFFtwo\xFF";
    texts.tail = std::string("\0$VER: name 1.0\0", 16);
    out.push_back({"texts.slave", build_slave(texts)});

    SlaveFixture table = with_version(16);
    table.header.kickstart_crc = 0xFFFF;
    table.header.kickstart_size = 0x80000;
    table.kickstart_table = {{0x1111, "kick33180.A500"}, {0x2222, "kick40068.A1200"}};
    out.push_back({"table.slave", build_slave(table)});

    // The tail holds a tag followed by a tab, a tag broken off after $VE, and a second whole tag.
    SlaveFixture at_32 = with_version(17);
    at_32.prefix = load_file_prefix(128);
    at_32.kickstart_name_text = "kick34005.A500";
    at_32.header.kickstart_size = 0x40000;
    at_32.header.kickstart_crc = 0xF8E3;
    at_32.tail = "$VER:\tx $VE $VER: 33180";
    out.push_back({"header_at_32.slave", build_slave(at_32)});

    // These 24 bytes begin with the whole magic word (p, 0xFF, N, u) and end with its first three
    // bytes, so the search meets both a match with little after it and one that the end breaks
    // off.
    out.push_back(
        {"no_header.slave", bytes_of(std::string("p\xFFNu $VER: 1.0 40068 \x70\xFF\x4E", 24))});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    return write_files_into_folder("make_fuzz_seeds", argc, argv, seeds());
}
