// terminal_reader.h - reads what a running program writes to a pipe or a pseudo-terminal: for
// the end-to-end tests and for the browser test's runner, one reader on POSIX hosts.
#ifndef PELLMOR_TESTS_TERMINAL_READER_H
#define PELLMOR_TESTS_TERMINAL_READER_H

#include <sys/types.h>

#include <cstddef>
#include <string>

/// Opens a new pseudo-terminal in raw mode, so that it passes the program's bytes on
/// untranslated (no carriage return before each line feed). Gives the master's and the slave's
/// descriptors, both close-on-exec.
bool open_raw_terminal(int& master, int& slave);

/// Waits for `pid` to end and gives its wait status.
int reap(pid_t pid);

/// Reads `reader` into `out` while the program `pid` runs, then reaps it and gives its wait
/// status. A pipe is read to its end-of-file; a pseudo-terminal (`terminal`), whose slave side
/// the caller keeps open, until the program has exited and all it left there is read. With a
/// `limit` other than 0 the program is killed once that many bytes are read; when nothing comes
/// for a minute it is killed and `failure` says so.
int read_while_running(int reader, bool terminal, pid_t pid, std::size_t limit, std::string& out,
                       std::string& failure);

#endif
