// hostile_inputs_test.cc - the built program on the files and calls that a damaged download, a
// careless script or a malicious archive can hand it. Each ends with its exact output and exit
// status, and a load that fails never passes for a report.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/capture.h"
#include "tests/run_pellmor.h"

namespace {

const std::string BANNER = "Pellmor v1.31 (03.08.2008) by the Pellmor authors\n\n";

// A version-1 header with every field 0 at offset 0, and the one byte more that a header needs.
Bytes minimal_slave() {
    SlaveFixture f;
    f.tail = std::string(1, '\0');
    return build_slave(f);
}

const std::string MINIMAL_REPORT =
    "         Slave name: %ARG%\n"
    "         Slave size: 53 bytes\n"
    "    Quandel Version: 1\n"
    "              Flags: $0 (0)\n"
    "        Base memory: $0 (0 KB)\n"
    "Fake Exec installed: None\n"
    "        Game Loader: $0 ($0 bytes from start of file)\n"
    "   Subdir for files: None\n"
    "            Caching: All files\n"
    "\n";

// The lines of a version-16 header at offset 0 whose numbers are all 0, from the debug key to the
// kickstart name's label.
const std::string V16_KEYS_TO_KICKSTART =
    "          Debug key: None\n"
    "           Exit key: None\n"
    "   Expansion memory: None\n"
    "     Kickstart name: ";

std::string plain_lines(std::size_t size, unsigned version) {
    return "         Slave name: %ARG%\n"
           "         Slave size: " +
           std::to_string(size) +
           " bytes\n"
           "    Quandel Version: " +
           std::to_string(version) +
           "\n"
           "              Flags: $0 (0)\n"
           "        Base memory: $0 (0 KB)\n"
           "Fake Exec installed: None\n"
           "        Game Loader: $0 ($0 bytes from start of file)\n";
}

// Every text field of a version-16 header points 0xFFFF bytes past the header, far beyond the end
// of the 53-byte file; the kickstart image is named directly.
Bytes texts_past_the_end() {
    SlaveFixture f;
    f.version = 16;
    f.subdir = f.no_cache = f.title = f.copyright = f.info = f.kickstart_name = 0xFFFF;
    f.kickstart_crc = 0x1234;
    f.tail = std::string(1, '\0');
    return build_slave(f);
}

// Two names, then a kickstart table at header offset 0x40 with two entries and no zero entry:
// the file ends `cut` bytes into a third one.
Bytes unterminated_table(const std::string& cut) {
    SlaveFixture f;
    f.version = 16;
    f.kickstart_crc = 0xFFFF;
    f.kickstart_name = 0x40;
    f.tail = std::string("a.rom\0b.rom\0\x11\x11\x00\x34\x22\x22\x00\x3A", 20) + cut;
    return build_slave(f);
}

// A version-10 header whose info text is the last four bytes of the file: A, 0xFF, B, 0xFF, with
// no zero byte after them.
Bytes info_at_the_very_end() {
    SlaveFixture f;
    f.version = 10;
    f.info = 52;
    f.tail =
        "A\xFF"
        "B\xFF";
    return build_slave(f);
}

// The magic word, then 49 bytes of 0xFF: header version 0xFFFF, every field at its largest.
Bytes all_ones_header() {
    Bytes b(53, 0xFF);
    b[0] = 0x70, b[1] = 0xFF, b[2] = 0x4E, b[3] = 0x75;
    return b;
}

const std::string ALL_ONES_REPORT =
    " (c) \n"
    "\n"
    "\n"
    "         Slave name: %ARG%\n"
    "         Slave size: 53 bytes\n"
    "    Quandel Version: 65535\n"
    "              Flags: $ffff (65535)\n"
    "                     Diskimages used by slave (obsolete)\n"
    "                     All errors quit Quandel\n"
    "                     Traps are emulated like autovectors\n"
    "                     Ignore division by zero exceptions\n"
    "                     Abort if MC68020+ is unavailable\n"
    "                     Abort if AGA chipset is unavailable\n"
    "                     Don't get the keycode in conjunction with Skellbarn\n"
    "                     Forward \"line-a\" exceptions to handler\n"
    "                     Forward \"trapv\" exceptions to handler\n"
    "                     Forward \"chk, chk2\" exceptions to handler\n"
    "                     Forward \"privilege violation\" exceptions to handler\n"
    "                     Forward \"line-f\" exceptions to handler\n"
    "                     Clear base and expansion memory with 0\n"
    "                     Uses vormant_Examine/ExNext\n"
    "                     Forward \"division by zero\" exceptions to handler\n"
    "                     Forward \"illegal instruction\" exceptions to handler\n"
    "        Base memory: $ffffffff (4194303 KB)\n"
    "Fake Exec installed: $ffffffff\n"
    "        Game Loader: $ffff ($ffff bytes from start of file)\n"
    "   Subdir for files: ''\n"
    "   Files not cached: ''\n"
    "          Debug key: Unknown key! ($ff)\n"
    "           Exit key: Unknown key! ($ff)\n"
    "   Expansion memory: $1 (0 KB) optional\n"
    "     Kickstart name: \n"
    "     Kickstart size: $ffffffff (4194303 KB)\n"
    "      Kickstart crc: \n"
    "\n";

// How one case starts the program: the arguments after its name and the options, or why the case
// cannot be made on this host.
struct Prepared {
    std::vector<std::string> args;
    RunOptions options;
    std::string working_dir;
    std::string skip;  ///< why the case is skipped; empty when it runs
};

Prepared run_with(std::vector<std::string> args) {
    Prepared p;
    p.args = std::move(args);
    return p;
}

Prepared skipped(std::string reason) {
    Prepared p;
    p.skip = std::move(reason);
    return p;
}

struct HostileCase {
    const char* name;
    std::function<Prepared()> prepare;
    int status;
    // All of standard output and of standard error. %ARG% stands for the first argument,
    // %PROGRAM% for the program's path and %USAGE% for the usage text under its default name.
    std::string out;
    std::string err;
};

Prepared file_with(const std::string& name, const Bytes& content) {
    const std::string path = scratch_path(name);
    if (!write_file(path, content))
        return skipped("cannot write " + path);
    return run_with({path});
}

// Makes the file `size` bytes long, leaving a hole where it grows.
void resize_sparse(const std::string& path, std::uintmax_t size, std::error_code& failed) {
#if defined(_WIN32)
    // The C runtime's resize stops at 2 GiB here. The file is marked sparse first, so that an
    // NTFS disk does not set aside the room either.
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failed.assign(static_cast<int>(GetLastError()), std::system_category());
        return;
    }
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
        failed.assign(static_cast<int>(GetLastError()), std::system_category());
    CloseHandle(file);
#else
    std::filesystem::resize_file(path, size, failed);
#endif
}

// A slave header followed by a hole, up to `size` bytes: a file that takes no room on disk.
Prepared sparse_slave(const std::string& name, std::uintmax_t size) {
    Prepared p = file_with(name, minimal_slave());
    std::error_code failed;
    if (p.skip.empty())
        resize_sparse(p.args[0], size, failed);
    if (failed)
        p.skip = "no sparse file of " + std::to_string(size) + " bytes here: " + failed.message();
    return p;
}

// A folder of its own, to run the program in, for the paths that must be relative.
std::string working_folder() {
    const std::string dir = scratch_path("cwd");
    std::filesystem::create_directories(dir);
    return dir;
}

const HostileCase CASES[] = {
    {"MissingFile", [] { return run_with({scratch_path("absent.slave")}); }, 2,
     BANNER + "Couldn't open file %ARG%\n\n", ""},
    {"PathStartingWithAHyphenIsAFile",
     [] {
         const std::string dir = working_folder();
         if (!write_file(dir + "/-v.slave", minimal_slave()))
             return skipped("cannot write -v.slave");
         Prepared p = run_with({"-v.slave"});
         p.working_dir = dir;
         return p;
     },
     0, BANNER + MINIMAL_REPORT, ""},
    {"LoneHyphenIsNoStandardInput",
     [] {
         Prepared p = run_with({"-"});
         p.working_dir = working_folder();
         return p;
     },
     2, BANNER + "Couldn't open file -\n\n", ""},
    {"Directory",
     [] {
         const std::string dir = scratch_path("a_folder.slave");
         std::filesystem::create_directories(dir);
         return run_with({dir});
     },
     2, BANNER + "Couldn't open file %ARG%\n\n", ""},
    {"DevNull",
     [] {
#if defined(_WIN32)
         return run_with({"NUL"});  // the null device, under the name Windows gives it
#else
         if (!std::filesystem::exists("/dev/null"))
             return skipped("no /dev/null here");
         return run_with({"/dev/null"});
#endif
     },
     2, BANNER + "Couldn't read file %ARG%\n\n", ""},
    {"EmptyFile", [] { return file_with("empty.slave", {}); }, 2,
     BANNER + "Couldn't read file %ARG%\n\n", ""},
    {"PrintfConversionsInThePath", [] { return file_with("%s%n%x%%.slave", minimal_slave()); }, 0,
     BANNER + MINIMAL_REPORT, ""},
    {"PrintfConversionsInAMissingPath", [] { return run_with({scratch_path("%s%n%p-absent")}); }, 2,
     BANNER + "Couldn't open file %ARG%\n\n", ""},
    {"SparseFileOfOneTebibyte",
     [] { return sparse_slave("sparse_1t.slave", std::uintmax_t{1} << 40); }, 2,
     BANNER + "Couldn't allocate enough memory!\n\n", ""},
    {"SparseFileOfFourGibibytes",
     [] { return sparse_slave("sparse_4g.slave", std::uintmax_t{1} << 32); }, 2,
     BANNER + "Couldn't allocate enough memory!\n\n", ""},
    {"FileTheUserMayNotRead",
     [] {
#if defined(_WIN32)
         return skipped("on Windows a file's permissions only make it read-only");
#else
         if (geteuid() == 0)
             return skipped("root may read every file");
         Prepared p = file_with("unreadable.slave", minimal_slave());
         std::error_code failed;
         if (p.skip.empty())
             std::filesystem::permissions(p.args[0], std::filesystem::perms::none, failed);
         if (failed)
             p.skip = "cannot take the read permission away: " + failed.message();
         return p;
#endif
     },
     2, BANNER + "Couldn't open file %ARG%\n\n", ""},
    {"EveryTextOffsetIs0xFFFF",
     [] { return file_with("offsets_ffff.slave", texts_past_the_end()); }, 0,
     BANNER + " (c) \n\n\n" + plain_lines(53, 16) +
         "   Subdir for files: ''\n"
         "   Files not cached: ''\n" +
         V16_KEYS_TO_KICKSTART +
         "''\n"
         "     Kickstart size: $0\n"
         "      Kickstart crc: $1234\n"
         "\n",
     ""},
    {"KickstartTableRunsIntoTheEnd",
     [] { return file_with("table_cut.slave", unterminated_table("\x33\x33")); }, 0,
     BANNER + plain_lines(74, 16) +
         "   Subdir for files: None\n"
         "            Caching: All files\n" +
         V16_KEYS_TO_KICKSTART +
         "'a.rom' 'b.rom' \n"
         "     Kickstart size: $0\n"
         "      Kickstart crc: $1111 $2222 \n"
         "\n",
     ""},
    // The added zero byte completes the last entry; its name, offset 0, is the header's first
    // bytes up to the zero in the version field.
    {"KickstartTableEndsInTheAddedZeroByte",
     [] {
         return file_with("table_cut_3.slave", unterminated_table(std::string("\x33\x33\0", 3)));
     },
     0,
     BANNER + plain_lines(75, 16) +
         "   Subdir for files: None\n"
         "            Caching: All files\n" +
         V16_KEYS_TO_KICKSTART +
         "'a.rom' 'b.rom' 'p\xFFNu' \n"
         "     Kickstart size: $0\n"
         "      Kickstart crc: $1111 $2222 $3333 \n"
         "\n",
     ""},
    {"InfoTextUnterminatedAtTheEnd",
     [] { return file_with("info_end.slave", info_at_the_very_end()); }, 0,
     BANNER + "A\nB\n\n\n" + plain_lines(56, 10) +
         "   Subdir for files: None\n"
         "            Caching: All files\n"
         "          Debug key: None\n"
         "           Exit key: None\n"
         "   Expansion memory: None\n"
         "\n",
     ""},
    {"HeaderOfNothingBut0xFF", [] { return file_with("all_ff.slave", all_ones_header()); }, 0,
     BANNER + ALL_ONES_REPORT, ""},
    {"NoArgumentVector",
     [] {
         if (runs_under_emulator())
             return skipped("the emulator needs an argument vector");
#if defined(_WIN32)
         return skipped(
             "on Windows the C runtime names the program by its path when started with an empty "
             "command line");
#endif
         Prepared p = run_with({});
         p.options.no_arguments = true;
         return p;
     },
     0, BANNER + "%USAGE%", ""},
    {"OutputToAFullDevice",
     [] {
         if (!std::filesystem::exists("/dev/full"))
             return skipped("no /dev/full here");
         Prepared p = file_with("to_full.slave", minimal_slave());
         p.options.stdout_path = "/dev/full";
         return p;
     },
     2, "", "%PROGRAM%: cannot write to standard output: No space left on device\n"},
};

std::string expand(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// Names a case in the test list, instead of a dump of its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsWithItsExactOutputAndStatus) {
    const HostileCase& c = GetParam();
    const Prepared p = c.prepare();
    if (!p.skip.empty())
        GTEST_SKIP() << p.skip;

    program_name = "pellmor";
    const std::string usage = capture_output([](std::FILE* out) { show_usage(out); });
    const std::string arg = p.args.empty() ? "" : p.args[0];
    std::string out = expand(expand(c.out, "%ARG%", arg), "%USAGE%", usage);
    const std::string err = expand(c.err, "%PROGRAM%", PELLMOR_BINARY);

    const ProgramRun run = run_pellmor_process(p.args, p.options, p.working_dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, err);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

struct UniformCase {
    const char* name;
    bool with_header;
    char fill;
    int status;
    std::string after_banner;
};

// 64 MiB of one byte value, alone or behind a minimal header so that the version-string search
// and the marker searches cover all of it. Both values start a search candidate at every byte.
TEST(LargeUniformFiles, FinishAndAreRight) {
    constexpr std::size_t SIZE = std::size_t{64} << 20;
    const std::string not_a_slave = "File is NOT a Quandel Slave!\n\n";
    const std::string report = plain_lines(SIZE, 1) +
                               "   Subdir for files: None\n"
                               "            Caching: All files\n"
                               "\n";
    const UniformCase cases[] = {
        {"all_dollars.slave", false, '$', 1, not_a_slave},
        {"all_threes.slave", false, '3', 1, not_a_slave},
        {"header_then_dollars.slave", true, '$', 0, report},
        {"header_then_threes.slave", true, '3', 0, report},
    };
    for (const UniformCase& c : cases) {
        Bytes content(SIZE, static_cast<unsigned char>(c.fill));
        if (c.with_header) {
            const Bytes header = build_slave(SlaveFixture{});
            std::copy(header.begin(), header.end(), content.begin());
        }
        const std::string path = scratch_path(c.name);
        ASSERT_TRUE(write_file(path, content)) << c.name;
        content = Bytes();
        const ProgramRun run = run_pellmor_process({path});
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.out, BANNER + expand(c.after_banner, "%ARG%", path)) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        std::filesystem::remove(path);
    }
}

}  // namespace
