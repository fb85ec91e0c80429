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

// Starts one program with posix_spawnp, gathers what it writes to standard output and standard
// error, and hands both back with its exit status. The arguments and the environment are built as
// strings first, then as vectors of pointers into those strings. Pipes and terminals are opened
// before the spawn actions that put them on descriptors 1 and 2. They are read while the program
// runs, whereas output files are read back once it has ended. A step that fails during set-up is
// told in the result's failure text.
extern char** environ;

namespace {

// The emulator's words, which CMake passes joined by '|'.
std::vector<std::string> emulator_words() {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = PELLMOR_EMULATOR; *c != '\0'; ++c) {
        if (*c == '|') {
            // Empty words are dropped: "a||b|" gives a and b, and an empty setting gives no words,
            // which the callers take as no emulator.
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

// Every variable of this process's environment but the locale's and COLUMNS, and the `locale`
// settings.
std::vector<std::string> environment_with(const std::vector<std::string>& locale) {
    std::vector<std::string> env;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string entry = *v;
        // rfind from position 0 tests the beginning of the entry only, and the '=' keeps longer
        // names: "LANG=" does not match LANGUAGE=en.
        if (entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LC_CTYPE=", 0) != 0 &&
            entry.rfind("LANG=", 0) != 0 && entry.rfind("COLUMNS=", 0) != 0)
            env.push_back(entry);
    }
    env.insert(env.end(), locale.begin(), locale.end());
    return env;
}

// The null-terminated vector of `words`, which must outlive it.
std::vector<char*> vector_of(std::vector<std::string>& words) {
    std::vector<char*> v;
    // The pointers lead into the strings' own buffers, so the vector is made only after the last
    // word is added: a later insertion could move them.
    for (std::string& w : words)
        v.push_back(w.data());
    v.push_back(nullptr);
    return v;
}

}  // namespace

bool runs_under_emulator() {
    return !emulator_words().empty();
}

// Looks for the same device that the spawn actions open for stdout_refuses_writes, so that a test
// can skip where there is none.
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
    // With the emulator "a|b" the file is a and the arguments are a, b, the binary's path, then
    // `args`; without one the file is the binary and its name or path comes first.
    const std::string file = words.empty() ? binary : words.front();
    words.push_back(options.program_name.empty() ? binary : options.program_name);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = vector_of(words);
    char* no_argv[] = {nullptr};
    std::vector<std::string> env;
    std::vector<char*> envp;
    // With no locale given envp stays empty and the program gets this process's environment
    // unchanged. A built envp is never empty, as it ends with a null pointer.
    if (!options.locale.empty()) {
        env = environment_with(options.locale);
        envp = vector_of(env);
    }

    // A terminal for both outputs or for standard error alone, a pipe for both or for
    // standard output alone.
    const bool on_terminal = options.output == TO_TERMINAL || options.output == ERR_TO_TERMINAL;
    // ERR_TO_TERMINAL sets both flags, and TO_FILES neither.
    const bool on_pipe = options.output == TO_PIPE || options.output == ERR_TO_TERMINAL;
    int terminal = -1, terminal_slave = -1, pipe_reader = -1, pipe_writer = -1;
    if (on_terminal) {
        if (!open_raw_terminal(terminal, terminal_slave)) {
            run.failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
            return run;
        }
        if (options.terminal_columns != 0) {
            winsize size{};
            size.ws_row = 24;
            size.ws_col = options.terminal_columns;
            ioctl(terminal_slave, TIOCSWINSZ, &size);
        }
    }
    if (on_pipe) {
        int fds[2];
        if (pipe(fds) != 0) {
            run.failure = std::string("no pipe: ") + std::strerror(errno);
            if (on_terminal) {
                close(terminal);
                close(terminal_slave);
            }
            return run;
        }
        pipe_reader = fds[0], pipe_writer = fds[1];
        // The copies that dup2 makes on 1 and 2 lose this flag and stay open. Without it the
        // program would also inherit the reading end, and its writes could not fail when this
        // process closes its own.
        fcntl(pipe_reader, F_SETFD, FD_CLOEXEC);
        fcntl(pipe_writer, F_SETFD, FD_CLOEXEC);
    }
    // Where standard output has a file of its own, the pipe or the terminal that would have
    // carried it carries standard error alone, and the other way round.
    const bool out_to_file = options.output == TO_FILES || options.stdout_to_file;
    const bool err_to_file = options.output == TO_FILES || options.stderr_to_file;
    std::string out_path, err_path;
    if (out_to_file || err_to_file) {
        // Numbers the runs that use files, so that a second run in this process does not write
        // over the first one's.
        static int serial = 0;
        const std::string base = scratch_path("run" + std::to_string(++serial));
        out_path = base + ".out";
        err_path = base + ".err";
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A refusing output wins over a file; the choice of stdout_channel and the reading back below
    // follow the same order.
    if (options.stdout_refuses_writes) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    } else if (out_to_file) {
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (on_pipe) {
        posix_spawn_file_actions_adddup2(&actions, pipe_writer, 1);
    } else {
        // Only TO_TERMINAL comes here, since TO_FILES has set out_to_file.
        posix_spawn_file_actions_adddup2(&actions, terminal_slave, 1);
    }
    if (err_to_file) {
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (on_terminal) {
        posix_spawn_file_actions_adddup2(&actions, terminal_slave, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, pipe_writer, 2);
    }
    // The program inherits the bound on its files and SIGXFSZ ignored; this process has them
    // only while it starts the program.
    rlimit file_bound{};
    struct sigaction xfsz_action {};
    if (options.file_size_bound != 0) {
        getrlimit(RLIMIT_FSIZE, &file_bound);
        rlimit bounded = file_bound;
        // Only the soft limit is lowered: the hard one stays, so this process may raise its own
        // again after the spawn. An ignored signal stays ignored across exec, so a write past the
        // bound fails with an error instead of killing the program.
        bounded.rlim_cur = options.file_size_bound;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &xfsz_action);
        if (setrlimit(RLIMIT_FSIZE, &bounded) != 0)
            run.failure = std::string("no bound on the file size: ") + std::strerror(errno);
    }
    pid_t pid;
    // A failed bound skips the spawn but does not return, so that the limit, the signal and the
    // descriptors are still put back or closed below.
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
    // Closing a pipe's writer here makes its end the program's; a terminal's slave stays open.
    if (pipe_writer >= 0)
        close(pipe_writer);
    // With TO_PIPE and stdout_to_file the pipe holds standard error alone, so its bytes go to
    // run.err.
    std::string* stdout_channel =
        out_to_file && !options.stdout_refuses_writes ? &run.err : &run.out;
    std::vector<ProgramOutput> outputs;
    if (on_pipe)
        outputs.push_back(ProgramOutput{pipe_reader, false, stdout_channel});
    if (on_terminal)
        outputs.push_back(ProgramOutput{terminal, true,
                                        options.output == TO_TERMINAL ? stdout_channel : &run.err});
    int wait_status = 0;
    if (spawned == 0) {
        // The program runs on during this sleep and waits in its writes once the pipe or terminal
        // is full.
        if (!outputs.empty() && options.unread_ms != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(options.unread_ms));
        wait_status = outputs.empty()
                          ? reap(pid)
                          : read_while_running(outputs, pid, options.read_limit, run.failure);
    }
    // The pipe's writer is not in this list, having been closed above.
    for (int fd : {pipe_reader, terminal, terminal_slave}) {
        if (fd >= 0)
            close(fd);
    }
    if (spawned != 0) {
        if (run.failure.empty())
            run.failure = "could not start " + file;
        return run;
    }
    if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        // A program ended by SIGKILL, signal 9, gives 137, as in a shell.
        run.status = 128 + WTERMSIG(wait_status);
    }
    if (out_to_file && !options.stdout_refuses_writes)
        run.out = read_file(out_path);
    if (err_to_file)
        run.err = read_file(err_path);
    return run;
}
