// scan_test.cc - pellmor-scan seen from outside: its statuses and messages, its options, a
// standard output that refuses writes or fails at the end, a FIFO named on the command line, a
// file deeper than any path, folders swapped for links while they are walked, a row for every
// folder passed over (unreadable, removed, or a loop under -L) in every format, the table on a
// pseudo-terminal with hostile names and texts, hostile arguments in its messages, and the
// progress line: its forms at each width, its wait and where it never goes.
//
// Every format's bytes are held by scan/writers_test.cc, and every field against pellmor's own
// report by scan_formats_test.py; here the program must put them together.
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/scan.h"
#include "scan/writers.h"
#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/hostile_texts.h"
#include "slave_builder/slave_builder.h"
#if !defined(_WIN32)
#include "tests/deep_tree.h"
#endif
#include "tests/custom_streams.h"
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

// The separator a walk joins names with below a scratch folder, which is the system's own path:
// on Windows the one a PATH last holds.
#if defined(_WIN32)
const std::string SEPARATOR = "\\";
#else
const std::string SEPARATOR = "/";
#endif

TEST(Scan, ExitsWithTheWorstOfWhatItMetAndNamesEachFailure) {
    const std::string top = collection("statuses");
    const std::string slave = top + SEPARATOR + "Game" + SEPARATOR + "Game.slave";
    const std::string info = top + SEPARATOR + "Game" + SEPARATOR + "Game.info";
    const std::string no_slave = scratch_path("none.slave");
    ASSERT_TRUE(write_file(no_slave, bytes_of("abc")));
    const std::string absent = scratch_path("absent.slave");
    const std::string empty = scratch_path("empty_folder");
    std::filesystem::create_directories(empty);
    const std::string no_slaves = scratch_path("no_slaves");
    std::filesystem::create_directories(no_slaves + "/Game");
    ASSERT_TRUE(write_file(no_slaves + "/Game/Game.info", bytes_of("icon")));
    ASSERT_TRUE(write_file(no_slaves + "/Game/Readme", bytes_of("text")));
    const std::string header = "path\toutcome\n";
    const std::vector<std::string> path_and_outcome = {"--fields=path,outcome"};
    auto args = [&](std::vector<std::string> more) {
        more.insert(more.begin(), path_and_outcome.begin(), path_and_outcome.end());
        return more;
    };
    const StatusCase cases[] = {
        {"a folder's slaves", args({top}), 0, header + slave + "\tslave\n", ""},
        {"--all: the other slaves of a folder too, and no file that is none", args({"--all", top}),
         0,
         header + slave + "\tslave\n" + top + SEPARATOR + "Game" + SEPARATOR + "Other.bin\tslave\n",
         ""},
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
        {"a hyphen alone is a path", args({"-", slave}), 2,
         header + "-\tunreadable\n" + slave + "\tslave\n",
         SCAN + ": -: Couldn't open file: No such file or directory\n"},
        {"an empty folder: no slave found", args({empty}), 1, header, ""},
        {"a folder of files that are no slaves: no slave found", args({"--all", no_slaves}), 1,
         header, ""},
        {"a slave beside an empty folder", args({empty, slave}), 0, header + slave + "\tslave\n",
         ""},
        {"an unreadable file among slaves", args({slave, absent, top}), 2,
         header + slave + "\tslave\n" + absent + "\tunreadable\n" + slave + "\tslave\n",
         SCAN + ": " + absent + ": Couldn't open file: No such file or directory\n"},
        {"--outcome keeps its rows; the status tells of every file",
         args({"--outcome=slave", no_slave, absent, slave}), 2, header + slave + "\tslave\n",
         SCAN + ": " + absent + ": Couldn't open file: No such file or directory\n"},
        {"--outcome of two outcomes",
         args({"--outcome=unreadable,not-a-slave", no_slave, absent, slave}), 2,
         header + no_slave + "\tnot-a-slave\n" + absent + "\tunreadable\n",
         SCAN + ": " + absent + ": Couldn't open file: No such file or directory\n"},
        {"--outcome that keeps no row of a run that found a slave",
         args({"--outcome=unreadable", top}), 0, header, ""},
        {"--outcome that keeps every row of a run that found none",
         args({"--outcome=not-a-slave", no_slave}), 1, header + no_slave + "\tnot-a-slave\n", ""},
        {"-H: no heading line", args({"-H", slave, info}), 1,
         slave + "\tslave\n" + info + "\tnot-a-slave\n", ""},
        {"-H of an empty walk: nothing at all", args({"-H", empty}), 1, "", ""},
        {"--sort holds the rows; the messages come as files are met",
         args({"--sort=-path", slave, absent, info}), 2,
         header + slave + "\tslave\n" + info + "\tnot-a-slave\n" + absent + "\tunreadable\n",
         SCAN + ": " + absent + ": Couldn't open file: No such file or directory\n"},
        {"-r without --sort: the walk's order reversed", args({"-r", info, slave}), 1,
         header + slave + "\tslave\n" + info + "\tnot-a-slave\n", ""},
        {"--version", {"--version"}, 0, SCAN + " (Pellmor) " PELLMOR_VERSION_TEXT "\n", ""},
        {"-V", {"-V"}, 0, SCAN + " (Pellmor) " PELLMOR_VERSION_TEXT "\n", ""},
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

// The line that follows every fault of the command line.
const std::string TRY_HELP = "Try '" + SCAN + " --help'.\n";

struct WrongCase {
    const char* name;
    std::vector<std::string> args;
    std::string said;  // the one line after the program's name and ": "
};

TEST(Scan, AWrongOptionGivesOneLineNamingItAndStatusTwo) {
    const WrongCase cases[] = {
        {"an unknown long option", {"--bogus", "x"}, "unknown option '--bogus'"},
        {"an unknown long option with a value", {"--bogus=x"}, "unknown option '--bogus'"},
        {"an unknown short option", {"-x"}, "unknown option '-x'"},
        {"an unknown letter among bundled ones", {"-aXH"}, "unknown option '-X'"},
        {"an unknown letter after an option with a value",
         {"--format=tsv", "-aX"},
         "unknown option '-X'"},
        {"an abbreviation that more than one option begins",
         {"--f=json"},
         "ambiguous option '--f'; did you mean --format, --fields, --follow?"},
        {"a value for an option that takes none",
         {"--all=yes"},
         "no value is taken by option '--all'"},
        {"a value for an abbreviated option that takes none",
         {"--no-h=yes"},
         "no value is taken by option '--no-header'"},
        {"a long option missing its value", {"--format"}, "missing value for option '--format'"},
        {"an abbreviated option missing its value", {"--sor"}, "missing value for option '--sort'"},
        {"a short option missing its value", {"-Ho"}, "missing value for option '-o'"},
        {"an unknown format",
         {"--format=xml"},
         "unknown format 'xml'; the formats are table, tsv, csv, json, jsonl"},
        {"an unknown format after -f",
         {"-fJSON"},
         "unknown format 'JSON'; the formats are table, tsv, csv, json, jsonl"},
        {"a field that begins two",
         {"--fields=path,expansion"},
         "unknown field 'expansion'; did you mean expansion_memory, expansion_optional?"},
        {"a field named in capitals",
         {"--fields=PATH"},
         "unknown field 'PATH'; did you mean path?"},
        {"a field that a name holds",
         {"-o", "loader"},
         "unknown field 'loader'; did you mean game_loader, game_loader_offset?"},
        {"a field two letters swapped",
         {"--fields=titel"},
         "unknown field 'titel'; did you mean title?"},
        {"a field one edit from two",
         {"--fields=exit_kez"},
         "unknown field 'exit_kez'; did you mean exit_key?"},
        {"a field near none", {"--fields=zzzz"}, "unknown field 'zzzz'"},
        {"an empty field", {"--fields=path,,title"}, "unknown field ''"},
        {"an unknown field to sort by, after its '-'",
         {"--sort=-titel"},
         "unknown field 'titel'; did you mean title?"},
        {"an unknown outcome",
         {"--outcome=slave,slaves"},
         "unknown outcome 'slaves'; the outcomes are slave, not-a-slave, unreadable"},
    };
    for (const WrongCase& c : cases) {
        const ProgramRun run = scan(c.args);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, SCAN + ": " + c.said + "\n" + TRY_HELP) << c.name;
    }
}

TEST(Scan, HelpNamesEveryOptionAndFieldAndTellsEveryStatus) {
    const ProgramRun help = scan({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    ASSERT_EQ(help.out.rfind("Usage: " + SCAN + " [OPTION]... [PATH]...\n", 0), 0u) << help.out;
    for (const Field& field : FIELDS)
        EXPECT_NE(help.out.find("\n  " + std::string(field.name) + " "), std::string::npos)
            << field.name;
    const char* options[] = {"-f, --format=FORMAT",
                             "-o, --fields=LIST",
                             "-s, --sort=LIST",
                             "-r, --reverse",
                             "--outcome=LIST",
                             "-a, --all",
                             "-L, --follow",
                             "-H, --no-header",
                             "-h, --help",
                             "-V, --version",
                             "--  "};
    for (const char* option : options)
        EXPECT_NE(help.out.find(std::string("  ") + option), std::string::npos) << option;
    for (const char* status : {"2 for a wrong option", "1 when no slave was found", "else 0."})
        EXPECT_NE(help.out.find(status), std::string::npos) << status;
}

// Windows' programs show their help for "/?"; elsewhere it is a path like any other.
TEST(Scan, ASlashAndQuestionMarkAloneShowTheHelpOnWindows) {
    const ProgramRun run = scan({"/?"});
#if defined(_WIN32)
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, scan({"--help"}).out);
    EXPECT_EQ(run.err, "");
#else
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, SCAN + ": /?: Couldn't open file: No such file or directory\n");
#endif
    // Beside another argument it is a path on every system.
    const ProgramRun beside = scan({"--fields=path", "/?"});
    EXPECT_EQ(beside.status, 2);
    EXPECT_EQ(beside.out, "path\n/?\n");
}

// Each spelling of an option, run as the canonical one is: the same output, status and messages.
struct SpellingCase {
    std::vector<std::string> spelt;
    std::vector<std::string> canonical;
};

TEST(Scan, TakesEveryOptionInEachOfItsSpellings) {
    const std::string top = collection("spellings");
    const std::string other = top + "/Game/Other.bin";
    const SpellingCase cases[] = {
        {{"--format", "json", top}, {"--format=json", top}},
        {{"-f", "json", top}, {"--format=json", top}},
        {{"-fjson", top}, {"--format=json", top}},
        {{"--form=json", top}, {"--format=json", top}},
        {{"--for", "csv", top}, {"--format=csv", top}},
        {{"--fields", "title,path", top}, {"--fields=title,path", top}},
        {{"-o", "title,path", top}, {"--fields=title,path", top}},
        {{"-otitle,path", top}, {"--fields=title,path", top}},
        {{"--fi=title", top}, {"--fields=title", top}},
        {{"-s", "-path", top, other}, {"--sort=-path", top, other}},
        {{"-s-path", top, other}, {"--sort=-path", top, other}},
        {{"--so", "-path", top, other}, {"--sort=-path", top, other}},
        {{"--sort", "path", "--reverse", top, other}, {"--sort=-path", top, other}},
        {{"--sort=path", "--rev", top, other}, {"--sort=-path", top, other}},
        {{"-rs", "path", top, other}, {"--sort=-path", top, other}},
        {{"--outcome", "slave", top, other}, {"--outcome=slave", top, other}},
        {{"--out=slave", top, other}, {"--outcome=slave", top, other}},
        {{"-a", top}, {"--all", top}},
        {{"--al", top}, {"--all", top}},
        {{"-aH", top}, {"--all", "--no-header", top}},
        {{"-Ha", top}, {"--all", "--no-header", top}},
        {{"-H", "-a", top}, {"--all", "--no-header", top}},
        {{"--no-h", top}, {"--no-header", top}},
        {{"--no-a", top}, {"--no-archives", top}},
        {{"-aHfcsv", "-opath", top},
         {"--all", "--no-header", "--format=csv", "--fields=path", top}},
        {{"-L", top}, {"--follow", top}},
        {{"--fol", top}, {"--follow", top}},
        {{"-h"}, {"--help"}},
        {{"--he"}, {"--help"}},
        {{"-V"}, {"--version"}},
        {{"--v"}, {"--version"}},
        {{top, "--format=json"}, {"--format=json", top}},
        {{"--", "-"}, {"-"}},
        {{"--format=json", "--format=csv", top}, {"--format=csv", top}},
        {{"--fields=path", "--fields=title", top}, {"--fields=title", top}},
    };
    for (const SpellingCase& c : cases) {
        std::string spelt;
        for (const std::string& arg : c.spelt)
            spelt += " " + arg;
        const ProgramRun want = scan(c.canonical);
        const ProgramRun run = scan(c.spelt);
        EXPECT_EQ(run.status, want.status) << spelt;
        EXPECT_EQ(run.out, want.out) << spelt;
        EXPECT_EQ(run.err, want.err) << spelt;
        EXPECT_FALSE(want.out.empty()) << spelt;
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
        // a pipe whose reader has gone, which ends the run as quietly as SIGPIPE does elsewhere.
#if defined(_WIN32)
        EXPECT_EQ(run.err, "") << format;
#else
        EXPECT_EQ(run.err, SCAN + ": cannot write to standard output: No space left on device\n")
            << format;
#endif
    }
}

// A reader that closes the pipe early, as `more` does when quit, ends the run at once (the file
// after the folder is never named) and without a word, with status 2.
TEST(Scan, OnWindowsAPipeClosedByItsReaderEndsTheRunAtOnceAndQuietly) {
#if !defined(_WIN32)
    GTEST_SKIP() << "elsewhere SIGPIPE ends the program, as it ends find and grep";
#else
    const std::string top = scratch_path("closed_pipe");
    std::filesystem::create_directories(top);
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(write_file(top + "/" + std::to_string(i) + ".slave", a_slave()));
    const std::vector<std::string> args = {"--fields=path", top,
                                           scratch_path("closed_pipe_absent.slave")};
    const std::string whole = scan(args).out;
    ASSERT_GT(whole.size(), 100000u);
    RunOptions options;
    options.reader_closes_after = 100;
    const ProgramRun run = scan(args, options);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, whole.substr(0, 100));
    EXPECT_EQ(run.err, "");
#endif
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
            const std::string name = '/' + std::to_string(i).append(".slave");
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
    // A folder met while it was away is a folder that could not be read, a row of its own; one
    // met as a link is passed over. Every record of a file is of a file inside.
    EXPECT_TRUE(run.status == 0 || run.status == 2) << run.status;
    std::size_t records = 0;
    std::size_t start = run.out.find('\n') + 1;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = run.out.substr(start, end - start);
        const std::string fields = line.substr(line.find('\t'));
        const bool inside = fields == "\tslave\t\tInside";
        EXPECT_TRUE(inside ||
                    fields == "\tunreadable\tCouldn't read folder: No such file or directory\t")
            << line;
        records += inside ? 1 : 0;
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

// A name that sets the window title and clears the screen, then a control that reverses what
// follows and a C1 control, both in UTF-8: as a file named so would reach the command line
// through a shell's *.
const std::string HOSTILE = "\x1B]0;PWNED\x07\x1B[2J\xE2\x80\xAE\xC2\x9B";
const std::string HOSTILE_UTF8 = "^[]0;PWNED^G^[[2J<U+202E><C2><9B>";
const std::string HOSTILE_OTHER = "^[]0;PWNED^G^[[2J\xE2<80>\xAE\xC2<9B>";

struct HostileArgumentCase {
    const char* name;
    std::vector<std::string> args;  // %H% stands for HOSTILE
    std::string before;             // what standard output has before the message
    std::string said;               // after the program's name and ": "; %H% as it is shown
    bool try_help;                  // the line that points to --help follows
};

std::string with_hostile(std::string text, const std::string& shown) {
    const std::string key = "%H%";
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), shown);
    return text;
}

TEST(Scan, EveryMessageShowsAHostileArgumentOnATerminalAndPassesItThroughAPipe) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows takes no such names, and runs the program with no pseudo-terminal";
#endif
    const std::string absent = scratch_path("absent%H%.slave");
    const HostileArgumentCase cases[] = {
        {"an unknown option", {"--%H%.slave"}, "", "unknown option '--%H%.slave'", true},
        {"an unknown format",
         {"--format=%H%"},
         "",
         "unknown format '%H%'; the formats are table, tsv, csv, json, jsonl",
         true},
        {"an unknown field", {"--fields=path,%H%,title"}, "", "unknown field '%H%'", true},
        {"an unknown field to sort by", {"-s", "%H%"}, "", "unknown field '%H%'", true},
        {"a file that is not there",
         {"--format=tsv", "--fields=outcome", absent},
         "outcome\nunreadable\n",
         absent + ": Couldn't open file: No such file or directory",
         false},
    };
    struct Shown {
        const char* locale;  // empty: through a pipe
        const std::string& hostile;
    };
    const Shown shown[] = {
        {"LANG=C.UTF-8", HOSTILE_UTF8}, {"LANG=C", HOSTILE_OTHER}, {"", HOSTILE}};
    for (const HostileArgumentCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(with_hostile(arg, HOSTILE));
        for (const Shown& how : shown) {
            const std::string locale = *how.locale != '\0' ? how.locale : "LANG=C.UTF-8";
            RunOptions options;
            options.output = *how.locale != '\0' ? TO_TERMINAL : TO_PIPE;
            options.locale = {locale};
            const ProgramRun run = scan(args, options);
            const std::string where = std::string(c.name) +
                                      (*how.locale != '\0' ? " on a terminal, " : " in a pipe, ") +
                                      locale;
            ASSERT_EQ(run.failure, "") << where;
            EXPECT_EQ(run.status, 2) << where;
            EXPECT_EQ(run.out, c.before + SCAN + ": " + with_hostile(c.said, how.hostile) + "\n" +
                                   (c.try_help ? TRY_HELP : ""))
                << where;
        }
    }
}

TEST(Scan, TheDefaultFormatIsTheTableOnAnyTerminalAndTsvElsewhere) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows runs the program with no pseudo-terminal";
#endif
    const std::string slave = collection("default_format") + "/Game/Game.slave";
    struct DefaultCase {
        const char* name;
        Output output;
        std::vector<std::string> locale;
        std::string first_line;
    };
    // The path's column as wide as the path, on a terminal that has room for it.
    const std::string table = "path" + std::string(slave.size() - 4 + 2, ' ') + "outcome\n";
    const DefaultCase cases[] = {
        {"a UTF-8 terminal", TO_TERMINAL, {"LANG=C.UTF-8"}, table},
        {"a terminal under LC_ALL=C", TO_TERMINAL, {"LC_ALL=C", "LANG=C.UTF-8"}, table},
        {"a terminal of no locale set", TO_TERMINAL, {"LANG="}, table},
        {"a pipe", TO_PIPE, {"LANG=C.UTF-8"}, "path\toutcome\n"},
    };
    for (const DefaultCase& c : cases) {
        RunOptions options;
        options.output = c.output;
        options.locale = c.locale;
        options.terminal_columns = static_cast<unsigned short>(slave.size() + 20);
        const ProgramRun run = scan({"--fields=path,outcome", slave}, options);
        ASSERT_EQ(run.failure, "") << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.first_line) << c.name;
    }
}

struct ColumnsCase {
    const char* name;
    Output output;
    unsigned short terminal;         // the terminal's width; 0 for none
    std::vector<std::string> extra;  // COLUMNS, where it is set
    std::size_t width;               // the table's width
};

// The table takes its width from COLUMNS as ls does, through a pipe too, and else from the
// terminal, or 80: a title too long for any of them fills the line to that width exactly.
TEST(Scan, TheTableIsAsWideAsColumnsSaysOrTheTerminal) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows runs the program with no pseudo-terminal";
#endif
    SlaveFixture f;
    f.header.version = 10;
    f.title_text = std::string(300, 'T');
    const std::string path = scratch_path("columns.slave");
    ASSERT_TRUE(write_file(path, build_slave(f)));
    const ColumnsCase cases[] = {
        {"a pipe and COLUMNS", TO_PIPE, 0, {"COLUMNS=200"}, 200},
        {"a pipe and no COLUMNS", TO_PIPE, 0, {}, 80},
        {"a pipe and a COLUMNS of no number", TO_PIPE, 0, {"COLUMNS=wide"}, 80},
        {"a pipe and a COLUMNS of zero", TO_PIPE, 0, {"COLUMNS=0"}, 80},
        {"a terminal", TO_TERMINAL, 100, {}, 100},
        {"a terminal and COLUMNS", TO_TERMINAL, 100, {"COLUMNS=50"}, 50},
        {"a terminal and an empty COLUMNS", TO_TERMINAL, 100, {"COLUMNS="}, 100},
    };
    for (const ColumnsCase& c : cases) {
        RunOptions options;
        options.output = c.output;
        options.terminal_columns = c.terminal;
        options.locale = {"LANG=C.UTF-8"};
        options.locale.insert(options.locale.end(), c.extra.begin(), c.extra.end());
        const ProgramRun run = scan({"--format=table", "--fields=outcome,title", path}, options);
        ASSERT_EQ(run.failure, "") << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        // The outcome's seven columns, the gap, and the title cut to the rest with its ellipsis.
        EXPECT_EQ(run.out,
                  "outcome  title\nslave    " + std::string(c.width - 10, 'T') + "\xE2\x80\xA6\n")
            << c.name;
    }
}

// A walk longer than the rows the table holds back: the table is laid out by the first rows,
// and a later, wider title is cut to the widths they chose.
TEST(Scan, TheTableIsLaidOutByItsFirstRowsAndThenStreams) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows runs the program with no pipe and no locale of the test's choosing; "
                    "the layout is the writers' own, tested on every host";
#endif
    const std::string top = scratch_path("table_streams");
    std::filesystem::create_directories(top);
    SlaveFixture f;
    f.header.version = 10;
    f.title_text = "T";
    const Bytes short_title = build_slave(f);
    // A000.slave and on, which the walk takes in this order, before Z.slave.
    for (std::size_t i = 0; i < TABLE_HOLD_ROWS; ++i) {
        const std::string name = "/A" + std::to_string(1000 + i).substr(1) + ".slave";
        ASSERT_TRUE(write_file(top + name, short_title));
    }
    f.title_text = "A much longer title";
    ASSERT_TRUE(write_file(top + "/Z.slave", build_slave(f)));
    RunOptions options;
    options.output = TO_PIPE;
    options.locale = {"LANG=C.UTF-8"};
    const ProgramRun run = scan({"--format=table", "--fields=title,outcome", top}, options);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, 0);
    std::string expected = "title  outcome\n";
    for (std::size_t i = 0; i < TABLE_HOLD_ROWS; ++i)
        expected += "T      slave\n";
    expected += "A mu\xE2\x80\xA6  slave\n";
    EXPECT_EQ(run.out, expected);
}

// --all passes over a file larger than its bound, and inspects one of the bound's size.
TEST(Scan, AllTakesAFileOfItsBoundAndNotOneByteMore) {
    const std::string top = scratch_path("all_bound");
    std::filesystem::create_directories(top);
    const std::string at_bound = top + "/at_bound.bin";
    const std::string past_bound = top + "/past_bound.bin";
    for (const std::string& path : {at_bound, past_bound})
        ASSERT_TRUE(write_file(path, a_slave())) << path;
    std::filesystem::resize_file(at_bound, ALL_SIZE_BOUND);
    std::filesystem::resize_file(past_bound, ALL_SIZE_BOUND + 1);
    const ProgramRun run = scan({"--all", "--fields=outcome,size", top});
    std::filesystem::remove(at_bound);
    std::filesystem::remove(past_bound);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "outcome\tsize\nslave\t16777216\n");
    EXPECT_EQ(run.err, "");
}

TEST(Scan, AWriteThatFailsAtTheLastFlushGivesTheMessageAndStatusTwo) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no bound on the size of a process's files";
#endif
    // The field names and the first record are written at once, the others only at the end: a
    // bound between the two makes the last flush the one that fails.
    constexpr unsigned long BOUND = 1024;
    const std::string slave = collection("last_flush") + "/Game/Game.slave";
    std::vector<std::string> args = {"--fields=path"};
    std::string whole = "path\n";
    while (whole.size() < 3 * BOUND) {
        args.push_back(slave);
        whole += slave + "\n";
    }
    ASSERT_LT(("path\n" + slave + "\n").size(), BOUND);
    EXPECT_EQ(scan(args).out, whole);
    RunOptions options;
    options.file_size_bound = BOUND;
    const ProgramRun run = scan(args, options);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, whole.substr(0, BOUND));
    EXPECT_EQ(run.err, SCAN + ": cannot write to standard output: File too large\n");
}

// Every folder the walk passes over is a row of its own, in every format, besides its line on
// standard error: one that cannot be read, and with -L one already on the way down.

// One format's run: its options, and what its standard output must hold, FOLDER standing for the
// folder's path and REASON for why it was passed over.
struct FolderRowCase {
    const char* format;
    std::string out;  // the whole output, where `whole`; else a part of it
    bool whole;
};

const FolderRowCase FOLDER_ROW_CASES[] = {
    {"tsv", "path\toutcome\treason\nSLAVE\tslave\t\nFOLDER\tunreadable\tREASON\n", true},
    {"csv", "path,outcome,reason\r\nSLAVE,slave,\r\nFOLDER,unreadable,REASON\r\n", true},
    {"jsonl", "\n{\"path\": \"FOLDER\", \"outcome\": \"unreadable\", \"reason\": \"REASON\"}\n",
     false},
    {"json", ",\n{\"path\": \"FOLDER\", \"outcome\": \"unreadable\", \"reason\": \"REASON\"}\n]\n",
     false},
};

std::string with_row(std::string text, const std::string& slave, const std::string& folder,
                     const std::string& reason) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"SLAVE", slave},
                                      {"FOLDER", folder},
                                      {"REASON", reason}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value);
    }
    return text;
}

// A run of the scan with the given arguments after its name, and the name its lines start with.
using ScanRunner = std::function<ProgramRun(const std::vector<std::string>&)>;

// Runs the scan of `top` in every format through `scan` with `more` options, and holds each
// output to its row of `folder` passed over for `reason` after the one slave `slave`, and
// standard error to that folder's line after `name`; the table too where `table` says so.
void expect_folder_rows(const ScanRunner& scan, const std::string& name,
                        const std::vector<std::string>& more, const std::string& top,
                        const std::string& slave, const std::string& folder,
                        const std::string& reason, bool table_too = true) {
    const auto args = [&](const std::string& format, const std::string& fields) {
        std::vector<std::string> all = more;
        all.push_back("--format=" + format);
        all.push_back("--fields=" + fields);
        all.push_back(top);
        return all;
    };
    const std::string line = name + ": " + folder + ": " + reason + "\n";
    for (const FolderRowCase& c : FOLDER_ROW_CASES) {
        const ProgramRun run = scan(args(c.format, "path,outcome,reason"));
        ASSERT_EQ(run.failure, "") << c.format;
        EXPECT_EQ(run.status, 2) << c.format;
        const std::string expected = with_row(c.out, slave, folder, reason);
        if (c.whole) {
            EXPECT_EQ(run.out, expected) << c.format;
        } else {
            EXPECT_NE(run.out.find(expected), std::string::npos) << c.format << "\n" << run.out;
        }
        EXPECT_EQ(run.err, line) << c.format;
    }
    if (!table_too)
        return;
    // The table cuts a long path to its column; the outcome and the reason come whole.
    const ProgramRun table = scan(args("table", "outcome,reason"));
    EXPECT_EQ(table.status, 2);
    const std::size_t outcome = table.out.find("\nunreadable ");
    ASSERT_NE(outcome, std::string::npos) << table.out;
    const std::size_t end = table.out.find('\n', outcome + 1);
    const std::string row = table.out.substr(outcome + 1, end - outcome - 1);
    EXPECT_EQ(row.substr(row.find_first_not_of(' ', std::strlen("unreadable"))), reason) << row;
    EXPECT_EQ(table.err, line);
}

TEST(ScanFolderRows, AFolderThatCannotBeReadIsARowInEveryFormat) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows takes no mode that shuts a folder to its owner";
#else
    if (runs_under_emulator())
        GTEST_SKIP() << "the program runs through an emulator, and setpriv would start that";
    const std::string top = scratch_path("rows_locked");
    std::filesystem::create_directories(top + "/a");
    std::filesystem::create_directories(top + "/locked");
    ASSERT_TRUE(write_file(top + "/a/a.slave", a_slave()));
    ASSERT_TRUE(write_file(top + "/locked/b.slave", a_slave()));
    chmod((top + "/locked").c_str(), 0);
    // Root reads every folder: the program runs as nobody instead, where it can.
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) {
            chmod((top + "/locked").c_str(), 0755);
            GTEST_SKIP() << "root, and no setpriv to run the program as another user";
        }
        prefix = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const ScanRunner as_nobody = [&](const std::vector<std::string>& args) {
        if (prefix.empty())
            return scan(args);
        RunOptions options;
        options.binary = "/usr/bin/setpriv";
        std::vector<std::string> all = prefix;
        all.push_back(SCAN);
        all.insert(all.end(), args.begin(), args.end());
        return run_pellmor_process(all, options);
    };
    // The build or the scratch folder may lie in a folder closed to other users.
    const ProgramRun reached = as_nobody({"--fields=path", top + "/a"});
    if (reached.status != 0 || reached.out != "path\n" + top + "/a/a.slave\n") {
        chmod((top + "/locked").c_str(), 0755);
        GTEST_SKIP() << "the user nobody cannot run the program on the scratch folder here: "
                     << reached.out << reached.err << reached.failure;
    }
    expect_folder_rows(as_nobody, SCAN, {}, top, top + "/a/a.slave", top + "/locked",
                       "Couldn't read folder: Permission denied");
    chmod((top + "/locked").c_str(), 0755);
#endif
}

TEST(ScanFolderRows, FollowingLinksAFolderLoopIsARowInEveryFormatAndTheWalkEnds) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows makes links only with a right the tests need not have";
#else
    // A link back to the top, below a folder reached through a link to it from outside.
    const std::string top = scratch_path("rows_loop");
    const std::string outside = scratch_path("rows_loop_outside");
    std::filesystem::create_directories(top);
    std::filesystem::create_directories(outside);
    ASSERT_TRUE(write_file(outside + "/a.slave", a_slave()));
    std::filesystem::create_directory_symlink(outside, top + "/linked");
    std::filesystem::create_directory_symlink(top, outside + "/top");
    for (const char* follow : {"-L", "--follow"}) {
        SCOPED_TRACE(follow);
        expect_folder_rows([](const std::vector<std::string>& args) { return scan(args); }, SCAN,
                           {follow}, top, top + "/linked/a.slave", top + "/linked/top",
                           "folder loop");
    }
    // Without it, no link to a folder is followed: no row, no line, and status 1, for no slave
    // was found.
    const ProgramRun plain = scan({"--fields=path,outcome,reason", top});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "path\toutcome\treason\n");
    EXPECT_EQ(plain.err, "");
#endif
}

// The scan run in this process, its output to a stream that removes the folder `gone` once the
// first slave's row has reached it, after the walk listed the folder and before it went in.
ProgramRun scan_removing(const std::vector<std::string>& args, const std::string& gone) {
    ProgramRun run;
    bool removed = false;
    std::FILE* out = sink_watching_writes(&run.out, [&](const std::string& written) {
        if (!removed && written.find("slave") != std::string::npos) {
            std::filesystem::remove_all(gone);
            removed = true;
        }
    });
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        run.failure = "no stream to watch";
        return run;
    }
    std::vector<std::string> words = {"pellmor-scan"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    run.status = run_scan(static_cast<int>(words.size()), argv.data(), out, err);
    std::fclose(out);
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;)
        run.err += static_cast<char>(c);
    std::fclose(err);
    if (!removed)
        run.failure = "the folder was never removed";
    return run;
}

TEST(ScanFolderRows, AFolderRemovedDuringTheWalkIsARowInEveryFormat) {
    if (!custom_streams_available())
        GTEST_SKIP() << "this C library makes no stream that watches its writes";
    const std::string top = scratch_path("rows_removed");
    std::filesystem::create_directories(top + "/a");
    ASSERT_TRUE(write_file(top + "/a/a.slave", a_slave()));
    expect_folder_rows(
        [&](const std::vector<std::string>& args) {
            // Made again for each run, to be removed again.
            std::filesystem::create_directories(top + "/b");
            EXPECT_TRUE(write_file(top + "/b/b.slave", a_slave()));
            return scan_removing(args, top + "/b");
        },
        // One read at a time, the walk goes into b only once a's row is written.
        "pellmor-scan", {"-j", "1"}, top, top + "/a/a.slave", top + "/b",
        "Couldn't read folder: No such file or directory",
        // The table holds its first rows back to measure them: no write of a's row comes
        // before b is listed, to remove b at.
        false);
    // With reads in flight the walk may have gone into b before a's row is written: then b's
    // file is listed instead of b's row, read or gone before its open; or a thread listing
    // ahead opened b before the removal and read its entries after, when none was left, and b
    // gives nothing. Nothing else.
    for (const char* jobs : {"2", "64"}) {
        std::filesystem::create_directories(top + "/b");
        ASSERT_TRUE(write_file(top + "/b/b.slave", a_slave()));
        const ProgramRun run =
            scan_removing({"-j", jobs, "--fields=path,outcome,reason", top}, top + "/b");
        ASSERT_EQ(run.failure, "") << jobs;
        const std::string head = "path\toutcome\treason\n" + top + "/a/a.slave\tslave\t\n";
        const std::string gone = "Couldn't read folder: No such file or directory";
        const std::string file_gone = "Couldn't open file: No such file or directory";
        if (run.status == 0 && run.out == head) {
            EXPECT_EQ(run.err, "") << jobs;
        } else if (run.status == 2 && run.out.find("b.slave") == std::string::npos) {
            EXPECT_EQ(run.out, head + top + "/b\tunreadable\t" + gone + "\n") << jobs;
            EXPECT_EQ(run.err, "pellmor-scan: " + top + "/b: " + gone + "\n") << jobs;
        } else if (run.status == 2) {
            EXPECT_EQ(run.out, head + top + "/b/b.slave\tunreadable\t" + file_gone + "\n") << jobs;
            EXPECT_EQ(run.err, "pellmor-scan: " + top + "/b/b.slave: " + file_gone + "\n") << jobs;
        } else {
            EXPECT_EQ(run.status, 0) << jobs;
            EXPECT_EQ(run.out, head + top + "/b/b.slave\tslave\t\n") << jobs;
            EXPECT_EQ(run.err, "") << jobs;
        }
    }
}

TEST(ProgressLine, TakesTheWidestFormThatFitsAndNoneWhereNoneFits) {
    struct LineCase {
        const char* name;
        const char* program;
        Display display;
        std::size_t width;
        std::string line;
        std::size_t columns;
    };
    const std::string named = "pellmor-scan: 103512 files looked at, 2001 slaves found";
    const std::string counts = "103512 files looked at, 2001 slaves found";
    const std::string short_form = "103512 files, 2001 slaves";
    const std::string wide_name = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";  // six columns
    const LineCase cases[] = {
        {"a wide terminal", "pellmor-scan", DISPLAY_UTF8, 200, named, 55},
        {"a column to spare", "pellmor-scan", DISPLAY_UTF8, 56, named, 55},
        {"as wide as the named line", "pellmor-scan", DISPLAY_UTF8, 55, counts, 41},
        {"a column to spare for the counts", "pellmor-scan", DISPLAY_UTF8, 42, counts, 41},
        {"as wide as the counts", "pellmor-scan", DISPLAY_UTF8, 41, short_form, 25},
        {"a column to spare for the short form", "pellmor-scan", DISPLAY_UTF8, 26, short_form, 25},
        {"as wide as the short form", "pellmor-scan", DISPLAY_UTF8, 25, "", 0},
        {"five columns, which would cut a count", "pellmor-scan", DISPLAY_UTF8, 5, "", 0},
        {"one column", "pellmor-scan", DISPLAY_UTF8, 1, "", 0},
        {"a terminal that does not say, as wide as the table takes it", "pellmor-scan",
         DISPLAY_UTF8, 0, named, 55},
        {"a name of controls is shown, and counts as shown", "pell\x1B]0;x\x07", DISPLAY_UTF8, 56,
         "pell^[]0;x^G: 103512 files looked at, 2001 slaves found", 55},
        {"a name reversing what follows", "pell\xE2\x80\xAEmor", DISPLAY_UTF8, 59,
         "pell<U+202E>mor: 103512 files looked at, 2001 slaves found", 58},
        {"wide letters take two columns each, not their bytes", wide_name.c_str(), DISPLAY_UTF8, 50,
         wide_name + ": " + counts, 49},
        {"the same name where a letter is a byte", wide_name.c_str(), DISPLAY_TERMINAL, 50, counts,
         41},
    };
    for (const LineCase& c : cases) {
        std::size_t columns = 1000;
        EXPECT_EQ(progress_line(c.program, 103512, 2001, c.display, c.width, &columns), c.line)
            << c.name;
        EXPECT_EQ(columns, c.columns) << c.name;
    }
}

#if !defined(_WIN32)

// Paths of files that are not there, each of which gets a record and a message, so many that
// their records and their messages each fill a pipe or a terminal that is not read.
std::vector<std::string> absent_paths() {
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i)
        paths.push_back(scratch_path("not_there/" + std::to_string(i) + ".slave"));
    return paths;
}

// The messages pellmor-scan gives for `paths`, which are not there.
std::string absent_messages(const std::vector<std::string>& paths) {
    std::string said;
    for (const std::string& path : paths)
        said += SCAN + ": " + path + ": Couldn't open file: No such file or directory\n";
    return said;
}

struct StandardError {
    std::string messages;               // each line as it stands once the progress is gone
    std::vector<std::string> progress;  // each progress line written, without its blanks
    bool cleared = true;                // the last line holds nothing once the run has ended
};

// Standard error as a terminal shows it in the end, and the progress lines written over it.
StandardError read_standard_error(const std::string& err) {
    StandardError seen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = err.find('\n', start);
        const std::string line = err.substr(start, end == std::string::npos ? end : end - start);
        std::size_t at = 0;
        for (std::size_t r; (r = line.find('\r', at)) != std::string::npos; at = r + 1) {
            const std::string written = line.substr(at, r - at);
            const std::size_t last = written.find_last_not_of(' ');
            if (last != std::string::npos)
                seen.progress.push_back(written.substr(0, last + 1));
        }
        if (end == std::string::npos) {
            seen.cleared = line.find_first_not_of(' ', at) == std::string::npos;
            return seen;
        }
        seen.messages += line.substr(at) + "\n";
        start = end + 1;
    }
}

// Whether `line` is "N files looked at, 0 slaves found" after `before`, N a number.
bool counts_files(const std::string& line, const std::string& before, const std::string& after) {
    if (line.rfind(before, 0) != 0 || line.size() < before.size() + after.size())
        return false;
    const std::string number =
        line.substr(before.size(), line.size() - before.size() - after.size());
    return line.compare(line.size() - after.size(), after.size(), after) == 0 && !number.empty() &&
           number.find_first_not_of("0123456789") == std::string::npos;
}

// The program waits in its writes to a terminal that is not read, so that the walk takes more
// than the progress line's second whatever the machine's speed; then the progress line shows.
TEST(ProgressLine, ShowsTheWidestFormThatFitsTheTerminalOrNone) {
    const std::vector<std::string> paths = absent_paths();
    struct WidthCase {
        unsigned short columns;
        std::string before;  // what the line has before the count of files; empty: no line
        std::string after;
    };
    const WidthCase cases[] = {
        {200, SCAN + ": ", " files looked at, 0 slaves found"},
        {30, "", " files, 0 slaves"},
        {5, "", ""},
        {1, "", ""},
    };
    for (const WidthCase& c : cases) {
        RunOptions options;
        options.output = TO_TERMINAL;
        options.stdout_to_file = true;
        options.terminal_columns = c.columns;
        options.unread_ms = 1500;
        const ProgramRun run = scan(paths, options);
        ASSERT_EQ(run.failure, "") << c.columns;
        EXPECT_EQ(run.status, 2) << c.columns;
        const StandardError err = read_standard_error(run.err);
        EXPECT_TRUE(err.messages == absent_messages(paths)) << c.columns;
        EXPECT_TRUE(err.cleared) << c.columns;
        if (c.after.empty()) {
            EXPECT_EQ(run.err.find('\r'), std::string::npos) << c.columns;
            continue;
        }
        ASSERT_FALSE(err.progress.empty()) << c.columns;
        for (const std::string& line : err.progress)
            EXPECT_TRUE(counts_files(line, c.before, c.after)) << c.columns << ": " << line;
    }
}

// Sorted rows wait for the walk's end; the progress line shows while they wait, and is gone
// before they are written.
TEST(ProgressLine, ShowsWhileSortedRowsWait) {
    std::vector<std::string> args = absent_paths();
    args.insert(args.begin(), {"--sort=-path", "--fields=path"});
    RunOptions options;
    options.output = TO_TERMINAL;
    options.stdout_to_file = true;
    options.terminal_columns = 200;
    options.unread_ms = 1500;
    const ProgramRun run = scan(args, options);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, 2);
    const StandardError err = read_standard_error(run.err);
    EXPECT_TRUE(err.messages == absent_messages(absent_paths()));
    EXPECT_TRUE(err.cleared);
    ASSERT_FALSE(err.progress.empty());
    for (const std::string& line : err.progress)
        EXPECT_TRUE(counts_files(line, SCAN + ": ", " files looked at, 0 slaves found")) << line;
    std::vector<std::string> paths = absent_paths();
    std::sort(paths.rbegin(), paths.rend());
    std::string rows = "path\n";
    for (const std::string& path : paths)
        rows += path + "\n";
    EXPECT_TRUE(run.out == rows) << run.out.substr(0, 200);
}

TEST(ProgressLine, WaitsItsSecond) {
    const std::string top = collection("quick_walk");
    RunOptions options;
    options.output = TO_TERMINAL;
    options.stdout_to_file = true;
    options.terminal_columns = 80;
    const ProgramRun run = scan({"--fields=path", top}, options);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "path\n" + top + "/Game/Game.slave\n");
    EXPECT_EQ(run.err, "");
}

// A walk that lasts, its records or its messages waiting in a pipe that is not read.
TEST(ProgressLine, NeverGoesToAStandardErrorThatIsAPipeOrAFile) {
    const std::vector<std::string> paths = absent_paths();
    RunOptions piped;
    piped.output = TO_PIPE;
    piped.unread_ms = 1500;
    const ProgramRun in_pipe = scan(paths, piped);
    ASSERT_EQ(in_pipe.failure, "");
    EXPECT_EQ(in_pipe.status, 2);
    EXPECT_EQ(in_pipe.out.find('\r'), std::string::npos);
    EXPECT_NE(in_pipe.out.find(absent_messages({paths.back()})), std::string::npos);

    RunOptions to_file = piped;
    to_file.stderr_to_file = true;
    const ProgramRun in_file = scan(paths, to_file);
    ASSERT_EQ(in_file.failure, "");
    EXPECT_EQ(in_file.status, 2);
    EXPECT_TRUE(in_file.err == absent_messages(paths));
    EXPECT_EQ(in_file.out.rfind("path\tmember\toutcome\t", 0), 0u);
}

#endif

}  // namespace
