// run_pellmor_win32.cc - runs the built pellmor as a separate process: the Windows side.
//
// Windows has no pseudo-terminal, and the locale is not the environment's here, so only files and
// the refusing pipe are offered.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "slave_builder/files.h"
#include "tests/run_pellmor.h"
#include "tests/scratch.h"

namespace {

std::wstring wide_of(const std::string& utf8) {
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

}  // namespace

bool runs_under_emulator() {
    return false;
}

bool stdout_can_refuse_writes() {
    return true;
}

ProgramRun run_pellmor_process(const std::vector<std::string>& args, const RunOptions& options) {
    ProgramRun run;
    if (options.output != TO_FILES || !options.lang.empty()) {
        run.failure = "Windows runs the program with files for its output and its own locale";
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

    HANDLE input = inheritable_file("NUL", false), output = INVALID_HANDLE_VALUE;
    HANDLE stdout_reader = nullptr;
    if (options.stdout_refuses_writes) {
        // With its reading end closed before the program starts, the pipe fails every write.
        if (inheritable_pipe(output, stdout_reader))
            CloseHandle(stdout_reader);
    } else {
        output = inheritable_file(out_path, true);
    }
    HANDLE error = inheritable_file(err_path, true);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
    for (HANDLE h : {input, output, error}) {
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    if (!started) {
        run.failure =
            "could not start " + (options.binary.empty() ? PELLMOR_BINARY : options.binary);
        return run;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    if (GetExitCodeProcess(process.hProcess, &exit_code))
        run.status = static_cast<int>(exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!options.stdout_refuses_writes)
        run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}
