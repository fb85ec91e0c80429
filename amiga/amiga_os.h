// amiga_os.h - the exec and dos calls the AmigaOS layer makes, and the few facts of AmigaOS it
// relies on.
//
// Each call is a small stub in library_calls.S that loads the library base and jumps through the
// library's vector at the offset named there; the prefix of its name says which library it calls.
// Every call here is one that exec and dos have had since Kickstart 1.2 (V33), which the build
// checks on the linked program. Numbers in AmigaOS structures are big-endian, as the 68000 keeps
// them, and read here as plain words.
#ifndef PELLMOR_AMIGA_AMIGA_OS_H
#define PELLMOR_AMIGA_AMIGA_OS_H

#include <cstdint>

/// A BCPL pointer as dos hands it out: a longword address divided by 4, or a file handle.
using Bptr = std::int32_t;

/// The oldest library version the program asks for: Kickstart 1.2.
inline constexpr std::uint32_t KICKSTART_1_2 = 33;

// exec.library's AllocMem requirements.
inline constexpr std::uint32_t MEMF_ANY = 0;
inline constexpr std::uint32_t MEMF_CLEAR = 1u << 16;

/// The signal the console sends a task for Ctrl-C.
inline constexpr std::uint32_t SIGBREAKF_CTRL_C = 1u << 12;

// dos.library's modes for Open, Lock and Seek.
inline constexpr std::int32_t MODE_OLDFILE = 1005;
inline constexpr std::int32_t MODE_NEWFILE = 1006;
inline constexpr std::int32_t ACCESS_READ = -2;
inline constexpr std::int32_t OFFSET_BEGINNING = -1;
inline constexpr std::int32_t OFFSET_CURRENT = 0;
inline constexpr std::int32_t OFFSET_END = 1;

/// dos's error for a failed allocation, as IoErr gives it.
inline constexpr std::int32_t ERROR_NO_FREE_STORE = 103;

// Where things stand in a Process (a Task followed by its message port and dos's fields), in
// its CLI structure and in a FileInfoBlock, in bytes from their start.
inline constexpr std::uint32_t TASK_SP_LOWER = 58;
inline constexpr std::uint32_t TASK_SP_UPPER = 62;
inline constexpr std::uint32_t PROCESS_MESSAGE_PORT = 92;
inline constexpr std::uint32_t PROCESS_RESULT2 = 148;
inline constexpr std::uint32_t PROCESS_CLI = 172;
inline constexpr std::uint32_t CLI_COMMAND_NAME = 16;
inline constexpr std::uint32_t FIB_DIR_ENTRY_TYPE = 4;
inline constexpr std::uint32_t FILE_INFO_BLOCK_SIZE = 260;

extern "C" {

/// The libraries' bases: exec's from address 4, dos's as opened by the start-up.
extern void* SysBase;
extern void* DOSBase;

void exec_Forbid();
void exec_Permit();
void* exec_AllocMem(std::uint32_t size, std::uint32_t requirements);
void exec_FreeMem(void* block, std::uint32_t size);
void* exec_FindTask(const char* name);
std::uint32_t exec_SetSignal(std::uint32_t new_signals, std::uint32_t mask);
void exec_PutMsg(void* port, void* message);
void* exec_GetMsg(void* port);
void exec_ReplyMsg(void* message);
void* exec_WaitPort(void* port);
void exec_CloseLibrary(void* library);
void* exec_OpenLibrary(const char* name, std::uint32_t version);

Bptr dos_Open(const char* name, std::int32_t mode);
std::int32_t dos_Close(Bptr file);
std::int32_t dos_Read(Bptr file, void* buffer, std::int32_t length);
std::int32_t dos_Write(Bptr file, const void* buffer, std::int32_t length);
Bptr dos_Input();
Bptr dos_Output();
std::int32_t dos_Seek(Bptr file, std::int32_t position, std::int32_t mode);
Bptr dos_Lock(const char* name, std::int32_t mode);
void dos_UnLock(Bptr lock);
std::int32_t dos_Examine(Bptr lock, void* file_info_block);
std::int32_t dos_ExNext(Bptr lock, void* file_info_block);
Bptr dos_CurrentDir(Bptr lock);
std::int32_t dos_IoErr();
std::int32_t dos_WaitForChar(Bptr file, std::int32_t microseconds);
std::int32_t dos_IsInteractive(Bptr file);

}  // extern "C"

/// The longword at `offset` bytes into the structure at `base`.
inline std::uint32_t long_at(const void* base, std::uint32_t offset) {
    return *reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(base) + offset);
}

inline void set_long_at(void* base, std::uint32_t offset, std::uint32_t value) {
    *reinterpret_cast<std::uint32_t*>(static_cast<char*>(base) + offset) = value;
}

/// The address a BPTR stands for.
inline void* address_of(Bptr pointer) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(pointer) << 2);
}

#endif
