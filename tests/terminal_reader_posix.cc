// terminal_reader_posix.cc - reads a running program's pipe or pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "tests/terminal_reader.h"

// Opens a raw pseudo-terminal and collects a child's output from it or from a pipe until the child
// is done. The read loop waits in poll, and a terminal's loop also checks between waits whether
// the child has exited. The child is reaped exactly once, either in that check or by reap at the
// end.
bool open_raw_terminal(int& master, int& slave) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return false;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    termios settings;
    const char* name = nullptr;
    if (grantpt(master) == 0 && unlockpt(master) == 0)
        name = ptsname(master);
    slave = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0 || tcgetattr(slave, &settings) != 0) {
        close(master);
        if (slave >= 0)
            close(slave);
        return false;
    }
    cfmakeraw(&settings);
    return tcsetattr(slave, TCSANOW, &settings) == 0;
}

int reap(pid_t pid) {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    return wait_status;
}

int read_while_running(int reader, bool terminal, pid_t pid, std::size_t limit, std::string& out,
                       std::string& failure) {
    constexpr int QUIET_LIMIT_MS = 60000;
    // The EIO a terminal gives once the program has closed it does not promise all was read.
    const int step_ms = terminal ? 10 : QUIET_LIMIT_MS;
    int quiet_ms = 0;
    bool ended = false;
    int wait_status = 0;
    while (limit == 0 || out.size() < limit) {
        // Checking for exit before polling matters: once the child is reaped, its own output is
        // already written, so an empty poll afterwards means everything was read.
        if (terminal && !ended && waitpid(pid, &wait_status, WNOHANG) == pid) {
            ended = true;
            fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
        }
        pollfd ready{reader, POLLIN, 0};
        const int polled = poll(&ready, 1, ended ? 0 : step_ms);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0 && !ended) {
            // A terminal adds up 10 ms steps, so 6000 silent polls reach the limit; a pipe reaches
            // it with one 60000 ms poll.
            if ((quiet_ms += step_ms) < QUIET_LIMIT_MS)
                continue;
            failure = "no output for a minute";
            kill(pid, SIGKILL);
            break;
        }
        // A failed poll, or an ended program whose output has all been read.
        if (polled <= 0)
            break;
        quiet_ms = 0;
        char chunk[4096];
        const ssize_t got = read(reader, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out.append(chunk, static_cast<std::size_t>(got));
    }
    // The last chunk may carry the size past the limit by up to 4095 bytes. A child already reaped
    // is not signalled, since its pid may belong to another process.
    if (!ended && limit != 0 && out.size() >= limit)
        kill(pid, SIGKILL);
    return ended ? wait_status : reap(pid);
}
