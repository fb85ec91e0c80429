// run_pellmor.h - runs the built pellmor as a separate process and collects what it did.
//
// The end-to-end and terminal tests see the program as a user does: its exit status and every
// byte it wrote. Standard output and standard error go to files of their own, or both to one
// pipe or one new pseudo-terminal, or standard output to a pipe and standard error to a
// pseudo-terminal, which are read while the program runs, or on Windows to a new screen of the
// console, which is read back. The Python tests run it through its program, run_pellmor_main.cc. In
// a cross build the program is started through the build's emulator. A Windows build starts it
// directly, since the tests are a Windows program too, under Wine when they were built elsewhere.
// Arguments and paths are UTF-8 on every host. One file per platform family: run_pellmor_posix.cc,
// run_pellmor_win32.cc.
#ifndef PELLMOR_TESTS_RUN_PELLMOR_H
#define PELLMOR_TESTS_RUN_PELLMOR_H

#include <cstddef>
#include <string>
#include <vector>

/// Where standard output and standard error go.
enum Output {
    TO_FILES,     ///< each to a file of its own
    TO_PIPE,      ///< both to one pipe
    TO_TERMINAL,  ///< both to one new pseudo-terminal in raw mode (not on Windows)
    /// Standard output to a pipe, standard error to a new pseudo-terminal in raw mode, whose
    /// bytes are `err` (not on Windows): a person watching the messages while the output goes on.
    ERR_TO_TERMINAL,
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
    /// Standard output is a pipe whose reader reads this many bytes of it, into `out`, and then
    /// closes it, as `more` does when it is quit early; 0: no such pipe (Windows only, where no
    /// SIGPIPE ends the program first).
    std::size_t reader_closes_after = 0;
    bool no_arguments = false;  ///< start the program with an empty argument vector
    /// The name the program is started under, its argv[0]; empty: the built program's path. Not
    /// through an emulator, which takes the program's path in that place.
    std::string program_name;
    /// When not empty, the program's environment is this process's without the variables that
    /// decide how its output is shown (LC_ALL, LC_CTYPE, LANG, COLUMNS), and these NAME=VALUE
    /// settings of them instead (not on Windows).
    std::vector<std::string> locale;
    /// With TO_CONSOLE, the program is the console's only process, as when Explorer opened the
    /// console for it, and a key is pressed there once the screen shows this text. This process
    /// has no console afterwards.
    std::string key_once_shown;
    /// The width in columns of the pseudo-terminal; 0 leaves it unset.
    unsigned short terminal_columns = 0;
    /// With a pipe or a pseudo-terminal, the program is killed once this many bytes are read
    /// from them in all; 0: no limit.
    std::size_t read_limit = 0;
    /// With a pipe or a pseudo-terminal, nothing is read for this long after the start (not on
    /// Windows): a program that writes more than a pipe holds waits in its writes meanwhile, and
    /// so is still running after that time.
    unsigned unread_ms = 0;
    /// Standard output goes to a file of its own, read into `out`, even where `output` is a
    /// pipe or a terminal, which then gets standard error alone, read into `err` (not on
    /// Windows).
    bool stdout_to_file = false;
    /// Standard error goes to a file of its own, read into `err`, even where `output` is a pipe
    /// or a terminal, which then gets standard output alone (not on Windows).
    bool stderr_to_file = false;
    /// Every file the program writes, standard output's and standard error's, grows to this
    /// many bytes at most, a write past it failing with EFBIG rather than ending the program by
    /// SIGXFSZ, as after `ulimit -f` and `trap '' XFSZ` in a shell; 0 sets no bound (not on
    /// Windows).
    unsigned long file_size_bound = 0;
};

struct ProgramRun {
    int status = -1;      ///< the exit status, or 128 + the signal that ended the process
    std::string out;      ///< standard output; with TO_PIPE or TO_TERMINAL, standard error too
    std::string err;      ///< standard error, when it went to a file or a terminal of its own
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
