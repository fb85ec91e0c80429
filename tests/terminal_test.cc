// terminal_test.cc - the built program on a pseudo-terminal, or on Windows a console: what a
// terminal receives for a crafted slave, a crafted path and a crafted program name under a UTF-8
// locale and another, what a console shows of them, and that a pipe or a file gets the same
// run's bytes as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "slave_builder/files.h"
#include "slave_builder/hostile_texts.h"
#include "slave_builder/slave_builder.h"
#include "tests/expected_texts.h"
#include "tests/run_pellmor.h"
#include "tests/scratch.h"

namespace {

// The banner and the empty line after it, as a string that the rest of a run's text is added to.
const std::string BANNER_LINES = BANNER;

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

// The report of the slave of control-byte texts after the banner; %FOLDER% stands for the
// folder of the file. A UTF-8 terminal gets its Latin-1 letters in UTF-8, another as they are.
const ReportLine CRAFTED_REPORT[] = {
    {"Evil\x1B]0;title\x07G\xE4me\nline (c) \xA9 1990 J\xFCrgen \x7F\x9B\n",
     "Evil^[]0;title^GG\xC3\xA4me^Jline (c) \xC2\xA9 1990 J\xC3\xBCrgen ^?<9B>\n",
     "Evil^[]0;title^GG\xE4me^Jline (c) \xA9 1990 J\xFCrgen ^?<9B>\n"},
    {"Quit: F10\rQuit: Del\n\x1B[2J\x1B[6n\ttab \xDF\n\n",
     "Quit: F10^MQuit: Del\n^[[2J^[[6n\ttab \xC3\x9F\n\n",
     "Quit: F10^MQuit: Del\n^[[2J^[[6n\ttab \xDF\n\n"},
    {"Evil.slave 1.0 \x9B"
     "2J\x7F \xE9t\xE9\n\n",
     "Evil.slave 1.0 <9B>2J^? \xC3\xA9t\xC3\xA9\n\n", "Evil.slave 1.0 <9B>2J^? \xE9t\xE9\n\n"},
    {"         Slave name: %FOLDER%\xC3\x9C"
     "ber\x1B[A\r\n           Exit key: Del.slave\n",
     "         Slave name: %FOLDER%\xC3\x9C"
     "ber^[[A^M^J           Exit key: Del.slave\n",
     "         Slave name: %FOLDER%\xC3<9C>ber^[[A^M^J           Exit key: Del.slave\n"},
    {"         Slave size: 204 bytes\n"
     "    Quandel Version: 17\n"
     "              Flags: $0 (0)\n"
     "        Base memory: $0 (0 KB)\n"
     "Fake Exec installed: None\n"
     "        Game Loader: $0 ($0 bytes from start of file)\n",
     "", ""},
    {"   Subdir for files: 'd\xE4ta\x1B[1A\t\x01'\n",
     "   Subdir for files: 'd\xC3\xA4ta^[[1A\t^A'\n", "   Subdir for files: 'd\xE4ta^[[1A\t^A'\n"},
    {"   Files not cached: '\x1B]52;c;aGk=\x07 \xA0\xFF'\n",
     "   Files not cached: '^[]52;c;aGk=^G \xC2\xA0\xC3\xBF'\n",
     "   Files not cached: '^[]52;c;aGk=^G \xA0\xFF'\n"},
    {"          Debug key: Help\n"
     "           Exit key: Escape\n"
     "   Expansion memory: None\n",
     "", ""},
    {"     Kickstart name: 'kick\x1B[21t.A500 \x85\xC6'\n",
     "     Kickstart name: 'kick^[[21t.A500 <85>\xC3\x86'\n",
     "     Kickstart name: 'kick^[[21t.A500 <85>\xC6'\n"},
    {"     Kickstart size: $0\n"
     "      Kickstart crc: $0\n"
     "\n",
     "", ""},
};

enum Column { BYTES, UTF8, OTHER };

// The crafted report as `column` has it, with the folder put in; a line whose terminal forms are
// empty holds nothing a terminal would obey and is shown as it is.
std::string crafted_report(Column column, const std::string& folder) {
    std::string report = BANNER_LINES;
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
    ASSERT_TRUE(write_file(path, build_slave(hostile_slave(CONTROL_BYTES))));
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

// Runs the built program under the name `args[0]` with the arguments after it, standard output
// and standard error on `output`, and the locale LANG=`lang` alone; with `stdout_full` standard
// output refuses every write and only standard error is on `output`.
ProgramRun run_on(Output output, const std::vector<std::string>& args, const std::string& lang,
                  bool stdout_full = false) {
    RunOptions options;
    options.output = output;
    options.program_name = args.front();
    options.locale = {"LANG=" + lang};
    options.stdout_refuses_writes = stdout_full;
    return run_pellmor_process(std::vector<std::string>(args.begin() + 1, args.end()), options);
}

// These tests give the program a name of their own, which a cross build's program, for another
// processor and started only through the emulator, cannot be given.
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
    ASSERT_TRUE(write_file(path, build_slave(hostile_slave(CONTROL_BYTES))));
    for (const LocaleCase& locale : LOCALES) {
        const ProgramRun run = run_on(TO_TERMINAL, {"pellmor", path}, locale.lang);
        ASSERT_EQ(run.failure, "") << locale.lang;
        EXPECT_EQ(run.status, 0) << locale.lang;
        EXPECT_EQ(run.out, crafted_report(locale.column, folder_of(path))) << locale.lang;
    }
    // The same file and locale through a pipe: every byte as it is.
    const ProgramRun piped = run_on(TO_PIPE, {"pellmor", path}, "C.UTF-8");
    ASSERT_EQ(piped.failure, "");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, crafted_report(BYTES, folder_of(path)));
}

struct MissingFileCase {
    std::string name;
    std::string utf8;   // as a terminal shows it under a UTF-8 locale
    std::string other;  // as a terminal shows it under another locale
};

TEST_F(OnATerminal, AFileThatCannotBeOpenedIsNamedOnOneLine) {
    const MissingFileCase cases[] = {
        {"no\x1B[2Jsuch\nfile.slave", "no^[[2Jsuch^Jfile.slave", "no^[[2Jsuch^Jfile.slave"},
        // A right-to-left override and an isolate, which would show the name reversed.
        {"evals.\xE2\x80\xAEtxt\xE2\x81\xA6.slave", "evals.<U+202E>txt<U+2066>.slave",
         "evals.\xE2<80>\xAEtxt\xE2<81>\xA6.slave"},
    };
    for (const MissingFileCase& c : cases) {
        const std::string path = scratch_path(c.name);
        const std::string folder = folder_of(path);
        for (const LocaleCase& locale : LOCALES) {
            const ProgramRun run = run_on(TO_TERMINAL, {"pellmor", path}, locale.lang);
            ASSERT_EQ(run.failure, "") << locale.lang;
            EXPECT_EQ(run.status, 2) << locale.lang;
            EXPECT_EQ(run.out, BANNER_LINES + "Couldn't open file " + folder +
                                   (locale.column == UTF8 ? c.utf8 : c.other) + "\n\n")
                << locale.lang;
        }
        const ProgramRun piped = run_on(TO_PIPE, {"pellmor", path}, "C.UTF-8");
        EXPECT_EQ(piped.out, BANNER_LINES + "Couldn't open file " + path + "\n\n");
    }
}

// A subdirectory text that would add the key lines a version-3 header does not have: it stays
// on its one line, whatever the locale.
TEST_F(OnATerminal, ASlaveTextWithLineFeedsStaysOnItsLine) {
    SlaveFixture f;
    f.header.version = 3;
    place_text(f, SUBDIR_TEXT, hostile_text(FORGED_LINES, SUBDIR_TEXT));
    const std::string path = scratch_path("forged_lines.slave");
    ASSERT_TRUE(write_file(path, build_slave(f)));
    for (const LocaleCase& locale : LOCALES) {
        const ProgramRun run = run_on(TO_TERMINAL, {"pellmor", path}, locale.lang);
        ASSERT_EQ(run.failure, "") << locale.lang;
        EXPECT_EQ(run.status, 0) << locale.lang;
        EXPECT_NE(run.out.find("\n   Subdir for files: 'data'^J          Debug key: Help^J"
                               "           Exit key: F10^J   Dummy: 'x'\n"
                               "            Caching: All files\n"),
                  std::string::npos)
            << locale.lang << "\n"
            << run.out;
    }
    const ProgramRun piped = run_on(TO_PIPE, {"pellmor", path}, "C.UTF-8");
    EXPECT_NE(piped.out.find("\n   Subdir for files: 'data'\n          Debug key: Help\n"),
              std::string::npos)
        << piped.out;
}

struct LocaleSettingCase {
    std::vector<std::string> settings;
    Column column;
};

// The first of LC_ALL, LC_CTYPE and LANG that is set decides, as the program reads them from its
// environment: a path with a letter and a C1 control in UTF-8 shows which locale it took. The
// program keeps its own name, so this runs through an emulator too.
TEST(OnATerminalWithSeveralLocaleVariables, TheFirstOneSetIsTaken) {
    const LocaleSettingCase cases[] = {
        {{"LC_ALL=C.UTF-8", "LC_CTYPE=C", "LANG=C"}, UTF8},
        {{"LC_ALL=C", "LC_CTYPE=C.UTF-8", "LANG=C.UTF-8"}, OTHER},
        {{"LC_CTYPE=C.UTF-8", "LANG=C"}, UTF8},
        {{"LC_CTYPE=C", "LANG=C.UTF-8"}, OTHER},
    };
    const std::string path = scratch_path("caf\xC3\xA9\xC2\x85.slave");
    for (const LocaleSettingCase& c : cases) {
        RunOptions options;
        options.output = TO_TERMINAL;
        options.locale = c.settings;
        const ProgramRun run = run_pellmor_process({path}, options);
        std::string named;
        for (const std::string& setting : c.settings)
            named += setting + " ";
        const std::string shown =
            c.column == UTF8 ? "caf\xC3\xA9<C2><85>.slave" : "caf\xC3\xA9\xC2<85>.slave";
        ASSERT_EQ(run.failure, "") << named;
        EXPECT_EQ(run.status, 2) << named;
        EXPECT_EQ(run.out, BANNER_LINES + "Couldn't open file " + folder_of(path) + shown + "\n\n")
            << named;
    }
}

struct SideBySideCase {
    const char* lang;
    std::string shown;  // the title as both programs show it there
};

// pellmor-scan's table, TSV and CSV on a terminal show a slave's text as pellmor's report does
// under the same locale: the ISO-8859-1 letters as the locale has them, a C1 control by its byte.
TEST(OnATerminalBothPrograms, ShowASlavesLettersAlike) {
    const std::string scan_binary = PELLMOR_SCAN_BINARY;
    if (scan_binary.empty())
        GTEST_SKIP() << "pellmor-scan is not built here";
    SlaveFixture f;
    f.header.version = 10;
    f.title_text =
        "Cr\xE8me \x85 Br\xFBl\xE9"
        "e";
    const std::string path = scratch_path("side_by_side.slave");
    ASSERT_TRUE(write_file(path, build_slave(f)));
    const SideBySideCase cases[] = {
        {"C.UTF-8",
         "Cr\xC3\xA8me <85> Br\xC3\xBBl\xC3\xA9"
         "e"},
        {"C",
         "Cr\xE8me <85> Br\xFBl\xE9"
         "e"},
    };
    for (const SideBySideCase& c : cases) {
        RunOptions options;
        options.output = TO_TERMINAL;
        options.locale = {std::string("LANG=") + c.lang};
        const ProgramRun report = run_pellmor_process({path}, options);
        ASSERT_EQ(report.failure, "") << c.lang;
        // The report's line of the title, then a blank and the copyright, none here.
        EXPECT_NE(report.out.find("\n" + c.shown + " \n"), std::string::npos) << c.lang << "\n"
                                                                              << report.out;
        options.binary = scan_binary;
        for (const char* format : {"--format=table", "--format=tsv", "--format=csv"}) {
            const ProgramRun run = run_pellmor_process({format, "--fields=title", path}, options);
            ASSERT_EQ(run.failure, "") << c.lang << " " << format;
            EXPECT_EQ(run.status, 0) << c.lang << " " << format;
            const std::string end = std::string(format) == "--format=csv" ? "\r\n" : "\n";
            EXPECT_EQ(run.out, "title" + end + c.shown + end) << c.lang << " " << format;
        }
    }
}

// A program name that sets the window title, then a letter, a C1 control and a right-to-left
// override, each in UTF-8.
const std::string CRAFTED_PROGRAM = "pell\x1B]0;x\x07m\xC3\xB6r\xC2\x9B\xE2\x80\xAE";

struct NameCase {
    const char* lang;
    std::string shown;
};

const NameCase PROGRAM_NAMES[] = {
    {"C.UTF-8", "pell^[]0;x^Gm\xC3\xB6r<C2><9B><U+202E>"},
    {"C", "pell^[]0;x^Gm\xC3\xB6r\xC2<9B>\xE2<80>\xAE"},
};

TEST_F(OnATerminal, TheUsageTextShowsACraftedProgramName) {
    for (const NameCase& c : PROGRAM_NAMES) {
        const ProgramRun run = run_on(TO_TERMINAL, {CRAFTED_PROGRAM}, c.lang);
        ASSERT_EQ(run.failure, "") << c.lang;
        EXPECT_EQ(run.status, 0) << c.lang;
        EXPECT_EQ(run.out, BANNER_LINES + usage_text(c.shown)) << c.lang;
    }
    const ProgramRun piped = run_on(TO_PIPE, {CRAFTED_PROGRAM}, "C.UTF-8");
    EXPECT_EQ(piped.out, BANNER_LINES + usage_text(CRAFTED_PROGRAM));
}

TEST_F(OnATerminal, TheLineAboutTheOtherFilesShowsACraftedProgramName) {
    const std::string path = scratch_path("first.slave");
    ASSERT_TRUE(write_file(path, bytes_of("no header here")));
    const std::string rest = "File is NOT a Quandel Slave!\n\n";
    for (const NameCase& c : PROGRAM_NAMES) {
        const ProgramRun run = run_on(TO_TERMINAL, {CRAFTED_PROGRAM, path, "second"}, c.lang);
        ASSERT_EQ(run.failure, "") << c.lang;
        EXPECT_EQ(run.status, 1) << c.lang;
        EXPECT_EQ(run.out, BANNER_LINES + c.shown + ONLY_FIRST_FILE + rest) << c.lang;
    }
    // In files of their own, where the order of the two streams is the C library's.
    const ProgramRun apart = run_on(TO_FILES, {CRAFTED_PROGRAM, path, "second"}, "C.UTF-8");
    EXPECT_EQ(apart.out, BANNER_LINES + rest);
    EXPECT_EQ(apart.err, CRAFTED_PROGRAM + ONLY_FIRST_FILE);
}

TEST_F(OnATerminal, TheFailedWriteLineShowsACraftedProgramName) {
    if (!stdout_can_refuse_writes())
        GTEST_SKIP() << "no /dev/full here";
    const std::string message = ": cannot write to standard output: ";
    for (const NameCase& c : PROGRAM_NAMES) {
        const ProgramRun run = run_on(TO_TERMINAL, {CRAFTED_PROGRAM}, c.lang, true);
        ASSERT_EQ(run.failure, "") << c.lang;
        EXPECT_EQ(run.status, 2) << c.lang;
        EXPECT_EQ(run.out.rfind(c.shown + message, 0), 0u) << c.lang << ": " << run.out;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << c.lang << ": one line";
    }
    const ProgramRun piped = run_on(TO_PIPE, {CRAFTED_PROGRAM}, "C.UTF-8", true);
    EXPECT_EQ(piped.out.rfind(CRAFTED_PROGRAM + message, 0), 0u) << piped.out;
}

#else

// A Windows console is given the texts in UTF-16 and shows them as a UTF-8 terminal is shown
// them. Its screen is read back, so these tests need a console of this process's own: Wine gives
// one to a program started on a terminal, as the test console_tests does.
class OnAConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!has_console())
            GTEST_SKIP() << "this process has no console; console_tests runs these on one";
    }
};

// What a console's screen shows of `text`: each tab moved on to the next column of eight, and
// each line without the blanks that end it.
std::string as_on_a_screen(const std::string& text) {
    std::string screen, line;
    std::size_t column = 0;
    const auto end_line = [&] {
        line.erase(line.find_last_not_of(' ') + 1);
        screen += line;
        line.clear();
        column = 0;
    };
    for (const char c : text) {
        if (c == '\n') {
            end_line();
            screen += '\n';
        } else if (c == '\t') {
            do
                line += ' ';
            while (++column % 8 != 0);
        } else {
            line += c;
            column += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
    }
    end_line();
    return screen;
}

ProgramRun run_on_console(const std::vector<std::string>& args) {
    RunOptions options;
    options.output = TO_CONSOLE;
    return run_pellmor_process(args, options);
}

TEST_F(OnAConsole, ACraftedSlaveIsShownNotObeyedAndItsLettersRight) {
    const std::string path = scratch_path("Evil.slave");
    ASSERT_TRUE(write_file(path, build_slave(hostile_slave(CONTROL_BYTES))));
    const ProgramRun run = run_on_console({path});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, 0);
    std::string expected = crafted_report(UTF8, folder_of(path));
    const std::string shown_name =
        "\xC3\x9C"
        "ber^[[A^M^J           Exit key: Del.slave";
    const std::size_t at = expected.find(shown_name);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, shown_name.size(), "Evil.slave");
    EXPECT_EQ(run.out, as_on_a_screen(expected));
}

struct LongTextCase {
    const char* name;
    std::string subdir;
};

// A text whose shown form is longer than the console is given at once: each part ends between
// two letters, wherever in a letter its size would have ended it.
TEST_F(OnAConsole, ALongTextIsGivenInPartsThatEndBetweenLetters) {
    const std::string letters(1500, '\xE9');
    const LongTextCase cases[] = {
        {"a part's end between two letters", letters},
        {"a part's end after a letter's first byte", "a" + letters},
    };
    for (const LongTextCase& c : cases) {
        SlaveFixture f;
        f.header.version = 3;
        f.subdir_text = c.subdir;
        const std::string path = scratch_path("long_text.slave");
        ASSERT_TRUE(write_file(path, build_slave(f)));
        const ProgramRun run = run_on_console({path});
        ASSERT_EQ(run.failure, "") << c.name;
        std::string shown;
        for (const char letter : c.subdir)
            shown += letter == 'a' ? "a" : "\xC3\xA9";
        EXPECT_NE(run.out.find("   Subdir for files: '" + shown + "'\n"), std::string::npos)
            << c.name << "\n"
            << run.out;
    }
}

// A path shown longer than a part, of letters beyond 16 bits after control bytes that are shown
// in two characters: a part's end falls at each byte of a letter in turn.
TEST_F(OnAConsole, ALongPathIsGivenInPartsThatEndBetweenLetters) {
    const std::string letter = "\xF0\x90\x8D\x88";
    std::string letters;
    while (letters.size() < 1100)
        letters += letter;
    for (std::size_t filler = 0; filler < letter.size(); ++filler) {
        const std::string name = std::string(4, '\x01') + std::string(filler, 'a') + letters;
        const std::string path = scratch_path(name);
        const ProgramRun run = run_on_console({path});
        ASSERT_EQ(run.failure, "") << filler;
        EXPECT_EQ(run.status, 2) << filler;
        const std::string shown = "^A^A^A^A" + std::string(filler, 'a') + letters;
        EXPECT_EQ(run.out, as_on_a_screen(BANNER_LINES + "Couldn't open file " + folder_of(path) +
                                          shown + "\n\n"))
            << filler;
    }
}

// A console that holds the program alone, as for a slave dropped onto it in Explorer, closes
// with it: the report then waits for a key, and the exit status is the report's.
// This process leaves the console for the program, so the test runs in a process of its own.
using OnAConsoleOfItsOwn = OnAConsole;

TEST_F(OnAConsoleOfItsOwn, TheReportWaitsForAKey) {
    const std::string path = scratch_path("no_slave.slave");
    ASSERT_TRUE(write_file(path, bytes_of("no header here")));
    const std::string prompt = "Press a key to close this window.";
    RunOptions options;
    options.output = TO_CONSOLE;
    options.key_once_shown = prompt;
    const ProgramRun run = run_pellmor_process({path}, options);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, BANNER_LINES + "File is NOT a Quandel Slave!\n\n" + prompt);
}

#endif

}  // namespace
