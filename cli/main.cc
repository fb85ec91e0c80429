// main.cc - pellmor's entry point.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"

namespace {

constexpr int EXIT_OUTPUT_FAILED = 2;

}  // namespace

int main(int argc, char** argv) {
    const int status = run_pellmor(argc, argv, stdout);
    // A report that could not be written must not pass for one that was.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program_name,
                     std::strerror(errno));
        return EXIT_OUTPUT_FAILED;
    }
    return status;
}
