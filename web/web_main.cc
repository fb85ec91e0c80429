// web_main.cc - the page's entry into the program: the banner, a path as the program shows it,
// and the inspection of one file.
//
// The page's worker mounts a batch of chosen files, changes into the folder of each in turn and
// calls these with the file's bare name and its path within what was given; names and paths
// come on the heap. Everything printed goes to standard output, which the worker has made its
// own bounded device and carries to the page.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "cli/cli.h"
#include "display/display.h"
#include "slave/inspect.h"

namespace {

// Where the last report's Exit key line starts in what it printed, or -1.
long last_exit_key_line = -1;

}  // namespace

extern "C" {

/// Sends standard output to `device`, the worker's device that holds a report; false when it
/// cannot be opened.
EMSCRIPTEN_KEEPALIVE int pellmor_use_output(const char* device) {
    return std::freopen(device, "w", stdout) != nullptr;
}

/// The banner line and the empty line after it, as the program starts everything it prints.
EMSCRIPTEN_KEEPALIVE const char* pellmor_banner() {
    return BANNER;
}

/// Prints `path` to standard output as a report shows a path.
EMSCRIPTEN_KEEPALIVE void pellmor_show_path(const char* path) {
    std::clearerr(stdout);
    print_path(stdout, path);
    std::fflush(stdout);
}

/// Inspects the file `name` in the current folder, printing what `pellmor NAME` prints after
/// the banner, and returns the program's exit status for it. A write that fails, as one past
/// the page's limit does, ends the report there.
EMSCRIPTEN_KEEPALIVE int pellmor_inspect(const char* name) {
    std::clearerr(stdout);
    const int status = inspect_slave(stdout, name, &last_exit_key_line);
    std::fflush(stdout);
    return status;
}

/// Where the last report's Exit key line starts, in bytes from its first, or -1 where it has
/// none.
EMSCRIPTEN_KEEPALIVE long pellmor_exit_key_line() {
    return last_exit_key_line;
}
}
