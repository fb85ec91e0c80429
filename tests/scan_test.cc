// scan_test.cc - pellmor-scan seen from outside: its statuses and messages, its options, a
// standard output that refuses writes, a FIFO named on the command line, a file deeper than any
// path, folders swapped for links while they are walked, and the table on a pseudo-terminal with
// hostile names and texts.
//
// Every format's bytes are held by scan/writers_test.cc, and every field against pellmor's own
// report by scan_formats_test.py; here the program must put them together.
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "scan/writers.h"
#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/hostile_texts.h"
#include "slave_builder/slave_builder.h"
#if !defined(_WIN32)
#include "tests/deep_tree.h"
#endif
#include "tests/run_pellmor.h"
#include "tests/scratch.h"

namespace {

const std::string SCAN = PELLMOR_SCAN_BINARY;

ProgramRun scan(const std::vector<std::string>& args, RunOptions options = {}) {
    options.binary = SCAN;
    return run_pellmor_process(args, options);
}

const Bytes& a_slave() {
    return example_slaves().front().content;
}

// A folder of `name` with a slave, a file with a slave's name that is none, and a slave and a
// file that is none under other names.
std::string collection(const std::string& name) {
    const std::string top = scratch_path(name);
    std::filesystem::create_directories(top + "/Game");
    EXPECT_TRUE(write_file(top + "/Game/Game.slave", a_slave()));
    EXPECT_TRUE(write_file(top + "/Game/Game.info", bytes_of("icon")));
    EXPECT_TRUE(write_file(top + "/Game/Other.bin", a_slave()));
    return top;
}

struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // the whole of standard output
    std::string err;  // the whole of standard error
};

TEST(Scan, ExitsWithTheWorstOfWhatItMetAndNamesEachFailure) {
    const std::string top = collection("statuses");
    const std::string slave = top + "/Game/Game.slave";
    const std::string info = top + "/Game/Game.info";
    const std::string no_slave = scratch_path("none.slave");
    ASSERT_TRUE(write_file(no_slave, bytes_of("abc")));
    const std::string absent = scratch_path("absent.slave");
    const std::string header = "path\toutcome\n";
    const std::vector<std::string> path_and_outcome = {"--fields=path,outcome"};
    auto args = [&](std::vector<std::string> more) {
        more.insert(more.begin(), path_and_outcome.begin(), path_and_outcome.end());
        return more;
    };
    const StatusCase cases[] = {
        {"a folder's slaves", args({top}), 0, header + slave + "\tslave\n", ""},
        {"--all: the other slaves of a folder too, and no file that is none", args({"--all", top}),
         0, header + slave + "\tslave\n" + top + "/Game/Other.bin\tslave\n", ""},
        {"a file named is inspected whatever its name", args({info, slave}), 1,
         header + info + "\tnot-a-slave\n" + slave + "\tslave\n", ""},
        {"a .slave file that is none", args({no_slave}), 1, header + no_slave + "\tnot-a-slave\n",
         ""},
        {"a path that is not there, after a file that is none", args({no_slave, absent, slave}), 2,
         header + no_slave + "\tnot-a-slave\n" + absent + "\tunreadable\n" + slave + "\tslave\n",
         SCAN + ": " + absent + ": Couldn't open file: No such file or directory\n"},
        {"after --, a path may start with a hyphen", args({"--", "--all"}), 2,
         header + "--all\tunreadable\n",
         SCAN + ": --all: Couldn't open file: No such file or directory\n"},
        {"--version", {"--version"}, 0, SCAN + " (Pellmor) " PELLMOR_VERSION_TEXT "\n", ""},
    };
    for (const StatusCase& c : cases) {
        const ProgramRun run = scan(c.args);
        EXPECT_EQ(run.status, c.status) << c.name;
        // TSV writes a backslash in a value, as Windows' paths hold, as two.
        std::string out;
        for (const char ch : c.out)
            out += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        EXPECT_EQ(run.out, out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

struct WrongCase {
    const char* name;
    std::vector<std::string> args;
    std::string said;
};

TEST(Scan, AWrongOptionGivesTheUsageOnStandardErrorAndStatusTwo) {
    const ProgramRun help = scan({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    ASSERT_EQ(help.out.rfind("Usage: " + SCAN + " [OPTION]... [PATH]...\n", 0), 0u) << help.out;
    for (const Field& field : FIELDS)
        EXPECT_NE(help.out.find("\n  " + std::string(field.name) + " "), std::string::npos)
            << field.name;
    const WrongCase cases[] = {
        {"an unknown option", {"--bogus", "x"}, "unknown option '--bogus'"},
        {"a short option", {"-a"}, "unknown option '-a'"},
        {"an unknown format", {"--format=xml"}, "unknown format 'xml'"},
        {"an unknown field", {"--fields=path,,title"}, "unknown field ''"},
        {"a field named in capitals", {"--fields=PATH"}, "unknown field 'PATH'"},
    };
    for (const WrongCase& c : cases) {
        const ProgramRun run = scan(c.args);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, SCAN + ": " + c.said + "\n" + help.out) << c.name;
    }
}

TEST(Scan, AnOutputThatRefusesWritesEndsTheRunAtOnceWithStatusTwo) {
    if (!stdout_can_refuse_writes())
        GTEST_SKIP() << "no /dev/full here";
    const std::string top = collection("refused");
    const std::string absent = scratch_path("absent.slave");
    const std::vector<std::string> runs[] = {
        {"--format=tsv", top, absent},
        {"--format=json", top, absent},
        {"--format=jsonl", top, absent},
        {"--help"},
        {"--version"},
    };
    for (const std::vector<std::string>& args : runs) {
        const std::string& format = args.front();
        RunOptions options;
        options.stdout_refuses_writes = true;
        const ProgramRun run = scan(args, options);
        EXPECT_EQ(run.status, 2) << format;
        // Stopped before the next file: the missing one is never named. On Windows the output is
        // a pipe whose reader has gone, which its C library reports as an invalid argument.
#if defined(_WIN32)
        const std::string cause = "Invalid argument";
#else
        const std::string cause = "No space left on device";
#endif
        EXPECT_EQ(run.err, SCAN + ": cannot write to standard output: " + cause + "\n") << format;
    }
}

TEST(Scan, AFifoNamedOnTheCommandLineIsAnsweredWithoutWaiting) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no FIFO to name";
#else
    const std::string fifo = scratch_path("named.slave");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun run = scan({"--fields=path,reason", fifo});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "path\treason\n" + fifo + "\tCouldn't determine filesize: Illegal seek\n");
    // In a walk the FIFO is passed over, as every file that is not a regular one.
    const ProgramRun walk = scan({"--fields=path", scratch_path("")});
    EXPECT_EQ(walk.out.find("named.slave"), std::string::npos) << walk.out;
#endif
}

// The walk reaches a file below any path the host takes, and reads it from the folder it holds,
// whose path could not be opened.
TEST(Scan, AFileNestedDeeperThanAnyPathIsRead) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows opens a path of this length in its long form (Walk tests)";
#else
    constexpr int DEPTH = 3000;  // 6,000 bytes of path, past the 4,096 the host takes
    const std::string top = scratch_path("nested");
    std::filesystem::create_directories(top);
    ASSERT_TRUE(write_file(top + "/z.slave", a_slave()));
    ASSERT_TRUE(
        make_chain(top, DEPTH, "deep.slave", std::string(a_slave().begin(), a_slave().end())));
    std::string deep = top;
    for (int i = 0; i < DEPTH; ++i)
        deep += "/d";
    deep += "/deep.slave";
    const ProgramRun run = scan({"--fields=path,outcome,reason", top, top + "/z.slave"});
    remove_chain(top);
    EXPECT_EQ(run.status, 0);
    // Compared in parts, as a failure would otherwise show the whole path three times.
    EXPECT_TRUE(run.out == "path\toutcome\treason\n" + top + "/z.slave\tslave\t\n" + deep +
                               "\tslave\t\n" + top + "/z.slave\tslave\t\n")
        << run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0);
    EXPECT_EQ(run.err.substr(0, 200), "");
#endif
}

#if !defined(_WIN32)
// A slave whose title says where it lies.
Bytes titled(const char* title) {
    SlaveFixture f;
    f.header.version = 10;
    f.title_text = title;
    return build_slave(f);
}
#endif

// Folders of the tree swapped for a link to a folder outside it, and back, in a tight loop while
// the scan walks: every record is of a file inside the tree, read whole, whatever path leads to
// its folder by then.
TEST(Scan, FoldersSwappedForLinksOutsideDuringTheWalkGiveNoRecordFromOutside) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows makes links only with a right the tests need not have";
#else
    constexpr int FOLDERS = 10;
    constexpr int FILES = 200;
    const std::string top = scratch_path("swapped");
    const std::string outside = scratch_path("swapped_outside");
    std::filesystem::create_directories(outside);
    const Bytes inside_slave = titled("Inside");
    const Bytes outside_slave = titled("Outside");
    std::vector<std::string> folders;
    for (int f = 0; f < FOLDERS; ++f) {
        folders.push_back(top + "/f" + std::to_string(f));
        std::filesystem::create_directories(folders.back());
        for (int i = 0; i < FILES; ++i) {
            const std::string name = "/" + std::to_string(i) + ".slave";
            ASSERT_TRUE(write_file(folders.back() + name, inside_slave));
            if (f == 0) {
                ASSERT_TRUE(write_file(outside + name, outside_slave));
            }
        }
    }
    std::atomic<bool> done{false};
    std::atomic<unsigned long> swaps{0};
    // Each folder in turn is moved aside, a link to the outside folder put in its place, then
    // the folder put back, as `mv` and `ln -s` would.
    std::thread swapper([&] {
        for (int f = 0; !done; f = (f + 1) % FOLDERS) {
            const std::string& folder = folders[f];
            const std::string aside = folder + ".aside";
            if (std::rename(folder.c_str(), aside.c_str()) != 0)
                break;
            const bool linked = symlink(outside.c_str(), folder.c_str()) == 0;
            if (linked)
                unlink(folder.c_str());
            if (std::rename(aside.c_str(), folder.c_str()) != 0 || !linked)
                break;
            ++swaps;
        }
    });
    const ProgramRun run = scan({"--fields=path,outcome,reason,title", top});
    done = true;
    swapper.join();
    ASSERT_GT(swaps.load(), 0u) << "the tree was never changed";
    // A folder met while it was away is a folder that could not be read; one met as a link is
    // passed over. Every record is of a file inside.
    EXPECT_TRUE(run.status == 0 || run.status == 2) << run.status;
    std::size_t records = 0;
    std::size_t start = run.out.find('\n') + 1;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = run.out.substr(start, end - start);
        EXPECT_EQ(line.substr(line.find('\t')), "\tslave\t\tInside") << line;
        ++records;
    }
    EXPECT_GT(records, 0u) << run.out;
    for (const std::string& folder : folders)
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
#endif
}

TEST(Scan, TheTableOnATerminalShowsHostileNamesAndTextsOnOneLineEach) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows takes no such names, and runs the program with no pseudo-terminal";
#endif
    const std::string top = scratch_path("hostile");
    std::filesystem::create_directories(top);
    SlaveFixture f;
    f.header.version = 10;
    f.title_text =
        "Evil\x1B]0;owned\x07\r\nTitle\t\x9B"
        "2J";
    Bytes slave = build_slave(f);
    slave.resize(slave.size() + 64, 0);
    const std::vector<std::string> names = {"tab\there.slave", "line\nfeed.slave",
                                            "esc\x1B[31m.slave", "quote\"'.slave",
                                            "bad\xFF\xFE.slave"};
    for (const std::string& name : names)
        ASSERT_TRUE(write_file(top + "/" + name, slave)) << name;
    RunOptions options;
    options.output = TO_TERMINAL;
    options.locale = {"LANG=C.UTF-8"};
    options.terminal_columns = 250;
    const ProgramRun run = scan(
        {"--fields=path,outcome,title,subdir,info,kickstart_names,version_string", top}, options);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, 0) << run.out;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.out.substr(start, end - start));
    EXPECT_EQ(start, run.out.size()) << "the last line ends";
    ASSERT_EQ(lines.size(), names.size() + 1) << run.out;
    EXPECT_EQ(lines[0].rfind("path ", 0), 0u) << lines[0];
    for (const std::string& line : lines) {
        for (const char c : line) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line;
        }
        EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos) << line;
        std::size_t columns = 0;  // every letter here is one column wide
        for (const char c : line)
            columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(columns, 250u) << line;
    }
    EXPECT_NE(run.out.find("^I"), std::string::npos);
    EXPECT_NE(run.out.find("<FF><FE>"), std::string::npos);
}

}  // namespace
