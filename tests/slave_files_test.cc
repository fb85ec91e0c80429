// slave_files_test.cc - one inspection of each kind of file a user, a damaged download, a
// careless script or a malicious archive can name: its exact output and the status it returns.
// A load that fails never passes for a report, and none waits for a writer.
//
// Each case runs in this process, through the same inspection the program makes of its one
// file argument; what only the entry point adds is in end_to_end_test.cc.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

#include "slave/inspect.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/capture.h"
#include "tests/scratch.h"

namespace {

// A version-1 header with every field 0 at offset 0, and the one byte more that a header needs.
Bytes minimal_slave() {
    SlaveFixture f;
    f.tail = std::string(1, '\0');
    return build_slave(f);
}

const std::string MINIMAL_REPORT =
    "         Slave name: %PATH%\n"
    "         Slave size: 53 bytes\n"
    "    Quandel Version: 1\n"
    "              Flags: $0 (0)\n"
    "        Base memory: $0 (0 KB)\n"
    "Fake Exec installed: None\n"
    "        Game Loader: $0 ($0 bytes from start of file)\n"
    "   Subdir for files: None\n"
    "            Caching: All files\n"
    "\n";

// A version-16 slave behind a load-file header, with every kind of field set.
Bytes full_slave() {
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
    return build_slave(f);
}

const std::string FULL_REPORT =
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

// The lines of a version-16 header at offset 0 whose numbers are all 0, from the debug key to the
// kickstart name's label.
const std::string V16_KEYS_TO_KICKSTART =
    "          Debug key: None\n"
    "           Exit key: None\n"
    "   Expansion memory: None\n"
    "     Kickstart name: ";

std::string plain_lines(std::size_t size, unsigned version) {
    return "         Slave name: %PATH%\n"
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
    "         Slave name: %PATH%\n"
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

// Read in text mode, the line ends would move the header off its word boundary and the
// end-of-file character would cut the file short.
Bytes text_mode_bytes() {
    SlaveFixture f;
    f.prefix = "\r\n\x1A\n";
    f.tail = "\r\n\x1A\r\n";
    return build_slave(f);
}

Bytes misaligned_magic() {
    Bytes b(100, 0);
    b[2] = 0x70, b[3] = 0xFF, b[4] = 0x4E, b[5] = 0x75;
    return b;
}

// 64 MiB of one byte value, alone or behind a minimal header so that the version-string search
// and the marker searches cover all of it. Both values start a search candidate at every byte.
constexpr std::size_t UNIFORM_SIZE = std::size_t{64} << 20;

Bytes uniform_file(char fill, bool with_header) {
    Bytes content(UNIFORM_SIZE, static_cast<unsigned char>(fill));
    if (with_header) {
        const Bytes header = build_slave(SlaveFixture{});
        std::copy(header.begin(), header.end(), content.begin());
    }
    return content;
}

const std::string UNIFORM_REPORT = plain_lines(UNIFORM_SIZE, 1) +
                                   "   Subdir for files: None\n"
                                   "            Caching: All files\n"
                                   "\n";

// The path of the file system for a UTF-8 path, on every host.
std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// What a case inspects: the path as given, the folder it is given in when it is relative, and
// what to undo afterwards; or why the case cannot be made on this host.
struct Prepared {
    std::string path;
    std::string working_dir;
    std::function<void()> cleanup;
    std::string skip;  ///< why the case is skipped; empty when it runs
};

Prepared at_path(std::string path) {
    Prepared p;
    p.path = std::move(path);
    return p;
}

Prepared skipped(std::string reason) {
    Prepared p;
    p.skip = std::move(reason);
    return p;
}

Prepared file_with(const std::string& name, const Bytes& content) {
    const std::string path = scratch_path(name);
    if (!write_file(path, content))
        return skipped("cannot write " + path);
    return at_path(path);
}

// A large file, removed once inspected.
Prepared large_file_with(const std::string& name, const Bytes& content) {
    Prepared p = file_with(name, content);
    const std::string path = p.path;
    p.cleanup = [path] { std::filesystem::remove(fs_path(path)); };
    return p;
}

// Makes the file `size` bytes long, leaving a hole where it grows.
void resize_sparse(const std::string& path, std::uintmax_t size, std::error_code& failed) {
#if defined(_WIN32)
    // The C runtime's resize stops at 2 GiB here. The file is marked sparse first, so that an
    // NTFS disk does not set aside the room either.
    const HANDLE file = CreateFileW(fs_path(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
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
    std::filesystem::resize_file(fs_path(path), size, failed);
#endif
}

// A slave header followed by a hole, up to `size` bytes: a file that takes no room on disk.
Prepared sparse_slave(const std::string& name, std::uintmax_t size) {
    Prepared p = file_with(name, minimal_slave());
    std::error_code failed;
    if (p.skip.empty())
        resize_sparse(p.path, size, failed);
    if (failed)
        p.skip = "no sparse file of " + std::to_string(size) + " bytes here: " + failed.message();
    return p;
}

// A sparse slave of `size` bytes that only a host with 32-bit pointers must refuse to hold: its C
// library lends no block above PTRDIFF_MAX. A host that can hold the file reads it in full.
Prepared sparse_slave_beyond_ptrdiff_max(const std::string& name, std::uintmax_t size) {
    if (size < static_cast<std::uintmax_t>(PTRDIFF_MAX))
        return skipped("pointers are " + std::to_string(8 * sizeof(void*)) +
                       " bits here, so a file of " + std::to_string(size) +
                       " bytes is read in full, which takes seconds natively and far more under "
                       "an emulator");
    return sparse_slave(name, size);
}

// A path relative to a folder of its own, in which the case is inspected.
Prepared relative_path(const std::string& path) {
    const std::string dir = scratch_path("cwd");
    std::filesystem::create_directories(fs_path(dir));
    Prepared p = at_path(path);
    p.working_dir = dir;
    return p;
}

Prepared unreadable_file() {
#if defined(_WIN32)
    return skipped("on Windows a file's permissions only make it read-only");
#else
    if (geteuid() == 0)
        return skipped("root may read every file");
    Prepared p = file_with("unreadable.slave", minimal_slave());
    std::error_code failed;
    if (p.skip.empty())
        std::filesystem::permissions(fs_path(p.path), std::filesystem::perms::none, failed);
    if (failed)
        p.skip = "cannot take the read permission away: " + failed.message();
    return p;
#endif
}

// The reading end of a pipe that is still open for writing, named by its file descriptor.
Prepared pipe_by_descriptor() {
#if defined(_WIN32)
    return skipped("Windows has no file name for a pipe's end");
#else
    std::string folder;
    for (const char* f : {"/dev/fd", "/proc/self/fd"}) {
        if (folder.empty() && std::filesystem::is_directory(f))
            folder = f;
    }
    if (folder.empty())
        return skipped("no /dev/fd or /proc/self/fd here to name a pipe's end");
    int fds[2];
    if (pipe(fds) != 0)
        return skipped(std::string("no pipe: ") + std::strerror(errno));
    Prepared p = at_path(folder + "/" + std::to_string(fds[0]));
    p.cleanup = [fds] {
        close(fds[0]);
        close(fds[1]);
    };
    return p;
#endif
}

// A FIFO that no process has open for writing: opening it to read must not wait for one.
Prepared fifo_without_writer() {
#if defined(_WIN32)
    return skipped("Windows has no FIFO in its file system");
#else
    const std::string path = scratch_path("no_writer.fifo");
    if (mkfifo(path.c_str(), 0600) != 0)
        return skipped("cannot make a FIFO here: " + std::string(std::strerror(errno)));
    return at_path(path);
#endif
}

struct FileCase {
    const char* name;
    std::function<Prepared()> prepare;
    InspectStatus status;
    std::string out;  ///< all of the output; %PATH% stands for the path as given
};

const FileCase CASES[] = {
    {"MissingFile", [] { return at_path(scratch_path("absent.slave")); }, INSPECT_LOAD_FAILED,
     "Couldn't open file %PATH%\n\n"},
    {"PathStartingWithAHyphenIsAFile",
     [] {
         Prepared p = relative_path("-v.slave");
         if (!write_file(p.working_dir + "/-v.slave", minimal_slave()))
             return skipped("cannot write -v.slave");
         return p;
     },
     INSPECT_REPORTED, MINIMAL_REPORT},
    {"LoneHyphenIsNoStandardInput", [] { return relative_path("-"); }, INSPECT_LOAD_FAILED,
     "Couldn't open file -\n\n"},
    {"Directory",
     [] {
         const std::string dir = scratch_path("a_folder.slave");
         std::filesystem::create_directories(fs_path(dir));
         return at_path(dir);
     },
     INSPECT_LOAD_FAILED, "Couldn't open file %PATH%\n\n"},
    {"DevNull",
     [] {
#if defined(_WIN32)
         return at_path("NUL");  // the null device, under the name Windows gives it
#else
         if (!std::filesystem::exists("/dev/null"))
             return skipped("no /dev/null here");
         return at_path("/dev/null");
#endif
     },
     INSPECT_LOAD_FAILED, "Couldn't read file %PATH%\n\n"},
    {"EmptyFile", [] { return file_with("empty.slave", {}); }, INSPECT_LOAD_FAILED,
     "Couldn't read file %PATH%\n\n"},
    {"PrintfConversionsInThePath", [] { return file_with("%s%n%x%%.slave", minimal_slave()); },
     INSPECT_REPORTED, MINIMAL_REPORT},
    {"PrintfConversionsInAMissingPath", [] { return at_path(scratch_path("%s%n%p-absent")); },
     INSPECT_LOAD_FAILED, "Couldn't open file %PATH%\n\n"},
    {"SparseFileOfFourGibibytes",
     [] { return sparse_slave("sparse_4g.slave", std::uintmax_t{1} << 32); }, INSPECT_LOAD_FAILED,
     "Couldn't allocate enough memory!\n\n"},
    {"SparseFileOfOneTebibyte",
     [] { return sparse_slave("sparse_1t.slave", std::uintmax_t{1} << 40); }, INSPECT_LOAD_FAILED,
     "Couldn't allocate enough memory!\n\n"},
    // Cut to 32 bits, this size would be 53: the minimal slave at the file's start.
    {"SparseFileOfFourGibibytesAnd53Bytes",
     [] { return sparse_slave("sparse_4g_53.slave", (std::uintmax_t{1} << 32) + 53); },
     INSPECT_LOAD_FAILED, "Couldn't allocate enough memory!\n\n"},
    // With 32-bit pointers: 2 GiB, which a signed 32-bit size takes for a negative one, and the
    // largest size loaded, whose buffer with its added zero byte is one more than a size_t holds.
    {"SparseFileOfTwoGibibytes",
     [] { return sparse_slave_beyond_ptrdiff_max("sparse_2g.slave", std::uintmax_t{1} << 31); },
     INSPECT_LOAD_FAILED, "Couldn't allocate enough memory!\n\n"},
    {"SparseFileOfFourGibibytesLessOneByte",
     [] { return sparse_slave_beyond_ptrdiff_max("sparse_4g_1.slave", 0xFFFFFFFF); },
     INSPECT_LOAD_FAILED, "Couldn't allocate enough memory!\n\n"},
    {"FileTheUserMayNotRead", unreadable_file, INSPECT_LOAD_FAILED,
     "Couldn't open file %PATH%\n\n"},
    {"EveryTextOffsetIs0xFFFF",
     [] { return file_with("offsets_ffff.slave", texts_past_the_end()); }, INSPECT_REPORTED,
     " (c) \n\n\n" + plain_lines(53, 16) +
         "   Subdir for files: ''\n"
         "   Files not cached: ''\n" +
         V16_KEYS_TO_KICKSTART +
         "''\n"
         "     Kickstart size: $0\n"
         "      Kickstart crc: $1234\n"
         "\n"},
    {"KickstartTableRunsIntoTheEnd",
     [] { return file_with("table_cut.slave", unterminated_table("\x33\x33")); }, INSPECT_REPORTED,
     plain_lines(74, 16) +
         "   Subdir for files: None\n"
         "            Caching: All files\n" +
         V16_KEYS_TO_KICKSTART +
         "'a.rom' 'b.rom' \n"
         "     Kickstart size: $0\n"
         "      Kickstart crc: $1111 $2222 \n"
         "\n"},
    // The added zero byte completes the last entry; its name, offset 0, is the header's first
    // bytes up to the zero in the version field.
    {"KickstartTableEndsInTheAddedZeroByte",
     [] {
         return file_with("table_cut_3.slave", unterminated_table(std::string("\x33\x33\0", 3)));
     },
     INSPECT_REPORTED,
     plain_lines(75, 16) +
         "   Subdir for files: None\n"
         "            Caching: All files\n" +
         V16_KEYS_TO_KICKSTART +
         "'a.rom' 'b.rom' 'p\xFFNu' \n"
         "     Kickstart size: $0\n"
         "      Kickstart crc: $1111 $2222 $3333 \n"
         "\n"},
    {"InfoTextUnterminatedAtTheEnd",
     [] { return file_with("info_end.slave", info_at_the_very_end()); }, INSPECT_REPORTED,
     "A\nB\n\n\n" + plain_lines(56, 10) +
         "   Subdir for files: None\n"
         "            Caching: All files\n"
         "          Debug key: None\n"
         "           Exit key: None\n"
         "   Expansion memory: None\n"
         "\n"},
    {"HeaderOfNothingBut0xFF", [] { return file_with("all_ff.slave", all_ones_header()); },
     INSPECT_REPORTED, ALL_ONES_REPORT},
    {"ThreeBytes", [] { return file_with("three_bytes.slave", bytes_of("abc")); },
     INSPECT_NOT_A_SLAVE, "File is NOT a Quandel Slave!\n\n"},
    // The header's 52 bytes and nothing more: the magic word is seen, but too near the end.
    {"MagicInA52ByteFile", [] { return file_with("magic_52.slave", build_slave(SlaveFixture{})); },
     INSPECT_NOT_A_SLAVE, ""},
    {"MinimalReportOf53Bytes", [] { return file_with("minimal.slave", minimal_slave()); },
     INSPECT_REPORTED, MINIMAL_REPORT},
    {"FullReport", [] { return file_with("full_report.slave", full_slave()); }, INSPECT_REPORTED,
     FULL_REPORT},
    {"TextModeBytes", [] { return file_with("text_mode_bytes.slave", text_mode_bytes()); },
     INSPECT_REPORTED,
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
    {"MisalignedMagic", [] { return file_with("misaligned.slave", misaligned_magic()); },
     INSPECT_NOT_A_SLAVE, "File is NOT a Quandel Slave!\n\n"},
    {"Pipe", pipe_by_descriptor, INSPECT_LOAD_FAILED, "Couldn't determine filesize!\n\n"},
    {"FifoWithNoWriter", fifo_without_writer, INSPECT_LOAD_FAILED,
     "Couldn't determine filesize!\n\n"},
    {"AllDollarsOf64MiB",
     [] { return large_file_with("all_dollars.slave", uniform_file('$', false)); },
     INSPECT_NOT_A_SLAVE, "File is NOT a Quandel Slave!\n\n"},
    {"AllThreesOf64MiB",
     [] { return large_file_with("all_threes.slave", uniform_file('3', false)); },
     INSPECT_NOT_A_SLAVE, "File is NOT a Quandel Slave!\n\n"},
    {"HeaderThenDollarsTo64MiB",
     [] { return large_file_with("header_then_dollars.slave", uniform_file('$', true)); },
     INSPECT_REPORTED, UNIFORM_REPORT},
    {"HeaderThenThreesTo64MiB",
     [] { return large_file_with("header_then_threes.slave", uniform_file('3', true)); },
     INSPECT_REPORTED, UNIFORM_REPORT},
};

std::string expand(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// Inspects from `dir` while it lives, when one is given; the folder before is restored.
struct InFolder {
    explicit InFolder(const std::string& dir) {
        if (dir.empty())
            return;
        before = std::filesystem::current_path();
        std::filesystem::current_path(fs_path(dir));
    }
    ~InFolder() {
        if (!before.empty())
            std::filesystem::current_path(before);
    }
    std::filesystem::path before;
};

// Names a case in the test list, instead of a dump of its bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class SlaveFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SlaveFile, InspectsToItsExactOutputAndStatus) {
    const FileCase& c = GetParam();
    const Prepared p = c.prepare();
    if (!p.skip.empty())
        GTEST_SKIP() << p.skip;

    InspectStatus status = INSPECT_REPORTED;
    std::string out;
    {
        const InFolder folder(p.working_dir);
        out = capture_output([&](std::FILE* o) { status = inspect_slave(o, p.path.c_str()); });
    }
    if (p.cleanup)
        p.cleanup();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, expand(c.out, "%PATH%", p.path));
}

INSTANTIATE_TEST_SUITE_P(Table, SlaveFile, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
