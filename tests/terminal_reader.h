// terminal_reader.h - reads what a running program writes to its pipes and pseudo-terminals: the
// suite's one reader on POSIX hosts, under its one runner (run_pellmor.h).
#ifndef PELLMOR_TESTS_TERMINAL_READER_H
#define PELLMOR_TESTS_TERMINAL_READER_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

/// Opens a new pseudo-terminal in raw mode, so that it passes the program's bytes on
/// untranslated (no carriage return before each line feed). Gives the master's and the slave's
/// descriptors, both close-on-exec.
bool open_raw_terminal(int& master, int& slave);

/// Waits for `pid` to end and gives its wait status.
int reap(pid_t pid);

/// One descriptor a running program writes to, and the bytes read from it.
struct ProgramOutput {
    int fd = -1;
    /// A pseudo-terminal's master, whose slave the caller keeps open; otherwise a pipe.
    bool terminal = false;
    std::string* bytes = nullptr;
};

/// Reads each of `outputs` while the program `pid` runs, then reaps it and gives its wait
/// status. A pipe is read to its end-of-file; a pseudo-terminal until the program has exited and
/// all it left there is read. With a `limit` other than 0 the program is killed once that many
/// bytes are read in all; when nothing comes for a minute it is killed and `failure` says so.
int read_while_running(const std::vector<ProgramOutput>& outputs, pid_t pid, std::size_t limit,
                       std::string& failure);

#endif
