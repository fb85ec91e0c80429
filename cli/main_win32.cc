// main_win32.cc - what pellmor and pellmor-scan do on Windows before and after their own main.
#include "cli/main_win32.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/windows_paths.h"

int run_with_wide_arguments(int argc, wchar_t** wargv, int (*program)(int argc, char** argv)) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(wtf8_of_wide(wargv[i], std::wcslen(wargv[i])));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return program(argc, argv.data());
}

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
