// run_on_terminal.cc - runs a program on a new raw pseudo-terminal and writes all it showed there
// to standard output: the native reports the browser test holds the page's against.
//
// Usage: run_on_terminal LIMIT PROGRAM [ARGUMENT...]
// LIMIT 0 reads until the program ends; any other stops it once that many bytes are read. The
// program inherits this one's folder, environment and standard input. Exits with the program's
// status, or 128 + the signal that ended it; 125, with a message, when it could not be run.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/terminal_reader.h"

extern char** environ;

namespace {

constexpr int RUNNER_FAILED = 125;

int fail(const char* what, const char* detail) {
    std::fprintf(stderr, "run_on_terminal: %s: %s\n", what, detail);
    return RUNNER_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: run_on_terminal LIMIT PROGRAM [ARGUMENT...]\n", stderr);
        return RUNNER_FAILED;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long limit = std::strtoull(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0')
        return fail("not a byte count", argv[1]);
    int master = -1, slave = -1;
    if (!open_raw_terminal(master, slave))
        return fail("no pseudo-terminal", std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[2], &actions, nullptr, argv + 2, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return fail(argv[2], std::strerror(spawned));
    std::string shown, failure;
    const int wait_status = read_while_running(master, true, pid, limit, shown, failure);
    close(master);
    close(slave);
    if (!failure.empty())
        return fail(argv[2], failure.c_str());
    if (std::fwrite(shown.data(), 1, shown.size(), stdout) != shown.size() ||
        std::fflush(stdout) != 0)
        return fail("standard output", std::strerror(errno));
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    return 128 + WTERMSIG(wait_status);
}
