// expected_texts.cc - the program's texts that tests of other things expect.
#include "tests/expected_texts.h"

#include "cli/cli.h"
#include "tests/capture.h"

// Builds the texts and the smallest slave image that tests compare against. The usage text is
// captured from show_usage itself while the global program_name points at the caller's string; the
// old pointer is put back before returning, since that string may not outlive the call. The
// report's lines are assembled here, minimal_report adding its closing lines to those of
// zero_header_lines.
std::string usage_text(const std::string& name) {
    const char* const before = program_name;
    program_name = name.c_str();
    const std::string usage = capture_output([](std::FILE* out) { show_usage(out); });
    program_name = before;
    return usage;
}

Bytes minimal_slave() {
    SlaveFixture f;
    f.tail = std::string(1, '\0');
    return build_slave(f);
}

std::string zero_header_lines(const std::string& path, std::size_t size, unsigned version,
                              std::size_t header_offset) {
    std::string loader;  // the header's offset, in the report's hexadecimal
    // Digits come lowest first, so each goes in front: 2000 gives 0, d, 7 and so "7d0". Testing
    // after the body makes 0 print as "0".
    do {
        loader.insert(loader.begin(), "0123456789abcdef"[header_offset % 16]);
        header_offset /= 16;
    } while (header_offset != 0);
    return "         Slave name: " + path +
           "\n"
           "         Slave size: " +
           std::to_string(size) +
           " bytes\n"
           "    Quandel Version: " +
           std::to_string(version) +
           "\n"
           "              Flags: $0 (0)\n"
           "        Base memory: $0 (0 KB)\n"
           "Fake Exec installed: None\n"
           "        Game Loader: $0 ($" +
           loader + " bytes from start of file)\n";
}

std::string minimal_report(const std::string& path, std::size_t size, std::size_t header_offset) {
    return zero_header_lines(path, size, 1, header_offset) +
           "   Subdir for files: None\n"
           "            Caching: All files\n"
           "\n";
}
