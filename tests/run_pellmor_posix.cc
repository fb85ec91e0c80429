// run_pellmor_posix.cc - runs the built pellmor as a separate process: the POSIX side.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "slave_builder/files.h"
#include "tests/run_pellmor.h"
#include "tests/scratch.h"
#include "tests/terminal_reader.h"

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

// Every variable of this process's environment but the locale's, and the `locale` settings.
std::vector<std::string> environment_with(const std::vector<std::string>& locale) {
    std::vector<std::string> env;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string entry = *v;
        if (entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LC_CTYPE=", 0) != 0 &&
            entry.rfind("LANG=", 0) != 0)
            env.push_back(entry);
    }
    env.insert(env.end(), locale.begin(), locale.end());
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

}  // namespace

bool runs_under_emulator() {
    return !emulator_words().empty();
}

bool stdout_can_refuse_writes() {
    return std::filesystem::exists("/dev/full");
}

bool has_console() {
    return false;
}

ProgramRun run_pellmor_process(const std::vector<std::string>& args, const RunOptions& options) {
    ProgramRun run;
    if (options.output == TO_CONSOLE) {
        run.failure = "only Windows has consoles";
        return run;
    }
    std::vector<std::string> words = emulator_words();
    if (!words.empty() && !options.program_name.empty()) {
        run.failure = "the emulator takes the program's path where its name would go";
        return run;
    }
    // The program file is found through PATH only when it is the emulator.
    const std::string binary = options.binary.empty() ? PELLMOR_BINARY : options.binary;
    const std::string file = words.empty() ? binary : words.front();
    words.push_back(options.program_name.empty() ? binary : options.program_name);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = vector_of(words);
    char* no_argv[] = {nullptr};
    std::vector<std::string> env;
    std::vector<char*> envp;
    if (!options.locale.empty()) {
        env = environment_with(options.locale);
        envp = vector_of(env);
    }

    int reader = -1, writer = -1;
    if (options.output == TO_TERMINAL) {
        if (!open_raw_terminal(reader, writer)) {
            run.failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
            return run;
        }
        if (options.terminal_columns != 0) {
            winsize size{};
            size.ws_row = 24;
            size.ws_col = options.terminal_columns;
            ioctl(writer, TIOCSWINSZ, &size);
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

    const bool out_to_file = writer < 0 || options.stdout_to_file;
    const bool err_to_file = writer < 0 || options.stderr_to_file;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.stdout_refuses_writes) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    } else if (!out_to_file) {
        posix_spawn_file_actions_adddup2(&actions, writer, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!err_to_file) {
        posix_spawn_file_actions_adddup2(&actions, writer, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // The program inherits the bound on its files and SIGXFSZ ignored; this process has them
    // only while it starts the program.
    rlimit file_bound{};
    struct sigaction xfsz_action {};
    if (options.file_size_bound != 0) {
        getrlimit(RLIMIT_FSIZE, &file_bound);
        rlimit bounded = file_bound;
        bounded.rlim_cur = options.file_size_bound;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &xfsz_action);
        if (setrlimit(RLIMIT_FSIZE, &bounded) != 0)
            run.failure = std::string("no bound on the file size: ") + std::strerror(errno);
    }
    pid_t pid;
    const int spawned = run.failure.empty()
                            ? posix_spawnp(&pid, file.c_str(), &actions, nullptr,
                                           options.no_arguments ? no_argv : argv.data(),
                                           envp.empty() ? environ : envp.data())
                            : -1;
    if (options.file_size_bound != 0) {
        setrlimit(RLIMIT_FSIZE, &file_bound);
        sigaction(SIGXFSZ, &xfsz_action, nullptr);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Closing a pipe's writer here makes its end the program's; a terminal's stays open.
    const int terminal_slave = options.output == TO_TERMINAL ? writer : -1;
    if (writer >= 0 && terminal_slave < 0)
        close(writer);
    int wait_status = 0;
    // The pipe or the terminal gets standard error alone where standard output has a file.
    std::string& read_into = out_to_file && !options.stdout_refuses_writes ? run.err : run.out;
    if (spawned == 0 && reader >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options.read_after_ms));
        wait_status =
            read_while_running(reader, terminal_slave >= 0, pid, 0, read_into, run.failure);
    } else if (spawned == 0) {
        wait_status = reap(pid);
    }
    if (reader >= 0)
        close(reader);
    if (terminal_slave >= 0)
        close(terminal_slave);
    if (spawned != 0) {
        if (run.failure.empty())
            run.failure = "could not start " + file;
        return run;
    }
    if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        run.status = 128 + WTERMSIG(wait_status);
    }
    if (out_to_file && !options.stdout_refuses_writes)
        run.out = read_file(out_path);
    if (err_to_file)
        run.err = read_file(err_path);
    return run;
}
