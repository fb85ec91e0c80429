// startup.cc - the program's start and end under AmigaOS: dos opened, the Shell's line split
// into words, a stack of the program's own, and everything given back at the end.
//
// start.S enters start_program with the argument line. Started from Workbench, which sends the
// program a message and waits for its reply, it replies and ends without running: the program
// is a Shell command. From the Shell, the program runs on a stack of its own, since the Shell's
// 4,000 bytes by default are fewer than the report's deepest calls take; that stack is filled
// with a known pattern first, and a run that came near its end fails at exit with a message.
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

// The command's words come from its name as the Shell gave it, then its argument line.
struct Command {
    char* line;
    std::int32_t length;
    char* name;
};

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

std::int32_t run_program(void* argument) {
    const Command* command = static_cast<const Command*>(argument);
    start_streams();
    std::int32_t code = RETURN_FAIL;
    const auto length = static_cast<std::size_t>(command->length < 0 ? 0 : command->length);
    // The name, the words of the line, and the null after the last.
    const std::size_t slots = 1 + most_words(length) + 1;
    auto* line = static_cast<char*>(std::calloc(length + 1, 1));
    auto* words = static_cast<char**>(std::calloc(slots, sizeof(char*)));
    if (line != nullptr && words != nullptr) {
        std::memcpy(line, command->line, length);
        words[0] = command->name;
        const std::size_t count = 1 + split_words(line, length, words + 1);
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
        dos_Write(dos_Output(), STACK_MESSAGE, sizeof STACK_MESSAGE - 1);
        code = RETURN_FAIL;
    }
    exec_FreeMem(stack, STACK_SIZE);
    return code;
}

}  // namespace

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
        Command command{line, length, name};
        code = run_on_own_stack(process, &command);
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
