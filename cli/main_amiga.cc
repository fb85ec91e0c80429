// main_amiga.cc - pellmor's entry point on AmigaOS.
//
// The start-up (amiga/startup.cc) has split the Shell's line into words, the command's name as
// the Shell gave it first. The program's exit statuses become AmigaDOS return codes, which the
// Shell's If and FailAt read: 0 for a report, 5 (WARN) for a file that is no slave, 10 (ERROR)
// for a file that could not be loaded or a report that could not be written out. A Ctrl-C stops
// the report at once with "***Break", as AmigaDOS commands stop, and return code 10: the report
// is cut short, as when it cannot be written.
//
// The words meet the template SLAVE/A as AmigaDOS commands meet theirs: `?` alone shows the
// template and takes the names from a line read from the input; the keyword SLAVE names the
// slave. A keyword with no name after it is bad arguments: the line the system's commands print
// and return code 20 (FAIL), as they give when their template is not met, before any report.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "amiga/arguments.h"
#include "amiga/layer.h"
#include "amiga/return_codes.h"
#include "cli/cli.h"
#include "slave/exit_status.h"

namespace {

// What AmigaDOS's Version command finds in the program's file; kept by the link.
[[gnu::used, gnu::section(".version")]] constexpr char VERSION_STRING[] =
    "$VER: pellmor " PELLMOR_VERSION_TEXT " (" PELLMOR_AMIGA_DATE ")";

}  // namespace

int main(int argc, char** argv) {
    const bool* quoted = words_quoted();
    // From Workbench the names are taken as they are given; a Shell's words meet the template.
    if (quoted != nullptr && argc > 1) {
        std::size_t names = 0;
        TemplateMatch match = match_slave_template(
            argv + 1, quoted + 1, static_cast<std::size_t>(argc - 1), true, &names);
        static char answer[ANSWER_LENGTH + 1];
        static char* answer_words[most_words(ANSWER_LENGTH) + 2];
        static bool answer_quoted[most_words(ANSWER_LENGTH) + 2];
        if (match == TemplateMatch::QUESTION) {
            std::fputs(SLAVE_TEMPLATE, stdout);
            std::fputs(": ", stdout);
            std::fflush(stdout);
            const std::size_t length = read_input_line(answer, ANSWER_LENGTH);
            answer_words[0] = argv[0];
            const std::size_t count =
                split_words(answer, length, answer_words + 1, answer_quoted + 1);
            match = match_slave_template(answer_words + 1, answer_quoted + 1, count, false, &names);
            argv = answer_words;
        }
        if (match == TemplateMatch::BAD)
            return bad_arguments(argv[0]);
        argc = static_cast<int>(names) + 1;
        argv[argc] = nullptr;
    }
    const ExitStatus status = run_pellmor(argc, argv, stdout, stderr);
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (stopped_by_break()) {
        // To the report's own handle: the Shell's output, or the window of a Workbench start.
        dos_Write(dos_handle(stdout), BREAK_LINE, sizeof BREAK_LINE - 1);
        return return_code(EXIT_FAILED);
    }
    // A report that could not be written must not pass for one that was.
    if (!written) {
        print_output_failure(stderr, std::strerror(errno));
        return return_code(EXIT_FAILED);
    }
    return return_code(status);
}
