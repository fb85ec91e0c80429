// main.cc - pellmor's entry point.
//
// On Windows the command line arrives in UTF-16 and standard output translates line feeds; the
// entry point there hands the arguments on in UTF-8 and puts the output streams in binary mode,
// so that the report holds the same bytes as on any other host and shows a slave's name as it
// was typed; a console opened for the program alone waits for a key before it closes.
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <iterator>
#include <string>
#include <vector>
#endif

#include "cli/cli.h"
#include "display/display.h"
#include "slave/exit_status.h"

namespace {

int run_and_flush(int argc, char** argv) {
    const int status = run_pellmor(argc, argv, stdout, stderr);
    // A report that could not be written must not pass for one that was.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        print_path(stderr, program_name);
        std::fprintf(stderr, ": cannot write to standard output: %s\n", std::strerror(error));
        return EXIT_FAILED;
    }
    return status;
}

#if defined(_WIN32)

std::string utf8_of(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.pop_back();  // the terminating zero, which std::string keeps by itself
    return text;
}

// A console that holds no process but this one was opened for it, as for a slave dropped onto
// the program in Explorer, and closes as it ends: the report waits there for a key. A console
// shared with a shell, and output to a pipe or a file, end at once as everywhere.
void hold_own_console() {
    DWORD processes[2];
    DWORD mode;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleProcessList(processes, 2) != 1 || !GetConsoleMode(output, &mode) ||
        !GetConsoleMode(input, &mode))
        return;
    static constexpr wchar_t PROMPT[] = L"Press a key to close this window.";
    DWORD written;
    WriteConsoleW(output, PROMPT, static_cast<DWORD>(std::size(PROMPT) - 1), &written, nullptr);
    // Only a key pressed from now on: what was typed while the report was made does not count.
    FlushConsoleInputBuffer(input);
    INPUT_RECORD record;
    DWORD read;
    while (ReadConsoleInputW(input, &record, 1, &read) && read == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            return;
}

#endif

}  // namespace

#if defined(_WIN32)

int wmain(int argc, wchar_t** wargv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(utf8_of(wargv[i]));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int status = run_and_flush(argc, argv.data());
    hold_own_console();
    return status;
}

#else

int main(int argc, char** argv) {
    return run_and_flush(argc, argv);
}

#endif
