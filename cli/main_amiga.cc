// main_amiga.cc - pellmor's entry point on AmigaOS.
//
// The start-up (amiga/startup.cc) has split the Shell's line into words, the command's name as
// the Shell gave it first. The program's exit statuses become AmigaDOS return codes, which the
// Shell's If and FailAt read: 0 for a report, 5 (WARN) for a file that is no slave, 10 (ERROR)
// for a file that could not be loaded or a report that could not be written out. A Ctrl-C stops
// the report at once with "***Break", as AmigaDOS commands stop, and return code 10: the report
// is cut short, as when it cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "amiga/layer.h"
#include "cli/cli.h"
#include "slave/exit_status.h"

namespace {

constexpr int RETURN_OK = 0;
constexpr int RETURN_WARN = 5;
constexpr int RETURN_ERROR = 10;

constexpr char BREAK_LINE[] = "***Break\n";

// What AmigaDOS's Version command finds in the program's file; kept by the link.
[[gnu::used, gnu::section(".version")]] constexpr char VERSION_STRING[] =
    "$VER: pellmor " PELLMOR_VERSION_TEXT " (" PELLMOR_AMIGA_DATE ")";

// AmigaDOS return codes for the program's exit statuses.
int return_code(ExitStatus status) {
    switch (status) {
        case EXIT_DONE:
            return RETURN_OK;
        case EXIT_NOT_A_SLAVE:
            return RETURN_WARN;
        case EXIT_FAILED:
            break;
    }
    return RETURN_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
    const ExitStatus status = run_pellmor(argc, argv, stdout, stderr);
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (stopped_by_break()) {
        dos_Write(dos_Output(), BREAK_LINE, sizeof BREAK_LINE - 1);
        return return_code(EXIT_FAILED);
    }
    // A report that could not be written must not pass for one that was.
    if (!written) {
        print_output_failure(stderr, std::strerror(errno));
        return return_code(EXIT_FAILED);
    }
    return return_code(status);
}
