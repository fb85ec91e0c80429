// make_browser_test_slaves.cc - writes the slaves the browser test gives the page: texts of
// control bytes, Latin-1 letters and markup, names the same, files that are no slave or empty,
// the smallest file a header fits in and one byte less, and kickstart tables whose reports
// outgrow what the page shows.
//
// Usage: make_browser_test_slaves DIR
#include <cstdio>
#include <string>
#include <vector>

#include "slave/slave_header.h"
#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"

namespace {

struct TestSlave {
    std::string name;
    Bytes content;
};

// Every text holds each kind of byte a terminal would obey, and letters beyond ASCII.
SlaveFixture controls_slave() {
    SlaveFixture f;
    f.header.version = 17;
    f.header.exit_key = 0x45;
    f.header.debug_key = 0x5F;
    f.subdir_text = "d\xE4ta\x1B[1A\t\x01";
    f.no_cache_text = "\x1B]52;c;aGk=\x07 \xA0\xFF";
    f.title_text = "Evil\x1B]0;title\x07G\xE4me\nline";
    f.copyright_text = "\xA9 1990 J\xFCrgen \x7F\x9B";
    f.info_text = "Quit: F10\rQuit: Del\xFF\x1B[2J\x1B[6n\ttab \xDF";
    f.kickstart_name_text = "kick\x1B[21t.A500 \x85\xC6";
    f.tail = std::string(
        "\0$VER: Evil.slave 1.0 \x9B"
        "2J\x7F \xE9t\xE9\0",
        32);
    return f;
}

// Markup in every text, which the page must show as characters and never run; a version
// before the keys shows a report with no Exit key line.
SlaveFixture markup_slave(std::uint16_t version) {
    SlaveFixture f;
    f.header.version = version;
    f.header.exit_key = 0x59;
    f.title_text = "<img src=x onerror=alert(1)>";
    f.copyright_text = "javascript:alert(2)";
    f.info_text = "</pre><script>alert(3)</script>\xFF<b>bold</b>";
    f.subdir_text = "<!-- x --><style>*{display:none}</style>";
    f.no_cache_text = "&amp; &lt;";
    f.kickstart_name_text = "\"><svg onload=alert(4)>";
    return f;
}

// A table of `entries` kickstart images that all name one text of `length` letters, which
// stands last in the file: the report grows to entries times length, hundreds of MiB from a
// file of 60 KB.
Bytes outgrowing_slave(std::size_t entries, std::size_t length, const std::string& title) {
    SlaveFixture f;
    f.header.version = 17;
    f.header.exit_key = 0x59;
    f.title_text = title;
    f.header.kickstart_crc = KICKSTART_CRC_TABLE;
    f.kickstart_table.assign(entries, {0x1234, ""});
    f.tail = std::string(length, '\xE9') + '\0';
    Bytes bytes = build_slave(f);
    const std::size_t text = bytes.size() - f.tail.size();
    const std::size_t table = text - entries - 4 * (entries + 1);
    for (std::size_t i = 0; i < entries; ++i) {
        bytes[table + 4 * i + 2] = static_cast<unsigned char>(text >> 8);
        bytes[table + 4 * i + 3] = static_cast<unsigned char>(text);
    }
    return bytes;
}

Bytes with_size(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_browser_test_slaves DIR\n", stderr);
        return 2;
    }
    const Bytes example = example_slaves().front().content;
    const Bytes header = build_slave(SlaveFixture{});
    const std::vector<TestSlave> slaves = {
        {"controls.slave", build_slave(controls_slave())},
        {"markup.slave", build_slave(markup_slave(17))},
        {"<img src=x onerror=alert(5)>.slave", example},
        {"javascript:alert(6).slave", example},
        {"Spiel_\xC3\x9C"
         "ber \xE2\x80\xAE\xC2\x9B.slave",
         example},
        {"line\nfeed.slave", example},
        {"tab\there.slave", example},
        {"not-a-slave.bin", bytes_of("This is a text file, and no slave at all.\n")},
        {"empty.slave", {}},
        {"<img src=x onerror=alert(7)>.empty", {}},
        {"markup-without-keys.slave", build_slave(markup_slave(3))},
        {"header-in-53-bytes.slave", with_size(header, HEADER_SPAN + 1)},
        {"header-in-52-bytes.slave", with_size(header, HEADER_SPAN)},
        {"outgrowing-1.slave", outgrowing_slave(6000, 30000, "Outgrowing")},
        {"outgrowing-2.slave", outgrowing_slave(6000, 30000, "Outgrowing!")},
    };
    for (const TestSlave& slave : slaves) {
        const std::string path = std::string(argv[1]) + "/" + slave.name;
        if (!write_file(path, slave.content)) {
            std::fprintf(stderr, "make_browser_test_slaves: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
