// run_pellmor.h - runs the built pellmor as a separate process and collects what it did.
//
// The end-to-end and terminal tests see the program as a user does: its exit status and every
// byte it wrote. Standard output and standard error go to files of their own, or both to one
// pipe or one new pseudo-terminal, which is read while the program runs, or on Windows to a new
// screen of the console, which is read back. In a cross build the program is started
// through the build's emulator. A Windows build starts it directly, since the tests are a
// Windows program too, under Wine when they were built elsewhere. Arguments and paths are UTF-8
// on every host. One file per platform family: run_pellmor_posix.cc, run_pellmor_win32.cc.
#ifndef PELLMOR_TESTS_RUN_PELLMOR_H
#define PELLMOR_TESTS_RUN_PELLMOR_H

#include <string>
#include <vector>

/// Where standard output and standard error go.
enum Output {
    TO_FILES,     ///< each to a file of its own
    TO_PIPE,      ///< both to one pipe
    TO_TERMINAL,  ///< both to one new pseudo-terminal in raw mode (not on Windows)
    /// Both to a new screen of this process's console, standard input from the console, and
    /// `out` read back from the screen (Windows only): each row to its last character that is
    /// not a blank, in UTF-8, and a line feed after each row the cursor left.
    TO_CONSOLE,
};

struct RunOptions {
    /// The built program to run; empty: pellmor.
    std::string binary;
    Output output = TO_FILES;
    /// Standard output fails every write: it is /dev/full, or on Windows a pipe whose reading
    /// end is closed. Standard error still goes where `output` says.
    bool stdout_refuses_writes = false;
    bool no_arguments = false;  ///< start the program with an empty argument vector
    /// The name the program is started under, its argv[0]; empty: the built program's path. Not
    /// through an emulator, which takes the program's path in that place.
    std::string program_name;
    /// When not empty, the program's environment is this process's without its locale variables
    /// (LC_ALL, LC_CTYPE, LANG), and these NAME=VALUE settings of them instead (not on Windows).
    std::vector<std::string> locale;
    /// With TO_CONSOLE, the program is the console's only process, as when Explorer opened the
    /// console for it, and a key is pressed there once the screen shows this text. This process
    /// has no console afterwards.
    std::string key_once_shown;
    /// The width in columns of the pseudo-terminal under TO_TERMINAL; 0 leaves it unset.
    unsigned short terminal_columns = 0;
    /// Standard output goes to a file of its own, read into `out`, even where `output` is a
    /// pipe or a terminal, which then gets standard error alone, read into `err` (not on
    /// Windows).
    bool stdout_to_file = false;
    /// Standard error goes to a file of its own, read into `err`, even where `output` is a pipe
    /// or a terminal, which then gets standard output alone (not on Windows).
    bool stderr_to_file = false;
    /// The pipe or the terminal is read only once this many milliseconds have passed, so that a
    /// program that fills it waits in its write that long (not on Windows).
    unsigned read_after_ms = 0;
    /// Every file the program writes, standard output's and standard error's, grows to this
    /// many bytes at most, a write past it failing with EFBIG rather than ending the program by
    /// SIGXFSZ, as after `ulimit -f` and `trap '' XFSZ` in a shell; 0 sets no bound (not on
    /// Windows).
    unsigned long file_size_bound = 0;
};

struct ProgramRun {
    int status = -1;      ///< the exit status, or 128 + the signal that ended the process
    std::string out;      ///< standard output; with a pipe or a terminal, standard error too
    std::string err;      ///< standard error, when it went to a file of its own
    std::string failure;  ///< what went wrong in starting or reading, if anything
};

/// Runs pellmor with `args` after its name, standard input empty, and waits for it to end.
ProgramRun run_pellmor_process(const std::vector<std::string>& args,
                               const RunOptions& options = {});

/// True when the program runs through an emulator, which needs an argument vector of its own.
bool runs_under_emulator();

/// True when this host can give the program a standard output that refuses writes.
bool stdout_can_refuse_writes();

/// True when this process has a console that TO_CONSOLE can give the program.
bool has_console();

#endif
