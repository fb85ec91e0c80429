// end_to_end_test.cc - the built program on slave files, compared byte for byte with what a
// user must see, exit status included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/run_pellmor.h"

namespace {

const std::string BANNER = "Pellmor v1.31 (03.08.2008) by the Pellmor authors\n\n";

// A version-16 slave behind a load-file header, with every kind of field set.
SlaveFixture full_slave() {
    SlaveFixture f;
    f.prefix = load_file_prefix(256);
    f.version = 16;
    f.flags = 0x0003;
    f.base_memory = 0x80000;
    f.game_loader = 0x100;
    f.subdir_text = "data";
    f.debug_key = 0x5F;
    f.exit_key = 0x45;
    f.expansion_memory = -0x10000;
    f.title_text = "Quillhaven";
    f.copyright_text = "1990 Nobody";
    f.info_text = "line one\xFFline two";
    f.kickstart_name_text = "kick33180.A500";
    f.kickstart_size = 0x40000;
    f.kickstart_crc = 0xF8E3;
    f.tail = std::string("\0$VER: Quillhaven.slave 1.0 (20.12.2026)\0", 42);
    return f;
}

const char* const FULL_REPORT =
    "Quillhaven (c) 1990 Nobody\n"
    "line one\n"
    "line two\n"
    "\n"
    "Quillhaven.slave 1.0 (20.12.2026)\n"
    "\n"
    "         Slave name: %PATH%\n"
    "         Slave size: 187 bytes\n"
    "    Quandel Version: 16\n"
    "              Flags: $3 (3)\n"
    "                     Diskimages used by slave (obsolete)\n"
    "                     All errors quit Quandel\n"
    "        Base memory: $80000 (512 KB)\n"
    "Fake Exec installed: None\n"
    "        Game Loader: $100 ($120 bytes from start of file)\n"
    "   Subdir for files: 'data'\n"
    "            Caching: All files\n"
    "          Debug key: Help\n"
    "           Exit key: Escape\n"
    "   Expansion memory: $10000 (64 KB) optional\n"
    "     Kickstart name: 'kick33180.A500'\n"
    "     Kickstart size: $40000 (256 KB)\n"
    "      Kickstart crc: $f8e3\n"
    "        Information: Slave requires kickstart 1.2 image!\n"
    "\n";

std::string with_path(std::string text, const std::string& path) {
    const std::string key = "%PATH%";
    const std::size_t at = text.find(key);
    if (at != std::string::npos)
        text.replace(at, key.size(), path);
    return text;
}

struct FileCase {
    const char* name;
    Bytes content;
    int status;
    std::string after_banner;  // %PATH% stands for the file's path
};

Bytes magic_file(std::size_t size) {
    Bytes b(size, 0);
    b[0] = 0x70, b[1] = 0xFF, b[2] = 0x4E, b[3] = 0x75;
    return b;
}

TEST(EndToEnd, FilesGiveTheirReportOrMessageAndStatus) {
    const FileCase cases[] = {
        {"full_report.slave", build_slave(full_slave()), 0, FULL_REPORT},
        {"empty.slave", {}, 2, "Couldn't read file %PATH%\n\n"},
        {"three_bytes.slave", bytes_of("abc"), 1, "File is NOT a Quandel Slave!\n\n"},
        {"magic_52.slave", magic_file(52), 1, ""},
        {"magic_53.slave", magic_file(53), 0,
         "         Slave name: %PATH%\n"
         "         Slave size: 53 bytes\n"
         "    Quandel Version: 0\n"
         "              Flags: $0 (0)\n"
         "        Base memory: $0 (0 KB)\n"
         "Fake Exec installed: None\n"
         "        Game Loader: $0 ($0 bytes from start of file)\n"
         "   Subdir for files: None\n"
         "            Caching: All files\n"
         "\n"},
        // Read in text mode, the line ends would move the header off its word boundary and
        // the end-of-file character would cut the file short.
        {"text_mode_bytes.slave",
         [] {
             SlaveFixture f;
             f.prefix = "\r\n\x1A\n";
             f.tail = "\r\n\x1A\r\n";
             return build_slave(f);
         }(),
         0,
         "         Slave name: %PATH%\n"
         "         Slave size: 61 bytes\n"
         "    Quandel Version: 1\n"
         "              Flags: $0 (0)\n"
         "        Base memory: $0 (0 KB)\n"
         "Fake Exec installed: None\n"
         "        Game Loader: $0 ($4 bytes from start of file)\n"
         "   Subdir for files: None\n"
         "            Caching: All files\n"
         "\n"},
        {"misaligned.slave",
         [] {
             Bytes b(100, 0);
             b[2] = 0x70, b[3] = 0xFF, b[4] = 0x4E, b[5] = 0x75;
             return b;
         }(),
         1, "File is NOT a Quandel Slave!\n\n"},
    };
    for (const FileCase& c : cases) {
        const std::string path = scratch_path(c.name);
        ASSERT_TRUE(write_file(path, c.content)) << c.name;
        const ProgramRun run = run_pellmor_process({path, "ignored-second-argument"});
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.out, BANNER + with_path(c.after_banner, path)) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

TEST(EndToEnd, UsageWhenNoFileIsNamed) {
    const ProgramRun run = run_pellmor_process({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind(BANNER + "This program is used to display", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Usage: "), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST(EndToEnd, NoArgumentVectorFallsBackToTheProgramsName) {
    if (runs_under_emulator())
        GTEST_SKIP() << "the emulator needs an argument vector";
#if defined(_WIN32)
    GTEST_SKIP() << "on Windows the C runtime names the program by its path when started with "
                    "an empty command line";
#endif
    RunOptions options;
    options.no_arguments = true;
    const ProgramRun run = run_pellmor_process({}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: pellmor <slave>\n"), std::string::npos) << run.out;
}

TEST(EndToEnd, LoadingFailuresSayWhatFailed) {
    const ProgramRun missing = run_pellmor_process({"no/such/file.slave"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, BANNER + "Couldn't open file no/such/file.slave\n\n");
}

TEST(EndToEnd, APipeCannotBeMeasured) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no file name for standard input";
#endif
    RunOptions options;
    options.stdin_from_pipe = true;
    const ProgramRun pipe = run_pellmor_process({"/dev/stdin"}, options);
    EXPECT_EQ(pipe.status, 2);
    EXPECT_EQ(pipe.out, BANNER + "Couldn't determine filesize!\n\n");
    EXPECT_EQ(pipe.err, "");
}

TEST(EndToEnd, AFailedWriteIsReportedOnStandardError) {
    if (!stdout_can_refuse_writes())
        GTEST_SKIP() << "no /dev/full here";
    const std::string path = scratch_path("full_device.slave");
    ASSERT_TRUE(write_file(path, build_slave(full_slave())));
    RunOptions options;
    options.stdout_refuses_writes = true;
    const ProgramRun run = run_pellmor_process({path}, options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind(std::string(PELLMOR_BINARY) + ": cannot write to standard output: ", 0),
              0u)
        << run.err;
    EXPECT_EQ(run.err.find_first_of("\r\n"), run.err.size() - 1) << "one line: " << run.err;
}

// Names a user may give their slaves. The last one holds a letter beyond 16 bits, which UTF-16
// writes as a surrogate pair.
const char8_t* const NAMES_BEYOND_ASCII[] = {
    u8"Spiel_Über.slave",
    u8"ゲーム.slave",
    u8"𠮷野.slave",
};

TEST(EndToEnd, NamesBeyondAsciiAreOpenedAndShownAsTyped) {
    for (const char8_t* typed : NAMES_BEYOND_ASCII) {
        const std::string name = reinterpret_cast<const char*>(typed);
        // Written under a plain name first, since the fixture builder's narrow fopen may not
        // take the name itself.
        const std::string plain = scratch_path("plain.slave");
        const std::string path = scratch_path(name);
        ASSERT_TRUE(write_file(plain, build_slave(full_slave()))) << name;
        std::error_code error;
        std::filesystem::rename(
            plain, std::filesystem::path(std::u8string(path.begin(), path.end())), error);
        ASSERT_FALSE(error) << name << ": " << error.message();

        const ProgramRun run = run_pellmor_process({path});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.out, BANNER + with_path(FULL_REPORT, path)) << name;
        EXPECT_EQ(run.err, "") << name;
    }
}

}  // namespace

namespace {

// The bundled examples are what the builder makes, and their reports are what pellmor prints.
TEST(Examples, AreCurrentAndReportAsShown) {
    for (const ExampleSlave& example : example_slaves()) {
        const std::string& name = example.name;
        const std::string slave = std::string(PELLMOR_EXAMPLES_DIR) + "/" + name + ".slave";
        std::string expected =
            read_file(std::string(PELLMOR_EXAMPLES_DIR) + "/" + name + ".report");
        EXPECT_EQ(read_file(slave), std::string(example.content.begin(), example.content.end()))
            << name << ": run make_example_slaves again";
        const std::string shown_path = "examples/" + name + ".slave";
        const std::size_t at = expected.find(shown_path);
        ASSERT_NE(at, std::string::npos) << name;
        expected.replace(at, shown_path.size(), slave);
        const ProgramRun run = run_pellmor_process({slave});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.out, expected) << name;
    }
}

}  // namespace
