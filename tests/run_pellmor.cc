// run_pellmor.cc - runs the built pellmor as a separate process and collects what it did.
#include "tests/run_pellmor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

// Starts the built program with posix_spawnp, waits for it to end and returns its exit status and
// what it wrote. The child writes to numbered files in a scratch folder of this process, which are
// read only after it has ended, so no pipe can fill up and block it. The command line is the
// emulator's words, if there are any, then the program and the arguments. A gtest environment
// removes the folder after the tests.
extern char** environ;

namespace {

// Splits PELLMOR_EMULATOR at each '|' and drops empty pieces: "a||b" gives a and b. A setting
// without words gives an empty vector, which runs_under_emulator relies on.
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

// A file that cannot be opened gives the same empty text as a file with nothing in it.
std::string read_all(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    return text;
}

const std::filesystem::path& scratch_dir() {
    // Created on the first call and kept for the whole process; the process id keeps test programs
    // that run side by side apart.
    static const std::filesystem::path dir = [] {
        std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("pellmor-tests-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Removes the scratch folder once every test has run.
class ScratchCleanup : public ::testing::Environment {
  public:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_dir(), ignored);
    }
};

[[maybe_unused]] ::testing::Environment* const cleanup =
    ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace

bool runs_under_emulator() {
    return !emulator_words().empty();
}

std::string scratch_path(const std::string& name) {
    return (scratch_dir() / name).string();
}

ProgramRun run_pellmor_process(const std::vector<std::string>& args, const RunOptions& options,
                               const std::string& working_dir) {
    std::vector<std::string> words = emulator_words();
    words.push_back(PELLMOR_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, so words must not change from here until the
    // spawn.
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    char* no_argv[] = {nullptr};

    static int serial = 0;
    const std::string base = scratch_path("run" + std::to_string(++serial));
    const std::string out_path = options.stdout_path.empty() ? base + ".out" : options.stdout_path;
    const std::string err_path = base + ".err";

    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdin_from_pipe && pipe(pipe_fds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
        // The child must not keep a writing end itself, or its standard input would never come to
        // an end.
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order they were added, so a relative output path is opened before
    // the directory changes.
    if (!working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

    ProgramRun run;
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr,
                                     options.no_arguments ? no_argv : argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With both ends closed here no writer is left, and the child reads an empty standard input.
    if (pipe_fds[0] >= 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
    }
    if (spawned != 0) {
        run.err = "could not start " + std::string(argv[0]);
        return run;
    }
    int wait_status = 0;
    // A signal that interrupts the wait does not end it; the call is repeated.
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        // A process ended by signal 11 gives 139.
        run.status = 128 + WTERMSIG(wait_status);
    }
    if (options.stdout_path.empty())
        run.out = read_all(out_path);
    run.err = read_all(err_path);
    return run;
}
