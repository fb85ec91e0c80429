// run_pellmor_posix.cc - runs the built pellmor as a separate process: the POSIX side.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "slave_builder/files.h"
#include "tests/run_pellmor.h"
#include "tests/scratch.h"

extern char** environ;

namespace {

// The emulator's words, which CMake passes joined by '|'.
std::vector<std::string> emulator_words() {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = PELLMOR_EMULATOR; *c != '\0'; ++c) {
        if (*c == '|') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Every variable of this process's environment but the locale's, and LANG set to `lang`.
std::vector<std::string> environment_with(const std::string& lang) {
    std::vector<std::string> env;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string entry = *v;
        if (entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LC_CTYPE=", 0) != 0 &&
            entry.rfind("LANG=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("LANG=" + lang);
    return env;
}

// The null-terminated vector of `words`, which must outlive it.
std::vector<char*> vector_of(std::vector<std::string>& words) {
    std::vector<char*> v;
    for (std::string& w : words)
        v.push_back(w.data());
    v.push_back(nullptr);
    return v;
}

// A new pseudo-terminal in raw mode, so that it passes the program's bytes on untranslated (no
// carriage return before each line feed). Gives the master's and the slave's descriptors.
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

// Reads `reader` until the program has closed its side, killing `pid` when nothing comes for a
// minute.
void read_while_running(int reader, pid_t pid, ProgramRun& run) {
    for (;;) {
        pollfd ready{reader, POLLIN, 0};
        const int polled = poll(&ready, 1, 60000);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            run.failure = "no output for a minute";
            kill(pid, SIGKILL);
            return;
        }
        char chunk[4096];
        const ssize_t got = read(reader, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // A pipe ends with end-of-file, a pseudo-terminal whose other side is closed with EIO.
        if (got <= 0)
            return;
        run.out.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace

bool runs_under_emulator() {
    return !emulator_words().empty();
}

bool stdout_can_refuse_writes() {
    return std::filesystem::exists("/dev/full");
}

ProgramRun run_pellmor_process(const std::vector<std::string>& args, const RunOptions& options) {
    ProgramRun run;
    std::vector<std::string> words = emulator_words();
    if (!words.empty() && !options.program_name.empty()) {
        run.failure = "the emulator takes the program's path where its name would go";
        return run;
    }
    // The program file is found through PATH only when it is the emulator.
    const std::string file = words.empty() ? PELLMOR_BINARY : words.front();
    words.push_back(options.program_name.empty() ? PELLMOR_BINARY : options.program_name);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = vector_of(words);
    char* no_argv[] = {nullptr};
    std::vector<std::string> env;
    std::vector<char*> envp;
    if (!options.lang.empty()) {
        env = environment_with(options.lang);
        envp = vector_of(env);
    }

    int reader = -1, writer = -1;
    if (options.output == TO_TERMINAL) {
        if (!open_raw_terminal(reader, writer)) {
            run.failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
            return run;
        }
    } else if (options.output == TO_PIPE) {
        int fds[2];
        if (pipe(fds) != 0) {
            run.failure = std::string("no pipe: ") + std::strerror(errno);
            return run;
        }
        reader = fds[0], writer = fds[1];
        fcntl(reader, F_SETFD, FD_CLOEXEC);
        fcntl(writer, F_SETFD, FD_CLOEXEC);
    }
    static int serial = 0;
    const std::string base = scratch_path("run" + std::to_string(++serial));
    const std::string out_path = base + ".out";
    const std::string err_path = base + ".err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.stdout_refuses_writes) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    } else if (writer >= 0) {
        posix_spawn_file_actions_adddup2(&actions, writer, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (writer >= 0) {
        posix_spawn_file_actions_adddup2(&actions, writer, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid;
    const int spawned = posix_spawnp(&pid, file.c_str(), &actions, nullptr,
                                     options.no_arguments ? no_argv : argv.data(),
                                     envp.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Only the program holds the writing side now, so reading ends when the program does.
    if (writer >= 0)
        close(writer);
    if (spawned != 0) {
        if (reader >= 0)
            close(reader);
        run.failure = "could not start " + file;
        return run;
    }
    if (reader >= 0) {
        read_while_running(reader, pid, run);
        close(reader);
    }
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        run.status = 128 + WTERMSIG(wait_status);
    }
    if (reader < 0) {
        if (!options.stdout_refuses_writes)
            run.out = read_file(out_path);
        run.err = read_file(err_path);
    }
    return run;
}
