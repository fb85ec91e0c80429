// run_pellmor_main.cc - the suite's runner (run_pellmor.h) as a program, for the Python tests that
// watch pellmor or pellmor-scan on a pseudo-terminal.
//
// Usage: run_pellmor --to-terminal|--err-to-terminal [--columns=N] [--limit=BYTES]
//                    [--unread-ms=MS] PROGRAM [ARGUMENT...]
// --to-terminal gives the program one new raw pseudo-terminal for both outputs and writes all it
// showed there to standard output; --err-to-terminal gives it a pipe for standard output, whose
// bytes go to standard output, and the terminal for standard error, whose bytes go to standard
// error. --columns sets the terminal's width, --limit stops the program once that many bytes are
// read (0: none), --unread-ms leaves its outputs unread that long first. The program runs in
// this one's folder and environment, through the build's emulator in a cross build. Exits with
// the program's status, or 128 + the signal that ended it; 125, with a message, when it could
// not be run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/run_pellmor.h"

namespace {

constexpr int RUNNER_FAILED = 125;

int fail(const char* what, const char* detail) {
    std::fprintf(stderr, "run_pellmor: %s: %s\n", what, detail);
    return RUNNER_FAILED;
}

// The number after `prefix` in `arg`, when `arg` is that option with a whole number no larger
// than `most`.
bool number_option(const char* arg, const char* prefix, unsigned long long most,
                   unsigned long long* value) {
    const std::size_t length = std::strlen(prefix);
    if (std::strncmp(arg, prefix, length) != 0)
        return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoull(arg + length, &end, 10);
    return errno == 0 && end != arg + length && *end == '\0' && arg[length] != '-' &&
           *value <= most;
}

bool write_all(const std::string& bytes, std::FILE* to) {
    return std::fwrite(bytes.data(), 1, bytes.size(), to) == bytes.size() && std::fflush(to) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions options;
    bool output_given = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        unsigned long long n = 0;
        if (std::strcmp(argv[i], "--to-terminal") == 0) {
            options.output = TO_TERMINAL;
            output_given = true;
        } else if (std::strcmp(argv[i], "--err-to-terminal") == 0) {
            options.output = ERR_TO_TERMINAL;
            output_given = true;
        } else if (number_option(argv[i], "--columns=", 0xFFFF, &n)) {
            options.terminal_columns = static_cast<unsigned short>(n);
        } else if (number_option(argv[i], "--limit=", SIZE_MAX, &n)) {
            options.read_limit = static_cast<std::size_t>(n);
        } else if (number_option(argv[i], "--unread-ms=", 600000, &n)) {
            options.unread_ms = static_cast<unsigned>(n);
        } else {
            return fail("not an option", argv[i]);
        }
    }
    if (!output_given || i == argc) {
        std::fputs(
            "usage: run_pellmor --to-terminal|--err-to-terminal [--columns=N] "
            "[--limit=BYTES] [--unread-ms=MS] PROGRAM [ARGUMENT...]\n",
            stderr);
        return RUNNER_FAILED;
    }
    options.binary = argv[i];
    const std::vector<std::string> args(argv + i + 1, argv + argc);
    const ProgramRun run = run_pellmor_process(args, options);
    if (!run.failure.empty())
        return fail(argv[i], run.failure.c_str());
    if (!write_all(run.out, stdout))
        return fail("standard output", std::strerror(errno));
    if (!write_all(run.err, stderr))
        return RUNNER_FAILED;
    return run.status;
}
