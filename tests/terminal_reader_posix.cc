// terminal_reader_posix.cc - reads a running program's pipes and pseudo-terminals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "tests/terminal_reader.h"

bool open_raw_terminal(int& master, int& slave) {
    // O_NOCTTY, here and on the slave's open, keeps the terminal from becoming this process's
    // controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return false;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    termios settings;
    const char* name = nullptr;
    if (grantpt(master) == 0 && unlockpt(master) == 0)
        name = ptsname(master);
    // A failed grant, unlock or name lookup leaves `name` null, and the -1 set for it takes the
    // same cleanup path as a failed open.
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

int read_while_running(const std::vector<ProgramOutput>& outputs, pid_t pid, std::size_t limit,
                       std::string& failure) {
    constexpr int QUIET_LIMIT_MS = 60000;
    bool terminal = false;
    // `open` and `into` run in parallel: index i means the same output in both, so an entry must
    // be erased from both together.
    std::vector<pollfd> open;
    std::vector<std::string*> into;
    for (const ProgramOutput& o : outputs) {
        terminal = terminal || o.terminal;
        open.push_back(pollfd{o.fd, POLLIN, 0});
        into.push_back(o.bytes);
    }
    // The EIO a terminal gives once the program has closed it does not promise all was read, so
    // the program's end is looked for at each step instead.
    const int step_ms = terminal ? 10 : QUIET_LIMIT_MS;
    std::size_t read_in_all = 0;
    int quiet_ms = 0;
    bool ended = false;
    int wait_status = 0;
    while (!open.empty() && (limit == 0 || read_in_all < limit)) {
        // A successful waitpid reaps the program, so `ended` must stop any later wait or kill on a
        // pid the system may reuse.
        if (terminal && !ended && waitpid(pid, &wait_status, WNOHANG) == pid) {
            ended = true;
            // The slave the caller holds open keeps the master from reporting an end, so a
            // blocking read of an emptied terminal could hang; non-blocking, it fails and the
            // entry is dropped.
            for (const pollfd& p : open)
                fcntl(p.fd, F_SETFL, fcntl(p.fd, F_GETFL) | O_NONBLOCK);
        }
        const int polled = poll(open.data(), open.size(), ended ? 0 : step_ms);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0 && !ended) {
            // With a terminal, 6000 empty polls of 10 ms in a row reach the limit; with pipes
            // alone, one poll of 60000 ms does.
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
        // `i` moves on only past an entry that stays, since an erase shifts the next one into its
        // place.
        for (std::size_t i = 0; i < open.size();) {
            if (open[i].revents == 0) {
                ++i;
                continue;
            }
            char chunk[4096];
            const ssize_t got = read(open[i].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // A pipe's end-of-file, or an ended program's terminal with nothing left.
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                into.erase(into.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            into[i]->append(chunk, static_cast<std::size_t>(got));
            // The limit is checked between rounds, so it can be overshot: a limit of 100 may still
            // yield 4096 bytes from one read.
            read_in_all += static_cast<std::size_t>(got);
            ++i;
        }
    }
    if (!ended && limit != 0 && read_in_all >= limit)
        kill(pid, SIGKILL);
    return ended ? wait_status : reap(pid);
}
