// slave_files_test.cc - one inspection of each kind of file a user, a damaged download, a
// careless script or a malicious archive can name: its exact output and the status it returns.
// A load that fails never passes for a report, and none waits for a writer.
//
// Each case runs in this process, through the same inspection the program makes of its one
// file argument; what only the entry point adds is in end_to_end_test.cc. Only what needs a file
// on disk is here: what a report holds for the bytes of a file is in slave/report_test.cc.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#include <winioctl.h>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "tests/expected_texts.h"
#include "tests/scratch.h"

namespace {

// Read in text mode, the line ends would move the header off its word boundary and the
// end-of-file character would cut the file short.
Bytes text_mode_bytes() {
    SlaveFixture f;
    f.prefix = "\r\n\x1A\n";
    f.tail = "\r\n\x1A\r\n";
    return build_slave(f);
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

const std::string UNIFORM_REPORT = minimal_report("%PATH%", UNIFORM_SIZE);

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
    /// When set, a readable slave beside the path: the case is inspected by a child process
    /// without root's rights, which must first be able to inspect this one.
    std::string readable_beside;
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
// library allocates no block above PTRDIFF_MAX. A host that can hold the file reads it in full.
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

// A file no one may read, in a folder anyone may enter, with a readable slave beside it.
Prepared unreadable_file() {
#if defined(_WIN32)
    return skipped("on Windows a file's permissions only make it read-only");
#else
    namespace fs = std::filesystem;
    // Both files are named from their folder, which the child enters before it gives up its
    // rights, so that the folders above, which need not be open to anyone, play no part.
    const std::string dir = scratch_path("unreadable");
    std::error_code failed;
    fs::create_directories(fs_path(dir), failed);
    if (!failed)
        fs::permissions(fs_path(dir), fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, failed);
    Prepared p = file_with("unreadable/unreadable.slave", minimal_slave());
    const std::string readable = scratch_path("unreadable/readable.slave");
    if (!failed && p.skip.empty() && !write_file(readable, minimal_slave()))
        p.skip = "cannot write " + readable;
    if (!failed && p.skip.empty())
        fs::permissions(fs_path(p.path), fs::perms::none, failed);
    if (!failed && p.skip.empty())
        fs::permissions(fs_path(readable),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                        failed);
    if (failed)
        p.skip = "cannot set the permissions: " + failed.message();
    p.path = "unreadable.slave";
    p.working_dir = dir;
    p.readable_beside = "readable.slave";
    return p;
#endif
}

#if !defined(_WIN32)
// How the child of inspected_without_root ends when it cannot inspect the case.
constexpr int CHILD_KEPT_ITS_RIGHTS = 10;
constexpr int CHILD_CANNOT_READ_BESIDE = 11;
constexpr int CHILD_CANNOT_ENTER_FOLDER = 12;

// An id with no rights of its own: nobody's, or the one it usually has.
void unprivileged_ids(uid_t* uid, gid_t* gid) {
    const passwd* nobody = getpwnam("nobody");
    *uid = nobody != nullptr ? nobody->pw_uid : 65534;
    *gid = nobody != nullptr ? nobody->pw_gid : 65534;
}

// Inspects `p.path` from `p.working_dir` in a child process that has no rights beyond an
// ordinary user's: as root it drops its supplementary groups and becomes an unprivileged user and
// group, for good. The child must first inspect the readable slave beside the path, so that a
// refusal is the file's own and not its folder's. Gives what the inspection printed; `*failure`
// says what kept it from running.
std::string inspected_without_root(const Prepared& p, ExitStatus* status, std::string* failure) {
    uid_t uid;
    gid_t gid;
    unprivileged_ids(&uid, &gid);
    int fds[2];
    if (pipe(fds) != 0) {
        *failure = std::string("no pipe: ") + std::strerror(errno);
        return "";
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!p.working_dir.empty() && chdir(p.working_dir.c_str()) != 0)
            _exit(CHILD_CANNOT_ENTER_FOLDER);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || setuid(0) == 0))
            _exit(CHILD_KEPT_ITS_RIGHTS);
        std::FILE* out = fdopen(fds[1], "w");
        std::FILE* discard = std::fopen("/dev/null", "w");
        if (out == nullptr || discard == nullptr ||
            inspect_slave(discard, p.readable_beside.c_str()) != EXIT_DONE)
            _exit(CHILD_CANNOT_READ_BESIDE);
        const ExitStatus inspected = inspect_slave(out, p.path.c_str());
        std::fflush(out);
        _exit(inspected);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *failure = std::string("no child process: ") + std::strerror(errno);
        return "";
    }
    std::string out;
    char chunk[4096];
    for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno != EINTR)
            break;
        if (got > 0)
            out.append(chunk, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (code == CHILD_KEPT_ITS_RIGHTS)
        *failure = "the child could not give up root's rights";
    else if (code == CHILD_CANNOT_ENTER_FOLDER)
        *failure = "the child could not enter " + p.working_dir;
    else if (code == CHILD_CANNOT_READ_BESIDE)
        *failure = "the child could not inspect " + p.readable_beside + " beside the file";
    else if (code < 0)
        *failure = "the child did not end by itself";
    *status = static_cast<ExitStatus>(code);
    return out;
}
#endif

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
    ExitStatus status;
    std::string out;  ///< all of the output; %PATH% stands for the path as given
};

const FileCase CASES[] = {
    {"MissingFile", [] { return at_path(scratch_path("absent.slave")); }, EXIT_FAILED,
     "Couldn't open file %PATH%\n\n"},
    {"LoneHyphenIsNoStandardInput", [] { return relative_path("-"); }, EXIT_FAILED,
     "Couldn't open file -\n\n"},
    {"Directory",
     [] {
         const std::string dir = scratch_path("a_folder.slave");
         std::filesystem::create_directories(fs_path(dir));
         return at_path(dir);
     },
     EXIT_FAILED, "Couldn't open file %PATH%\n\n"},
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
     EXIT_FAILED, "Couldn't read file %PATH%\n\n"},
    {"EmptyFile", [] { return file_with("empty.slave", {}); }, EXIT_FAILED,
     "Couldn't read file %PATH%\n\n"},
    {"PrintfConversionsInThePath", [] { return file_with("%s%n%x%%.slave", minimal_slave()); },
     EXIT_DONE, minimal_report("%PATH%", 53)},
    {"PrintfConversionsInAMissingPath", [] { return at_path(scratch_path("%s%n%p-absent")); },
     EXIT_FAILED, "Couldn't open file %PATH%\n\n"},
    {"SparseFileOfFourGibibytes",
     [] { return sparse_slave("sparse_4g.slave", std::uintmax_t{1} << 32); }, EXIT_FAILED,
     "Couldn't allocate enough memory!\n\n"},
    {"SparseFileOfOneTebibyte",
     [] { return sparse_slave("sparse_1t.slave", std::uintmax_t{1} << 40); }, EXIT_FAILED,
     "Couldn't allocate enough memory!\n\n"},
    // Cut to 32 bits, this size would be 53: the minimal slave at the file's start.
    {"SparseFileOfFourGibibytesAnd53Bytes",
     [] { return sparse_slave("sparse_4g_53.slave", (std::uintmax_t{1} << 32) + 53); }, EXIT_FAILED,
     "Couldn't allocate enough memory!\n\n"},
    // With 32-bit pointers: the smallest file refused, whose buffer with its added zero byte is
    // one more than PTRDIFF_MAX; 2 GiB, which a signed 32-bit size takes for a negative one; and
    // the largest size loaded elsewhere, whose buffer is one more than a size_t holds.
    {"SparseFileOfTwoGibibytesLessOneByte",
     [] { return sparse_slave_beyond_ptrdiff_max("sparse_2g_1.slave", 0x7FFFFFFF); }, EXIT_FAILED,
     "Couldn't allocate enough memory!\n\n"},
    {"SparseFileOfTwoGibibytes",
     [] { return sparse_slave_beyond_ptrdiff_max("sparse_2g.slave", std::uintmax_t{1} << 31); },
     EXIT_FAILED, "Couldn't allocate enough memory!\n\n"},
    {"SparseFileOfFourGibibytesLessOneByte",
     [] { return sparse_slave_beyond_ptrdiff_max("sparse_4g_1.slave", 0xFFFFFFFF); }, EXIT_FAILED,
     "Couldn't allocate enough memory!\n\n"},
    {"FileTheUserMayNotRead", unreadable_file, EXIT_FAILED, "Couldn't open file %PATH%\n\n"},
    {"TextModeBytes", [] { return file_with("text_mode_bytes.slave", text_mode_bytes()); },
     EXIT_DONE, minimal_report("%PATH%", 61, 4)},
    {"Pipe", pipe_by_descriptor, EXIT_FAILED, "Couldn't determine filesize!\n\n"},
    {"FifoWithNoWriter", fifo_without_writer, EXIT_FAILED, "Couldn't determine filesize!\n\n"},
    {"AllDollarsOf64MiB",
     [] { return large_file_with("all_dollars.slave", uniform_file('$', false)); },
     EXIT_NOT_A_SLAVE, "File is NOT a Quandel Slave!\n\n"},
    {"AllThreesOf64MiB",
     [] { return large_file_with("all_threes.slave", uniform_file('3', false)); }, EXIT_NOT_A_SLAVE,
     "File is NOT a Quandel Slave!\n\n"},
    {"HeaderThenDollarsTo64MiB",
     [] { return large_file_with("header_then_dollars.slave", uniform_file('$', true)); },
     EXIT_DONE, UNIFORM_REPORT},
    {"HeaderThenThreesTo64MiB",
     [] { return large_file_with("header_then_threes.slave", uniform_file('3', true)); }, EXIT_DONE,
     UNIFORM_REPORT},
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

class KindOfFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(KindOfFile, InspectsToItsExactOutputAndStatus) {
    const FileCase& c = GetParam();
    const Prepared p = c.prepare();
    if (!p.skip.empty())
        GTEST_SKIP() << p.skip;

    ExitStatus status = EXIT_DONE;
    std::string out;
    if (!p.readable_beside.empty()) {
#if !defined(_WIN32)
        std::string failure;
        out = inspected_without_root(p, &status, &failure);
        ASSERT_EQ(failure, "");
#endif
    } else {
        const InFolder folder(p.working_dir);
        out = capture_output([&](std::FILE* o) { status = inspect_slave(o, p.path.c_str()); });
    }
    if (p.cleanup)
        p.cleanup();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, expand(c.out, "%PATH%", p.path));
}

INSTANTIATE_TEST_SUITE_P(Table, KindOfFile, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             return std::string(info.param.name);
                         });

// The lowest descriptor not in use, which a duplicate of an open one takes; -1 when this process
// has none of the standard three open.
int lowest_free_descriptor() {
    for (int open_one = 0; open_one < 3; ++open_one) {
#if defined(_WIN32)
        const int fd = _dup(open_one);
        if (fd >= 0)
            _close(fd);
#else
        const int fd = dup(open_one);
        if (fd >= 0)
            close(fd);
#endif
        if (fd >= 0)
            return fd;
    }
    return -1;
}

// An inspection gives back every descriptor it took, on every way it ends: a leaked one would
// take the lowest free descriptor.
TEST(Inspection, LeavesNoDescriptorOpen) {
    const std::string slave = scratch_path("descriptors.slave");
    ASSERT_TRUE(write_file(slave, minimal_slave()));
    const std::string folder = scratch_path("descriptors_folder.slave");
    std::filesystem::create_directories(fs_path(folder));
    const std::string paths[] = {slave, folder, scratch_path("descriptors_absent.slave")};
    for (const std::string& path : paths) {
        // Measured while the report's stream is open, so that the inspection's file would take
        // the lowest free descriptor.
        int before = -1, after = -1;
        capture_output([&](std::FILE* out) {
            before = lowest_free_descriptor();
            inspect_slave(out, path.c_str());
            after = lowest_free_descriptor();
        });
        ASSERT_GE(before, 0) << "no descriptor to duplicate";
        EXPECT_EQ(after, before) << path;
    }
}

}  // namespace
