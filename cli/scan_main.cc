// scan_main.cc - pellmor-scan's entry point.
//
// On Windows the entry is wmain, which hands the command line on as the other hosts' main gets
// it (cli/main_win32.h).
#include <cstdio>

#include "cli/scan.h"

#if defined(_WIN32)
#include "cli/main_win32.h"
#endif

namespace {

int run(int argc, char** argv) {
    return run_scan(argc, argv, stdout, stderr);
}

}  // namespace

#if defined(_WIN32)

int wmain(int argc, wchar_t** wargv) {
    return run_with_wide_arguments(argc, wargv, run);
}

#else

int main(int argc, char** argv) {
    return run(argc, argv);
}

#endif
