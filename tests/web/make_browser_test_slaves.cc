// make_browser_test_slaves.cc - writes the slaves the browser test gives the page: the hostile
// texts, markup in texts and names, files that are no slave or empty, the smallest file a
// header fits in and one byte less, kickstart tables whose reports outgrow what the page
// shows, and a version string so long that the report is cut before its Exit key line.
//
// Usage: make_browser_test_slaves DIR
#include <string>
#include <vector>

#include "slave/slave_header.h"
#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/hostile_texts.h"
#include "slave_builder/slave_builder.h"

namespace {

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
Bytes outgrowing_slave(std::size_t entries, std::size_t length, const std::string& title,
                       char letter = '\xE9') {
    SlaveFixture f;
    f.header.version = 17;
    f.header.exit_key = 0x59;
    f.title_text = title;
    f.header.kickstart_crc = KICKSTART_CRC_TABLE;
    f.kickstart_table.assign(entries, {0x1234, ""});
    f.tail = std::string(length, letter) + '\0';
    Bytes bytes = build_slave(f);
    const std::size_t text = bytes.size() - f.tail.size();
    const std::size_t table = text - entries - 4 * (entries + 1);
    for (std::size_t i = 0; i < entries; ++i) {
        bytes[table + 4 * i + 2] = static_cast<unsigned char>(text >> 8);
        bytes[table + 4 * i + 3] = static_cast<unsigned char>(text);
    }
    return bytes;
}

// An info text that holds a line like the report's Exit key line, and a version string of more
// than the page shows, which the report prints before its labelled lines: the page's report is
// cut before the program's own Exit key line.
Bytes forged_exit_key_slave() {
    SlaveFixture f;
    f.header.version = 17;
    f.header.exit_key = 0x59;
    f.info_text = "Quit with F10\xFF           Exit key: Del\xFFGood luck";
    f.tail = std::string("\0$VER: ", 7) + std::string(1200000, 'v') + '\0';
    return build_slave(f);
}

Bytes with_size(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const Bytes example = example_slaves().front().content;
    const Bytes header = build_slave(SlaveFixture{});
    const std::vector<NamedFile> slaves = {
        {"controls.slave", build_slave(hostile_slave(CONTROL_BYTES))},
        {"forged-lines.slave", build_slave(hostile_slave(FORGED_LINES))},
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
        // A report of 10 MB from a file of 51 KB, whose record holds a fifth of what the page
        // shows of that report: a folder of copies shows what the page keeps of each file.
        {"crafted-report.slave", outgrowing_slave(10000, 1000, "Crafted report", 'A')},
        {"forged-exit-key.slave", forged_exit_key_slave()},
    };
    return write_files_into_folder("make_browser_test_slaves", argc, argv, slaves);
}
