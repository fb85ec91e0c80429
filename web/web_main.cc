// web_main.cc - the page's entry into the program: the banner, a file's name as the program
// shows it, and the inspection of one file.
//
// The page's worker mounts the chosen file, changes into its folder and calls these with the
// file's bare name; everything they print goes to standard output, which the worker carries to
// the page.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "cli/cli.h"
#include "display/display.h"
#include "slave/inspect.h"

extern "C" {

/// The banner line and the empty line after it, as the program starts everything it prints.
EMSCRIPTEN_KEEPALIVE const char* pellmor_banner() {
    return BANNER;
}

/// Prints `name` to standard output as a report shows a path.
EMSCRIPTEN_KEEPALIVE void pellmor_show_name(const char* name) {
    std::clearerr(stdout);
    print_path(stdout, name);
    std::fflush(stdout);
}

/// Inspects the file `name` in the current folder, printing what `pellmor NAME` prints after
/// the banner, and returns the program's exit status for it. A write that fails, as one past
/// the page's limit does, ends the report there.
EMSCRIPTEN_KEEPALIVE int pellmor_inspect(const char* name) {
    std::clearerr(stdout);
    const int status = inspect_slave(stdout, name);
    std::fflush(stdout);
    return status;
}
}
