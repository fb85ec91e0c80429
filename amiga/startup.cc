// startup.cc - the program's start and end under AmigaOS: dos opened, the Shell's line split
// into words, a stack of the program's own, and everything given back at the end.
//
// start.S enters start_program with the argument line. Started from Workbench, which sends the
// program a message and waits for its reply, the program opens a console window of its own and
// runs once for each icon selected with it (its arguments after the first, which is the program
// itself), in that icon's drawer, or once with no argument for its usage; then it waits for
// Return in the window, closes it and replies. The program runs on a stack of its own, since the
// Shell's 4,000 bytes by default are fewer than the report's deepest calls take; that stack is
// filled with a known pattern first, and a run that came near its end fails at exit with a message.
#include <cstdlib>
#include <cstring>

#include "amiga/arguments.h"
#include "amiga/layer.h"

void* SysBase;
void* DOSBase;

extern "C" {
std::int32_t start_program(char* line, std::int32_t length);
std::int32_t run_on_stack(void* top, std::uint32_t size, void* task,
                          std::int32_t (*function)(void*), void* argument);
}

namespace {

constexpr std::uint32_t STACK_SIZE = 16384;
// A run that leaves fewer than this many bytes at the stack's low end as they were filled came
// too near overflowing it.
constexpr std::uint32_t STACK_MARGIN = 4096;
// No byte repeated four times, so that the fill stays a loop of longwords, not a byte-wise memset.
constexpr std::uint32_t STACK_FILL = 0x5A3CA5C3;

constexpr std::int32_t RETURN_FAIL = 20;

constexpr char STACK_MESSAGE[] = "pellmor: its stack came too near its end\n";

// The window a Workbench start opens: the whole of a 640 by 200 screen below its title bar,
// which every release's Workbench screen has room for.
constexpr char WINDOW[] = "CON:0/11/640/189/pellmor";
constexpr char CLOSE_PROMPT[] = "\nPress Return to close this window.";

// Where things stand in Workbench's start message (a Message, then the process, the segment,
// the number of arguments, the tool window and the arguments) and in each argument (a lock on
// its drawer and its name), in bytes from their start.
constexpr std::uint32_t STARTUP_NUMBER_OF_ARGUMENTS = 28;
constexpr std::uint32_t STARTUP_ARGUMENTS = 36;
constexpr std::uint32_t ARGUMENT_SIZE = 8;
constexpr std::uint32_t ARGUMENT_LOCK = 0;
constexpr std::uint32_t ARGUMENT_NAME = 4;

// The command's words come from its name as the Shell gave it, then its argument line; or,
// from Workbench, from the start message, with output to the window.
struct Command {
    char* line;
    std::int32_t length;
    char* name;
    void* workbench_message;
    Bptr window;
};

// Whether each of main's words was quoted; null for a Workbench start, whose names are taken as
// they are given.
const bool* quoted_words = nullptr;

// The Shell's name for the command, from the CLI structure's BCPL string, zero-terminated in
// `name`, which has room for 256 bytes.
void copy_command_name(void* process, char* name) {
    name[0] = '\0';
    const Bptr cli = static_cast<Bptr>(long_at(process, PROCESS_CLI));
    if (cli == 0)
        return;
    const Bptr command_name = static_cast<Bptr>(long_at(address_of(cli), CLI_COMMAND_NAME));
    if (command_name == 0)
        return;
    const auto* text = static_cast<const unsigned char*>(address_of(command_name));
    std::memcpy(name, text + 1, text[0]);
    name[text[0]] = '\0';
}

// Runs the program for each argument of the Workbench message after the program's own, each in
// its drawer, or once with none; then waits for Return in the window.
std::int32_t run_from_workbench(const Command* command) {
    start_streams_on(command->window);
    const void* message = command->workbench_message;
    const auto count = long_at(message, STARTUP_NUMBER_OF_ARGUMENTS);
    const auto* arguments = reinterpret_cast<const char*>(long_at(message, STARTUP_ARGUMENTS));
    char* words[3] = {reinterpret_cast<char*>(long_at(arguments, ARGUMENT_NAME)), nullptr, nullptr};
    std::int32_t code = RETURN_FAIL;
    if (count < 2)
        code = main(1, words);
    for (std::uint32_t i = 1; i < count && !stopped_by_break(); ++i) {
        const char* argument = arguments + i * ARGUMENT_SIZE;
        const Bptr was = dos_CurrentDir(static_cast<Bptr>(long_at(argument, ARGUMENT_LOCK)));
        words[1] = reinterpret_cast<char*>(long_at(argument, ARGUMENT_NAME));
        code = main(2, words);
        dos_CurrentDir(was);
    }
    dos_Write(command->window, CLOSE_PROMPT, sizeof CLOSE_PROMPT - 1);
    char key;
    dos_Read(command->window, &key, 1);
    finish_streams();
    release_all_memory();
    return code;
}

std::int32_t run_program(void* argument) {
    const Command* command = static_cast<const Command*>(argument);
    if (command->workbench_message != nullptr)
        return run_from_workbench(command);
    start_streams();
    std::int32_t code = RETURN_FAIL;
    const auto length = static_cast<std::size_t>(command->length < 0 ? 0 : command->length);
    // The name, the words of the line, and the null after the last.
    const std::size_t slots = 1 + most_words(length) + 1;
    auto* line = static_cast<char*>(std::calloc(length + 1, 1));
    auto* words = static_cast<char**>(std::calloc(slots, sizeof(char*)));
    auto* quoted = static_cast<bool*>(std::calloc(slots, sizeof(bool)));
    if (line != nullptr && words != nullptr && quoted != nullptr) {
        std::memcpy(line, command->line, length);
        words[0] = command->name;
        quoted_words = quoted;
        const std::size_t count = 1 + split_words(line, length, words + 1, quoted + 1);
        words[count] = nullptr;
        code = main(static_cast<int>(count), words);
    } else {
        set_long_at(exec_FindTask(nullptr), PROCESS_RESULT2, ERROR_NO_FREE_STORE);
    }
    finish_streams();
    release_all_memory();
    return code;
}

// Whether at least STACK_MARGIN bytes at the stack's low end are as they were filled.
bool stack_kept_margin(const std::uint32_t* stack) {
    for (std::uint32_t i = 0; i < STACK_MARGIN / 4; ++i) {
        if (stack[i] != STACK_FILL)
            return false;
    }
    return true;
}

std::int32_t run_on_own_stack(void* process, Command* command) {
    auto* stack = static_cast<std::uint32_t*>(exec_AllocMem(STACK_SIZE, MEMF_ANY));
    if (stack == nullptr) {
        set_long_at(process, PROCESS_RESULT2, ERROR_NO_FREE_STORE);
        return RETURN_FAIL;
    }
    for (std::uint32_t i = 0; i < STACK_SIZE / 4; ++i)
        stack[i] = STACK_FILL;
    std::int32_t code =
        run_on_stack(stack + STACK_SIZE / 4, STACK_SIZE, process, run_program, command);
    if (!stack_kept_margin(stack)) {
        const Bptr output = command->window != 0 ? command->window : dos_Output();
        if (output != 0)
            dos_Write(output, STACK_MESSAGE, sizeof STACK_MESSAGE - 1);
        code = RETURN_FAIL;
    }
    exec_FreeMem(stack, STACK_SIZE);
    return code;
}

}  // namespace

const bool* words_quoted() {
    return quoted_words;
}

std::int32_t start_program(char* line, std::int32_t length) {
    void* process = exec_FindTask(nullptr);
    void* workbench_message = nullptr;
    if (long_at(process, PROCESS_CLI) == 0) {
        void* port = static_cast<char*>(process) + PROCESS_MESSAGE_PORT;
        exec_WaitPort(port);
        workbench_message = exec_GetMsg(port);
    }
    std::int32_t code = RETURN_FAIL;
    DOSBase = exec_OpenLibrary("dos.library", KICKSTART_1_2);
    if (DOSBase != nullptr && workbench_message == nullptr) {
        static char name[256];
        copy_command_name(process, name);
        Command command{line, length, name, nullptr, 0};
        code = run_on_own_stack(process, &command);
    } else if (DOSBase != nullptr) {
        const Bptr window = dos_Open(WINDOW, MODE_NEWFILE);
        if (window != 0) {
            Command command{nullptr, 0, nullptr, workbench_message, window};
            code = run_on_own_stack(process, &command);
            dos_Close(window);
        }
    }
    if (DOSBase != nullptr)
        exec_CloseLibrary(DOSBase);
    // Replied with task switching held off, so that Workbench unloads the program only once it
    // has ended.
    if (workbench_message != nullptr) {
        exec_Forbid();
        exec_ReplyMsg(workbench_message);
    }
    return code;
}
