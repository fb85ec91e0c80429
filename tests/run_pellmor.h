// run_pellmor.h - runs the built pellmor as a separate process and collects what it did.
//
// The end-to-end tests see the program as a user does: its exit status and every byte it wrote
// to standard output and standard error. Files for it go to the scratch folder (scratch.h). In a
// cross build the program is started through the build's emulator. A Windows build starts it
// directly, since the tests are a Windows program too, under Wine when they were built elsewhere.
// Arguments and paths are UTF-8 on every host.
#ifndef PELLMOR_TESTS_RUN_PELLMOR_H
#define PELLMOR_TESTS_RUN_PELLMOR_H

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;  ///< the exit status, or 128 + the signal that ended the process
    std::string out;
    std::string err;
};

struct RunOptions {
    bool no_arguments = false;  ///< start the program with an empty argument vector
    /// Standard output fails every write: it is /dev/full, or on Windows a pipe whose reading
    /// end is closed.
    bool stdout_refuses_writes = false;
};

/// Runs pellmor with `args` after its own name, standard input empty.
ProgramRun run_pellmor_process(const std::vector<std::string>& args,
                               const RunOptions& options = {});

/// True when the program runs through an emulator, which needs an argument vector of its own.
bool runs_under_emulator();

/// True when this host can give the program a standard output that refuses writes.
bool stdout_can_refuse_writes();

#endif
