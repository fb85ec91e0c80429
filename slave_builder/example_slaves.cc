// example_slaves.cc - the example slaves bundled in examples/, and the layout of a real slave.
#include "slave_builder/example_slaves.h"

// Puts the loader code, word-aligned, after the texts and points game_loader at it; the tail
// (the version string) follows the code. Then wraps it all in one code hunk.
Bytes as_load_file(SlaveFixture f, const std::string& loader_code) {
    const std::string version_string = f.tail;
    f.tail.clear();
    const std::size_t texts_end = build_slave(f).size();
    const std::string align(texts_end % 2, '\0');
    f.header.game_loader = static_cast<std::uint16_t>(texts_end + align.size());
    f.tail = align + loader_code + version_string;

    f.prefix = load_file_prefix(0);
    std::size_t code = build_slave(f).size() - f.prefix.size();
    while (code % 4 != 0) {
        f.tail.push_back('\0');
        ++code;
    }
    f.prefix = load_file_prefix(code);
    Bytes out = build_slave(f);
    const unsigned char hunk_end[4] = {0x00, 0x00, 0x03, 0xF2};
    out.insert(out.end(), hunk_end, hunk_end + 4);
    return out;
}

namespace {

// A few 68000 instructions standing in for the game loader: lea, moveq, jsr (a0), rts.
const std::string LOADER_CODE("\x41\xFA\x00\x10\x70\x00\x4E\x90\x4E\x75", 10);

SlaveFixture glimmerfrost() {
    SlaveFixture f;
    f.header.version = 17;
    f.header.flags = 0x0006;  // all errors quit, traps like autovectors
    f.header.base_memory = 0x80000;
    f.subdir_text = "data";
    f.header.debug_key = 0x5F;  // Help
    f.header.exit_key = 0x59;   // F10
    f.header.expansion_memory = -0x40000;
    f.title_text = "Glimmerfrost";
    f.copyright_text = "1989 Harrowgate Softworks";
    f.info_text =
        "Installed by the Pellmor authors\xFFVersion 1.2 (20.12.2026)\xFF"
        "Press F10 to quit";
    f.kickstart_name_text = "kick34005.A500";
    f.header.kickstart_size = 0x40000;
    f.header.kickstart_crc = 0xF8E3;
    f.tail = std::string("\0$VER: Glimmerfrost.slave 1.2 (20.12.2026)\0", 44);
    return f;
}

SlaveFixture quillhaven() {
    SlaveFixture f;
    f.header.version = 19;
    f.header.flags = 0x1012;  // all errors quit, needs a 68020, clears memory
    f.header.base_memory = 0x200000;
    f.header.fake_exec = 0x1000;
    f.no_cache_text = "highscores";
    f.header.debug_key = 0x46;  // Del
    f.header.exit_key = 0x5D;   // PrtSc
    f.header.expansion_memory = 0x100000;
    f.title_text = "Quillhaven AGA";
    f.copyright_text = "1994 Ninefold Arts";
    f.info_text = "Installed by the Pellmor authors\xFFVersion 2.0 (20.12.2026)";
    f.header.kickstart_crc = 0xFFFF;
    f.header.kickstart_size = 0x80000;
    f.kickstart_table = {{0x9FF5, "kick40068.A1200"}, {0x75D3, "kick40068.A4000"}};
    f.tail = std::string("\0$VER: Quillhaven.slave 2.0 (20.12.2026)\0", 42);
    return f;
}

}  // namespace

const std::vector<ExampleSlave>& example_slaves() {
    static const std::vector<ExampleSlave> examples = {
        {"Glimmerfrost", as_load_file(glimmerfrost(), LOADER_CODE)},
        {"Quillhaven", as_load_file(quillhaven(), LOADER_CODE)},
    };
    return examples;
}
