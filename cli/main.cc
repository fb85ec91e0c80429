// main.cc - pellmor's entry point.
//
// On Windows the entry is wmain, which hands the command line on as the other hosts' main gets
// it (cli/main_win32.h); a console opened for the program alone waits for a key before it
// closes.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "display/display.h"
#include "scan/archive.h"
#include "slave/exit_status.h"
#include "slave/file_access.h"

#if defined(_WIN32)
#include "cli/main_win32.h"
#endif

namespace {

// The report of an archive is that of a file that is no slave; one line on standard error tells
// where its slaves are listed.
void hint_at_archive(const char* path) {
    std::FILE* file = open_slave_file(path);
    if (file == nullptr)
        return;
    const bool archive = is_lha_archive(file);
    std::fclose(file);
    if (!archive)
        return;
    print_path(stderr, program_name);
    std::fputs(": ", stderr);
    print_path(stderr, path);
    std::fputs(" is an LHA archive; pellmor-scan lists the slaves inside it\n", stderr);
}

int run_and_flush(int argc, char** argv) {
    const int status = run_pellmor(argc, argv, stdout, stderr);
    if (argc >= 2)
        hint_at_archive(argv[1]);
    // A report that could not be written must not pass for one that was.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        print_output_failure(stderr, std::strerror(errno));
        return EXIT_FAILED;
    }
    return status;
}

}  // namespace

#if defined(_WIN32)

int wmain(int argc, wchar_t** wargv) {
    const int status = run_with_wide_arguments(argc, wargv, run_and_flush);
    hold_own_console();
    return status;
}

#else

int main(int argc, char** argv) {
    return run_and_flush(argc, argv);
}

#endif
