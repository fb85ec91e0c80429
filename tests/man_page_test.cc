// man_page_test.cc - the manual page as groff formats it for a reader, held against what the
// built program really prints.
//
// Every test is skipped where groff is not installed.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/scan.h"
#include "display/display.h"
#include "scan/archive.h"
#include "scan/reads_ahead.h"
#include "scan/record.h"
#include "scan/writers.h"
#include "slave/key_names.h"
#include "slave/slave_header.h"
#include "tests/capture.h"

namespace {

const std::string SOURCE_PAGE = PELLMOR_SOURCE_DIR "/doc/pellmor.1";
const std::string INSTALLED_PAGE = PELLMOR_INSTALLED_MAN_PAGE;
const std::string SOURCE_SCAN_PAGE = PELLMOR_SOURCE_DIR "/doc/pellmor-scan.1";
const std::string INSTALLED_SCAN_PAGE = PELLMOR_INSTALLED_SCAN_MAN_PAGE;

struct CommandRun {
    int status = -1;  ///< the exit status, or -1 when the command did not exit normally
    std::string out;
};

// Runs `command` through the shell and collects its standard output.
CommandRun run_command(const std::string& command) {
    CommandRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.out.append(chunk, got);
    const int wait_status = pclose(pipe);
    if (wait_status != -1 && WIFEXITED(wait_status))
        run.status = WEXITSTATUS(wait_status);
    return run;
}

std::string shell_quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string without_indent(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first);
}

// The text with every run of blanks and line breaks made one blank, so that a phrase is found
// wherever the filling of a paragraph broke its lines.
std::string one_line(const std::string& text) {
    std::string joined;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (!space) {
            joined += c;
        } else if (!joined.empty() && joined.back() != ' ') {
            joined += ' ';
        }
    }
    return joined;
}

// The page as plain text, the way a terminal shows it but without bold or underlining, without
// hyphenation, and with lines so long that no list item is broken.
std::string formatted(const std::string& page) {
    return run_command("groff -man -Tascii -rLL=200n -rHY=0 -P-c -P-b -P-o -P-u " +
                       shell_quoted(page) + " 2>&1")
        .out;
}

// What the built program prints for an example slave, run from the source folder so that the
// slave's name reads as in the page's examples.
CommandRun program_output(const std::string& example) {
    return run_command("cd " + shell_quoted(PELLMOR_SOURCE_DIR) + " && " +
                       shell_quoted(PELLMOR_BINARY) + " examples/" + example + ".slave");
}

// The labels of the report's labelled lines, in the order printed: every line whose colon
// stands in column 20 after a right-aligned label.
std::vector<std::string> report_labels(const std::string& report) {
    std::vector<std::string> labels;
    for (const std::string& line : lines_of(report)) {
        if (line.size() < 20 || line[19] != ':' || line[18] == ' ')
            continue;
        const std::size_t first = line.find_first_not_of(' ');
        labels.push_back(line.substr(first, 19 - first));
    }
    return labels;
}

class ManPage : public ::testing::Test {
  protected:
    void SetUp() override {
        if (run_command("command -v groff >/dev/null 2>&1").status != 0)
            GTEST_SKIP() << "groff is not installed";
    }
};

TEST_F(ManPage, FormatsWithoutAWarning) {
    for (const std::string& page :
         {SOURCE_PAGE, INSTALLED_PAGE, SOURCE_SCAN_PAGE, INSTALLED_SCAN_PAGE}) {
        const CommandRun run =
            run_command("groff -man -Tutf8 -ww -z " + shell_quoted(page) + " 2>&1");
        EXPECT_EQ(run.status, 0) << page;
        EXPECT_EQ(run.out, "") << page;
    }
}

TEST_F(ManPage, InstalledPageNamesTheProjectVersionInItsFooter) {
    for (const std::string& page : {INSTALLED_PAGE, INSTALLED_SCAN_PAGE}) {
        const std::vector<std::string> lines = lines_of(formatted(page));
        std::string footer;
        for (const std::string& line : lines) {
            if (line.find_first_not_of(' ') != std::string::npos)
                footer = line;
        }
        EXPECT_EQ(footer.rfind("Pellmor " PELLMOR_VERSION " ", 0), 0u) << page << ": " << footer;
    }
}

struct ExampleCase {
    const std::string* page;
    const char* shown;  // the command line as the page shows it, after "$ "
    const char* only;   // the page shows only the output lines holding this text; "" for all
    std::string printed;
};

TEST_F(ManPage, ExamplesShowWhatTheProgramPrints) {
    const CommandRun run = program_output("Glimmerfrost");
    ASSERT_EQ(run.status, 0);
    const CommandRun scan = run_command("cd " + shell_quoted(PELLMOR_SOURCE_DIR) + " && " +
                                        shell_quoted(PELLMOR_SCAN_BINARY) +
                                        " --format=csv --fields=path,exit_key,title examples");
    ASSERT_EQ(scan.status, 0);
    // A CSV line ends in a carriage return before its line feed, which the page leaves out.
    std::string scanned;
    for (const char c : scan.out) {
        if (c != '\r')
            scanned += c;
    }
    const ExampleCase cases[] = {
        {&SOURCE_PAGE, "pellmor examples/Glimmerfrost.slave", "", run.out},
        {&SOURCE_PAGE, "pellmor examples/Glimmerfrost.slave | grep 'Exit key'", "Exit key",
         run.out},
        {&SOURCE_SCAN_PAGE, "pellmor-scan --format=csv --fields=path,exit_key,title examples", "",
         scanned},
    };
    for (const ExampleCase& c : cases) {
        const std::vector<std::string> page = lines_of(formatted(*c.page));
        std::vector<std::string> expected;
        for (const std::string& line : lines_of(c.printed)) {
            if (line.find(c.only) != std::string::npos)
                expected.push_back(line);
        }
        const std::string prompt = std::string("$ ") + c.shown;
        std::size_t at = 0;
        while (at < page.size() && without_indent(page[at]) != prompt)
            ++at;
        ASSERT_LT(at, page.size()) << "no example " << prompt;
        // The output is indented as far as the command line; empty lines stay empty.
        const std::string indent(page[at].find('$'), ' ');
        std::string want;
        std::string shown;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            want += (expected[i].empty() ? "" : indent + expected[i]) + "\n";
            shown += (at + 1 + i < page.size() ? page[at + 1 + i] : "<end of page>") + "\n";
        }
        EXPECT_EQ(shown, want) << prompt;
    }
}

TEST_F(ManPage, NamesEveryFlagTextAndKeyName) {
    const std::string page = one_line(formatted(SOURCE_PAGE));
    for (unsigned bit = 0; bit < 16; ++bit) {
        EXPECT_NE(page.find(FLAG_TEXTS[bit]), std::string::npos) << "flag bit " << bit;
    }
    // Function keys are described as a range, unknown codes by the form of their line.
    bool unknown_seen = false;
    for (unsigned code = 0; code < 256; ++code) {
        std::string name = capture_output(
            [&](std::FILE* out) { print_key_name(out, static_cast<std::uint8_t>(code)); });
        name.pop_back();
        if (name.rfind("Unknown key! ($", 0) == 0) {
            unknown_seen = true;
            name = "Unknown key! ($";
        } else if (name.size() <= 3 && name[0] == 'F') {
            continue;
        }
        EXPECT_NE(page.find(name), std::string::npos) << "key code " << code << ": " << name;
    }
    EXPECT_TRUE(unknown_seen);
    EXPECT_NE(page.find("F1 to F10"), std::string::npos);
}

TEST_F(ManPage, DescribesTheLabelledLinesInTheOrderPrinted) {
    const std::string page = one_line(formatted(SOURCE_PAGE));
    const std::size_t list = page.find("The labelled lines");
    const std::size_t list_end = page.find("EXIT STATUS");
    ASSERT_NE(list, std::string::npos);
    ASSERT_NE(list_end, std::string::npos);
    const std::string described = page.substr(list, list_end - list);

    for (const char* example : {"Glimmerfrost", "Quillhaven"}) {
        const CommandRun run = program_output(example);
        ASSERT_EQ(run.status, 0) << example;
        const std::vector<std::string> labels = report_labels(run.out);
        ASSERT_FALSE(labels.empty()) << example;
        std::size_t from = 0;
        std::string previous = "the start of the list";
        for (const std::string& label : labels) {
            const std::size_t at = described.find(label, from);
            EXPECT_NE(at, std::string::npos)
                << example << ": " << label << " is not described after " << previous;
            if (at != std::string::npos) {
                from = at + label.size();
                previous = label;
            }
        }
    }
}

// The fields' names and meanings are the program's own table, which its usage text shows too.
TEST_F(ManPage, NamesEveryFieldOfTheScanWithItsMeaningInTheTablesOrder) {
    const std::string page = one_line(formatted(SOURCE_SCAN_PAGE));
    const std::size_t list = page.find("FIELDS ");
    const std::size_t list_end = page.find("FORMATS ", list);
    ASSERT_NE(list, std::string::npos);
    ASSERT_NE(list_end, std::string::npos);
    const std::string described = page.substr(list, list_end - list);
    std::size_t from = 0;
    for (const Field& field : FIELDS) {
        const std::string entry = std::string(" ") + field.name + " " + field.meaning;
        const std::size_t at = described.find(entry, from);
        EXPECT_NE(at, std::string::npos) << "no entry, in order: " << entry;
        if (at != std::string::npos)
            from = at + entry.size();
    }
    for (const FormatName& format : FORMATS)
        EXPECT_NE(page.find(std::string(" ") + format.name + " "), std::string::npos)
            << format.name;
}

// The forms of an option at the start of `tag`, "-f, --format=FORMAT  text" or "-f format,
// --format=format", each up to its value.
std::vector<std::string> option_forms(const std::string& tag) {
    std::vector<std::string> forms;
    for (std::size_t at = 0; at < tag.size() && tag[at] == '-';) {
        const std::size_t end = std::min(tag.find_first_of(" =,", at), tag.size());
        forms.push_back(tag.substr(at, end - at));
        const std::size_t next = tag.find(", ", end);
        if (next == std::string::npos || tag.find("  ", end) < next)
            break;
        at = next + 2;
    }
    return forms;
}

// Every option the usage text names, in each of its forms, has an entry of its own in the
// page's OPTIONS.
TEST_F(ManPage, DescribesEveryOptionThatTheScansUsageNames) {
    const CommandRun help = run_command(shell_quoted(PELLMOR_SCAN_BINARY) + " --help");
    ASSERT_EQ(help.status, 0);
    std::vector<std::string> entries;
    bool in_options = false;
    for (const std::string& line : lines_of(formatted(SOURCE_SCAN_PAGE))) {
        if (!line.empty() && line[0] != ' ')
            in_options = line == "OPTIONS";
        else if (in_options && line.rfind("       -", 0) == 0)
            for (const std::string& form : option_forms(without_indent(line)))
                entries.push_back(form);
    }
    std::size_t named = 0;
    for (const std::string& line : lines_of(help.out)) {
        if (line.rfind("  -", 0) != 0 && line.rfind("      --", 0) != 0)
            continue;
        for (const std::string& form : option_forms(without_indent(line))) {
            EXPECT_NE(std::find(entries.begin(), entries.end(), form), entries.end()) << form;
            ++named;
        }
    }
    EXPECT_GE(named, 19u) << help.out;
}

// The table's columns that give up width are the field table's, in its order.
TEST_F(ManPage, NamesTheTablesColumnsThatMayBeCut) {
    const std::string page = one_line(formatted(SOURCE_SCAN_PAGE));
    const std::string opening = "the columns of texts and lists (";
    const std::size_t at = page.find(opening);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + opening.size();
    const std::string named = page.substr(from, page.find(')', from) - from);
    std::vector<std::string> cut;
    for (const Field& field : FIELDS) {
        if (field.may_cut)
            cut.push_back(field.name);
    }
    ASSERT_GE(cut.size(), 2u);
    std::string expected;
    for (std::size_t i = 0; i < cut.size(); ++i)
        expected += (i == 0 ? "" : i + 1 == cut.size() ? " and " : ", ") + cut[i];
    EXPECT_EQ(named, expected);
}

TEST_F(ManPage, StatesTheScansBoundsAndTheNoticeOfPellmor) {
    const std::string scan_page = one_line(formatted(SOURCE_SCAN_PAGE));
    const std::string bounds[] = {
        "cut after " + std::to_string(TEXT_BOUND) + " bytes",
        "at most " + std::to_string(KICKSTART_ENTRY_BOUND) + " entries",
        "larger than " + std::to_string(ALL_SIZE_BOUND >> 20) + " MiB",
        "up to " + std::to_string(ALL_SIZE_BOUND >> 20) + " MiB",
        "its first " + std::to_string(TABLE_HOLD_ROWS) + " rows",
        "take " + std::to_string(TABLE_HOLD_BYTES >> 10) + " KiB",
        "a walk of up to " + std::to_string(TABLE_HOLD_ROWS) + " files",
        "hold at most " + std::to_string(READ_AHEAD_BYTES >> 20) + " MiB between them",
        "a file of " + std::to_string(READ_AHEAD_BYTES >> 20) + " MiB or more is read alone",
        "1 to " + std::to_string(MOST_READS_IN_FLIGHT) + ":",
    };
    for (const std::string& bound : bounds)
        EXPECT_NE(scan_page.find(bound), std::string::npos) << bound;
    const std::string page = one_line(formatted(SOURCE_PAGE));
    std::string notice = ONLY_FIRST_FILE;
    notice.pop_back();
    EXPECT_NE(page.find("name" + notice), std::string::npos) << notice;
    EXPECT_NE(page.find("pellmor-scan(1)"), std::string::npos);
}

// Every reason an archive or its member is listed for, as the program's table words it, and the
// bound a slave member is decompressed to.
TEST_F(ManPage, NamesEveryReasonOfAnArchiveAndItsMembersBound) {
    const std::string scan_page = one_line(formatted(SOURCE_SCAN_PAGE));
    for (const char* reason : ARCHIVE_REASONS) {
        std::string words = reason;
        while (!words.empty() && (words.back() == ' ' || words.back() == ':'))
            words.pop_back();
        EXPECT_NE(scan_page.find(words), std::string::npos) << words;
    }
    const std::string bound = "at most " + std::to_string(MEMBER_SIZE_LIMIT >> 20) + " MiB";
    EXPECT_NE(scan_page.find(bound), std::string::npos) << bound;
}

// The controls of the text's direction that the display rules show and JSON escapes, each run
// of them as the program's table has it.
TEST_F(ManPage, NamesEveryBidirectionalControlThatIsShownAndEscaped) {
    const std::string pages[] = {one_line(formatted(SOURCE_PAGE)),
                                 one_line(formatted(SOURCE_SCAN_PAGE))};
    for (const CodeRange& r : BIDI_CONTROLS) {
        char named[32];
        if (r.first == r.last) {
            std::snprintf(named, sizeof named, "U+%04X", static_cast<unsigned>(r.first));
        } else {
            std::snprintf(named, sizeof named, "U+%04X to U+%04X", static_cast<unsigned>(r.first),
                          static_cast<unsigned>(r.last));
        }
        for (const std::string& page : pages)
            EXPECT_NE(page.find(named), std::string::npos) << named;
    }
}

}  // namespace
