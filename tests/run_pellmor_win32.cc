// run_pellmor_win32.cc - runs the built pellmor as a separate process: the Windows side.
//
// Windows has no pseudo-terminal, and the locale is not the environment's here, so files, the
// refusing pipe and a screen of this process's console are offered. A console's screen is read
// back, not what was sent to it, which a console draws in its own way on whatever shows it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "host/windows_paths.h"
#include "slave_builder/files.h"
#include "tests/run_pellmor.h"
#include "tests/scratch.h"

namespace {

// A screen wide enough for every line the tests print, so that none wraps.
constexpr SHORT SCREEN_COLUMNS = 4000;
constexpr SHORT SCREEN_ROWS = 150;

// How long a program on a console of its own may take to show the text a key answers.
constexpr int SHOWN_WITHIN_MS = 60000;
constexpr int LOOK_EVERY_MS = 10;

// Arguments and paths are WTF-8, as the programs take them, so that a lone surrogate is passed
// on as itself; other bytes that are not UTF-8 become U+FFFD, as the system would make them.
std::wstring wide_of(const std::string& utf8) {
    std::wstring wtf16;
    if (wide_of_wtf8(utf8.c_str(), &wtf16))
        return wtf16;
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    wide.pop_back();
    return wide;
}

// Quotes one argument so that the C runtime's parser of the command line gives it back as it
// was: backslashes are doubled only before a double quote or the closing quote.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        text.push_back(c);
        backslashes = 0;
    }
    text.append(2 * backslashes, L'\\');
    text.push_back(L'"');
    return text;
}

// A file handle that the started program inherits.
HANDLE inheritable_file(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(wide_of(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// An anonymous pipe whose writing end the started program inherits.
bool inheritable_pipe(HANDLE& child_writes, HANDLE& own_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&own_reads, &child_writes, &inherit, 0))
        return false;
    SetHandleInformation(own_reads, HANDLE_FLAG_INHERIT, 0);
    return true;
}

std::string utf8_of(const std::wstring& wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

// What the screen shows: each row to its last character that is not a blank, and a line feed
// after each row above the cursor's.
std::string screen_text(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info))
        return "";
    const auto columns = static_cast<std::size_t>(info.dwSize.X);
    const auto rows = static_cast<std::size_t>(info.dwCursorPosition.Y) + 1;
    std::wstring cells(columns * rows, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0},
                                &read);
    std::wstring text;
    for (std::size_t row = 0; row < rows; ++row) {
        std::wstring line = cells.substr(row * columns, columns);
        line.erase(line.find_last_not_of(L' ') + 1);
        text += line;
        if (row + 1 < rows)
            text += L'\n';
    }
    return utf8_of(text);
}

// Presses and lets go of the space bar on the console whose input is `input`.
bool press_a_key(HANDLE input) {
    INPUT_RECORD key[2] = {};
    for (INPUT_RECORD& record : key) {
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
        record.Event.KeyEvent.uChar.UnicodeChar = L' ';
    }
    key[0].Event.KeyEvent.bKeyDown = TRUE;
    DWORD written = 0;
    return WriteConsoleInputW(input, key, static_cast<DWORD>(std::size(key)), &written) &&
           written == std::size(key);
}

// Waits until `screen` shows `text` or `process` ends; false when neither comes in time.
bool wait_until_shown(HANDLE screen, HANDLE process, const std::string& text) {
    for (int waited = 0; waited < SHOWN_WITHIN_MS; waited += LOOK_EVERY_MS) {
        if (screen_text(screen).find(text) != std::string::npos ||
            WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
            return true;
        Sleep(LOOK_EVERY_MS);
    }
    return false;
}

}  // namespace

bool runs_under_emulator() {
    return false;
}

bool stdout_can_refuse_writes() {
    return true;
}

bool has_console() {
    return GetConsoleWindow() != nullptr;
}

ProgramRun run_pellmor_process(const std::vector<std::string>& args, const RunOptions& options) {
    ProgramRun run;
    const bool console = options.output == TO_CONSOLE;
    if ((options.output != TO_FILES && !console) || !options.locale.empty() ||
        options.stdout_to_file || options.stderr_to_file || options.unread_ms != 0 ||
        options.file_size_bound != 0) {
        run.failure =
            "Windows runs the program with files or a console for its output, unbounded, and "
            "its own locale";
        return run;
    }
    const std::wstring binary = wide_of(options.binary.empty() ? PELLMOR_BINARY : options.binary);
    // With no argument vector the command line is empty; the C runtime then names the program
    // by its path all the same.
    std::wstring command_line;
    if (!options.no_arguments) {
        command_line =
            quoted(options.program_name.empty() ? binary : wide_of(options.program_name));
        for (const std::string& arg : args)
            command_line += L" " + quoted(wide_of(arg));
    }

    static int serial = 0;
    const std::string base = scratch_path("run" + std::to_string(++serial));
    const std::string out_path = base + ".out";
    const std::string err_path = base + ".err";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE screen = INVALID_HANDLE_VALUE, console_input = INVALID_HANDLE_VALUE;
    if (console) {
        screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
        console_input =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, 0, nullptr);
        if (screen == INVALID_HANDLE_VALUE || console_input == INVALID_HANDLE_VALUE ||
            !SetConsoleScreenBufferSize(screen, COORD{SCREEN_COLUMNS, SCREEN_ROWS})) {
            run.failure = "no console screen here";
            for (HANDLE h : {screen, console_input}) {
                if (h != INVALID_HANDLE_VALUE)
                    CloseHandle(h);
            }
            return run;
        }
    }
    HANDLE input = console ? console_input : inheritable_file("NUL", false);
    HANDLE output = console ? screen : INVALID_HANDLE_VALUE;
    HANDLE stdout_reader = nullptr;
    if (!console && options.stdout_refuses_writes) {
        // With its reading end closed before the program starts, the pipe fails every write.
        if (inheritable_pipe(output, stdout_reader))
            CloseHandle(stdout_reader);
    } else if (!console && options.reader_closes_after > 0) {
        if (!inheritable_pipe(output, stdout_reader))
            stdout_reader = nullptr;
    } else if (!console) {
        output = inheritable_file(out_path, true);
    }
    HANDLE error = console ? screen : inheritable_file(err_path, true);
    const bool alone = console && !options.key_once_shown.empty();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    // A program alone on the console starts once this process has left it.
    const BOOL started =
        CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       alone ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &process);
    if (!console) {
        for (HANDLE h : {input, output, error}) {
            if (h != nullptr && h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
    }
    if (!started) {
        if (console) {
            CloseHandle(screen);
            CloseHandle(console_input);
        }
        run.failure =
            "could not start " + (options.binary.empty() ? PELLMOR_BINARY : options.binary);
        return run;
    }
    if (stdout_reader != nullptr && options.reader_closes_after > 0) {
        char part[4096];
        DWORD got = 0;
        while (run.out.size() < options.reader_closes_after &&
               ReadFile(stdout_reader, part,
                        static_cast<DWORD>(
                            std::min(sizeof part, options.reader_closes_after - run.out.size())),
                        &got, nullptr) &&
               got > 0)
            run.out.append(part, got);
        CloseHandle(stdout_reader);
    }
    if (alone) {
        FreeConsole();
        ResumeThread(process.hThread);
        if (!wait_until_shown(screen, process.hProcess, options.key_once_shown)) {
            run.failure = "the console never showed '" + options.key_once_shown + "'";
            TerminateProcess(process.hProcess, 1);
        } else if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0 &&
                   !press_a_key(console_input)) {
            run.failure = "no key could be pressed on the console";
            TerminateProcess(process.hProcess, 1);
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    if (GetExitCodeProcess(process.hProcess, &exit_code))
        run.status = static_cast<int>(exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (console) {
        run.out = screen_text(screen);
        CloseHandle(screen);
        CloseHandle(console_input);
        return run;
    }
    if (!options.stdout_refuses_writes && options.reader_closes_after == 0)
        run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}
