// terminal_test.cc - the built program on a pseudo-terminal: what a terminal receives for a
// crafted slave, a crafted path and a crafted program name under a UTF-8 locale and another, and
// that a pipe or a file gets the same run's bytes as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;
#endif

#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/run_pellmor.h"
#include "tests/scratch.h"

namespace {

const std::string BANNER = "Pellmor v1.31 (03.08.2008) by the Pellmor authors\n\n";

// A slave whose every text tries something on a terminal: the window title, the clipboard,
// clearing the screen, moving the cursor, a carriage return over a line, a cursor report, a C1
// control sequence introducer and DEL; its copyright holds Latin-1 letters.
SlaveFixture crafted_slave() {
    SlaveFixture f;
    f.version = 16;
    f.exit_key = 0x59;
    f.subdir_text = "data\x1B[1A";
    f.no_cache_text = "\x1B]52;c;aGk=\x07";
    f.title_text = "Evil\x1B]0;title\x07Game";
    f.copyright_text = "\xA9 1990 J\xFCrgen";
    f.info_text = "Quit: F10\rQuit: Del\xFF\x1B[2J\x1B[6n";
    f.kickstart_name_text = "kick\x1B[21t.A500";
    f.tail = std::string(
        "\0$VER: Evil.slave 1.0 \x9B"
        "2J\x7F\0",
        27);
    return f;
}

// A file name that moves the cursor up, returns and starts a line of its own; it opens with a
// letter whose UTF-8 form holds the byte 9C.
const std::string CRAFTED_NAME =
    "\xC3\x9C"
    "ber\x1B[A\r\n           Exit key: Del.slave";

struct ReportLine {
    std::string bytes;  // as a pipe or a file gets it
    std::string utf8;   // as a terminal gets it under a UTF-8 locale
    std::string other;  // as a terminal gets it under another locale
};

// The crafted slave's report after the banner; %FOLDER% stands for the folder of the file.
const ReportLine CRAFTED_REPORT[] = {
    {"Evil\x1B]0;title\x07Game (c) \xA9 1990 J\xFCrgen\n",
     "Evil^[]0;title^GGame (c) \xC2\xA9 1990 J\xC3\xBCrgen\n",
     "Evil^[]0;title^GGame (c) \xA9 1990 J\xFCrgen\n"},
    {"Quit: F10\rQuit: Del\n\x1B[2J\x1B[6n\n\n", "Quit: F10^MQuit: Del\n^[[2J^[[6n\n\n",
     "Quit: F10^MQuit: Del\n^[[2J^[[6n\n\n"},
    {"Evil.slave 1.0 \x9B"
     "2J\x7F\n\n",
     "Evil.slave 1.0 <9B>2J^?\n\n", "Evil.slave 1.0 <9B>2J^?\n\n"},
    {"         Slave name: %FOLDER%\xC3\x9C"
     "ber\x1B[A\r\n           Exit key: Del.slave\n",
     "         Slave name: %FOLDER%\xC3\x9C"
     "ber^[[A^M^J           Exit key: Del.slave\n",
     "         Slave name: %FOLDER%\xC3<9C>ber^[[A^M^J           Exit key: Del.slave\n"},
    {"         Slave size: 178 bytes\n"
     "    Quandel Version: 16\n"
     "              Flags: $0 (0)\n"
     "        Base memory: $0 (0 KB)\n"
     "Fake Exec installed: None\n"
     "        Game Loader: $0 ($0 bytes from start of file)\n",
     "", ""},
    {"   Subdir for files: 'data\x1B[1A'\n", "   Subdir for files: 'data^[[1A'\n",
     "   Subdir for files: 'data^[[1A'\n"},
    {"   Files not cached: '\x1B]52;c;aGk=\x07'\n", "   Files not cached: '^[]52;c;aGk=^G'\n",
     "   Files not cached: '^[]52;c;aGk=^G'\n"},
    {"          Debug key: None\n"
     "           Exit key: F10\n"
     "   Expansion memory: None\n",
     "", ""},
    {"     Kickstart name: 'kick\x1B[21t.A500'\n", "     Kickstart name: 'kick^[[21t.A500'\n",
     "     Kickstart name: 'kick^[[21t.A500'\n"},
    {"     Kickstart size: $0\n"
     "      Kickstart crc: $0\n"
     "\n",
     "", ""},
};

enum Column { BYTES, UTF8, OTHER };

// The crafted report as `column` has it, with the folder put in; a line whose terminal forms are
// empty holds nothing a terminal would obey and is shown as it is.
std::string crafted_report(Column column, const std::string& folder) {
    std::string report = BANNER;
    for (const ReportLine& line : CRAFTED_REPORT) {
        const std::string& chosen = column == UTF8 ? line.utf8 : line.other;
        report += column == BYTES || chosen.empty() ? line.bytes : chosen;
    }
    const std::string key = "%FOLDER%";
    report.replace(report.find(key), key.size(), folder);
    return report;
}

// The folder part of `path`, separator included.
std::string folder_of(const std::string& path) {
    return path.substr(0, path.find_last_of("/\\") + 1);
}

// A file that is not standard output's terminal gets the crafted texts byte for byte. Windows
// refuses control characters in file names, so there the file has a plain name and only the
// slave's texts are crafted.
TEST(NotATerminal, GetsEveryByteOfACraftedSlaveAsItIs) {
#if defined(_WIN32)
    const std::string name = "Evil.slave";
#else
    const std::string name = CRAFTED_NAME;
#endif
    const std::string path = scratch_path(name);
    ASSERT_TRUE(write_file(path, build_slave(crafted_slave())));
    const ProgramRun run = run_pellmor_process({path});
    EXPECT_EQ(run.status, 0);
    std::string expected = crafted_report(BYTES, folder_of(path));
    const std::size_t at = expected.find(CRAFTED_NAME);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, CRAFTED_NAME.size(), name);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
}

#if !defined(_WIN32)

enum Output { ON_TERMINAL, ON_PIPE };

struct TerminalRun {
    int status = -1;  ///< the exit status, or 128 + the signal that ended the process
    std::string received;
    std::string failure;  ///< what went wrong in starting or reading, if anything
};

// Every variable of this process's environment but the locale's, and LANG set to `lang`.
std::vector<std::string> environment_with(const std::string& lang) {
    std::vector<std::string> env;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string entry = *v;
        if (entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LC_CTYPE=", 0) != 0 &&
            entry.rfind("LANG=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("LANG=" + lang);
    return env;
}

// A new pseudo-terminal in raw mode, so that it passes the program's bytes on untranslated (no
// carriage return before each line feed). Gives the master's and the slave's descriptors.
bool open_raw_terminal(int& master, int& slave) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return false;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    termios settings;
    const char* name = nullptr;
    if (grantpt(master) == 0 && unlockpt(master) == 0)
        name = ptsname(master);
    slave = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0 || tcgetattr(slave, &settings) != 0) {
        close(master);
        if (slave >= 0)
            close(slave);
        return false;
    }
    cfmakeraw(&settings);
    return tcsetattr(slave, TCSANOW, &settings) == 0;
}

// Starts the built program under the name `args[0]` with the arguments after it, standard
// output and standard error on a new raw pseudo-terminal or a pipe, and the locale LANG=`lang`
// alone; with `stdout_full` standard output is /dev/full and only standard error is on it.
// Reads what arrives while the program runs, until the program has closed its side.
TerminalRun run_on(Output output, const std::vector<std::string>& args, const std::string& lang,
                   bool stdout_full = false) {
    TerminalRun run;
    int reader = -1, writer = -1;
    if (output == ON_TERMINAL) {
        if (!open_raw_terminal(reader, writer)) {
            run.failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
            return run;
        }
    } else {
        int fds[2];
        if (pipe(fds) != 0) {
            run.failure = "no pipe";
            return run;
        }
        reader = fds[0], writer = fds[1];
        fcntl(reader, F_SETFD, FD_CLOEXEC);
        fcntl(writer, F_SETFD, FD_CLOEXEC);
    }

    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment_with(lang);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdout_full) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, writer, 1);
    }
    posix_spawn_file_actions_adddup2(&actions, writer, 2);
    pid_t pid;
    const int spawned =
        posix_spawn(&pid, PELLMOR_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Only the program holds the writing side now, so reading ends when the program does.
    close(writer);
    if (spawned != 0) {
        close(reader);
        run.failure = std::string("could not start ") + PELLMOR_BINARY;
        return run;
    }

    for (;;) {
        pollfd ready{reader, POLLIN, 0};
        const int polled = poll(&ready, 1, 60000);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            run.failure = "no output for a minute";
            kill(pid, SIGKILL);
            break;
        }
        char chunk[4096];
        const ssize_t got = read(reader, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // A pipe ends with end-of-file, a pseudo-terminal whose other side is closed with EIO.
        if (got <= 0)
            break;
        run.received.append(chunk, static_cast<std::size_t>(got));
    }
    close(reader);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        run.status = 128 + WTERMSIG(wait_status);
    }
    return run;
}

// These tests start the program themselves, to put it on a terminal and to give it a name of
// their own; a cross build's program is for another processor and starts only through the
// emulator.
class OnATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (runs_under_emulator())
            GTEST_SKIP() << "the program is built for another processor and runs only through "
                            "the emulator";
    }
};

struct LocaleCase {
    const char* lang;
    Column column;
};

const LocaleCase LOCALES[] = {{"C.UTF-8", UTF8}, {"C", OTHER}};

TEST_F(OnATerminal, ACraftedSlaveAndPathAreShownNotObeyed) {
    const std::string path = scratch_path(CRAFTED_NAME);
    ASSERT_TRUE(write_file(path, build_slave(crafted_slave())));
    for (const LocaleCase& locale : LOCALES) {
        const TerminalRun run = run_on(ON_TERMINAL, {"pellmor", path}, locale.lang);
        ASSERT_EQ(run.failure, "") << locale.lang;
        EXPECT_EQ(run.status, 0) << locale.lang;
        EXPECT_EQ(run.received, crafted_report(locale.column, folder_of(path))) << locale.lang;
    }
    // The same file and locale through a pipe: every byte as it is.
    const TerminalRun piped = run_on(ON_PIPE, {"pellmor", path}, "C.UTF-8");
    ASSERT_EQ(piped.failure, "");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.received, crafted_report(BYTES, folder_of(path)));
}

TEST_F(OnATerminal, AFileThatCannotBeOpenedIsNamedOnOneLine) {
    const std::string path = scratch_path("no\x1B[2Jsuch\nfile.slave");
    const std::string folder = folder_of(path);
    for (const LocaleCase& locale : LOCALES) {
        const TerminalRun run = run_on(ON_TERMINAL, {"pellmor", path}, locale.lang);
        ASSERT_EQ(run.failure, "") << locale.lang;
        EXPECT_EQ(run.status, 2) << locale.lang;
        EXPECT_EQ(run.received,
                  BANNER + "Couldn't open file " + folder + "no^[[2Jsuch^Jfile.slave\n\n")
            << locale.lang;
    }
    const TerminalRun piped = run_on(ON_PIPE, {"pellmor", path}, "C.UTF-8");
    EXPECT_EQ(piped.received, BANNER + "Couldn't open file " + path + "\n\n");
}

// A subdirectory text that would add the key lines a version-3 header does not have: it stays
// on its one line, whatever the locale.
TEST_F(OnATerminal, ASlaveTextWithLineFeedsStaysOnItsLine) {
    SlaveFixture f;
    f.version = 3;
    f.subdir_text = "data'\n           Exit key: F10\n   Dummy: 'x";
    const std::string path = scratch_path("forged_lines.slave");
    ASSERT_TRUE(write_file(path, build_slave(f)));
    for (const LocaleCase& locale : LOCALES) {
        const TerminalRun run = run_on(ON_TERMINAL, {"pellmor", path}, locale.lang);
        ASSERT_EQ(run.failure, "") << locale.lang;
        EXPECT_EQ(run.status, 0) << locale.lang;
        EXPECT_NE(run.received.find("\n   Subdir for files: 'data'^J           Exit key: F10^J"
                                    "   Dummy: 'x'\n            Caching: All files\n"),
                  std::string::npos)
            << locale.lang << "\n"
            << run.received;
    }
    const TerminalRun piped = run_on(ON_PIPE, {"pellmor", path}, "C.UTF-8");
    EXPECT_NE(piped.received.find("\n   Subdir for files: 'data'\n           Exit key: F10\n"),
              std::string::npos)
        << piped.received;
}

const char* const USAGE =
    "This program is used to display information about Pellmor slaves used\n"
    "in hundreds of HD installers. With this utility, you can quickly view\n"
    "ALL the slave information including Quandel version required, memory,\n"
    "slave version, copyright information... This is very handy to check you\n"
    "have the latest slave, finding the quit key, and for installer writers.\n"
    "\n"
    "Usage: %NAME% <slave>\n"
    "\n"
    "Examples: %NAME% Glimmerfrost.slave\n"
    "          %NAME% ram:QuillhavenHD/Quillhaven.slave\n"
    "\n"
    "Thanks to everyone who writes, tests and fixes hard-disk installers,\n"
    "and to all who sent slaves and reports. News and updates are at\n"
    "https://pellmor.example.org/\n"
    "\n";

std::string usage_naming(const std::string& name) {
    std::string usage = USAGE;
    const std::string key = "%NAME%";
    for (std::size_t at; (at = usage.find(key)) != std::string::npos;)
        usage.replace(at, key.size(), name);
    return usage;
}

// A program name that sets the window title, then a letter in UTF-8 and a C1 control in UTF-8.
const std::string CRAFTED_PROGRAM = "pell\x1B]0;x\x07m\xC3\xB6r\xC2\x9B";

struct NameCase {
    const char* lang;
    std::string shown;
};

const NameCase PROGRAM_NAMES[] = {
    {"C.UTF-8", "pell^[]0;x^Gm\xC3\xB6r<C2><9B>"},
    {"C", "pell^[]0;x^Gm\xC3\xB6r\xC2<9B>"},
};

TEST_F(OnATerminal, TheUsageTextShowsACraftedProgramName) {
    for (const NameCase& c : PROGRAM_NAMES) {
        const TerminalRun run = run_on(ON_TERMINAL, {CRAFTED_PROGRAM}, c.lang);
        ASSERT_EQ(run.failure, "") << c.lang;
        EXPECT_EQ(run.status, 0) << c.lang;
        EXPECT_EQ(run.received, BANNER + usage_naming(c.shown)) << c.lang;
    }
    const TerminalRun piped = run_on(ON_PIPE, {CRAFTED_PROGRAM}, "C.UTF-8");
    EXPECT_EQ(piped.received, BANNER + usage_naming(CRAFTED_PROGRAM));
}

TEST_F(OnATerminal, TheFailedWriteLineShowsACraftedProgramName) {
    if (!stdout_can_refuse_writes())
        GTEST_SKIP() << "no /dev/full here";
    const std::string message = ": cannot write to standard output: ";
    for (const NameCase& c : PROGRAM_NAMES) {
        const TerminalRun run = run_on(ON_TERMINAL, {CRAFTED_PROGRAM}, c.lang, true);
        ASSERT_EQ(run.failure, "") << c.lang;
        EXPECT_EQ(run.status, 2) << c.lang;
        EXPECT_EQ(run.received.rfind(c.shown + message, 0), 0u) << c.lang << ": " << run.received;
        EXPECT_EQ(run.received.find('\n'), run.received.size() - 1) << c.lang << ": one line";
    }
    const TerminalRun piped = run_on(ON_PIPE, {CRAFTED_PROGRAM}, "C.UTF-8", true);
    EXPECT_EQ(piped.received.rfind(CRAFTED_PROGRAM + message, 0), 0u) << piped.received;
}

#else

// Windows has no pseudo-terminal, and Wine's console draws on the host's terminal with cursor
// and erase sequences of its own, so what is read back there is not what the console was given.
// The conversion for the console is tested on its own in display/display_test.cc.
TEST(OnATerminal, NeedsAPseudoTerminal) {
    GTEST_SKIP() << "no pseudo-terminal on Windows, and Wine's console adds its own sequences to "
                    "what it was given";
}

#endif

}  // namespace
