// console.cc - the console window's width for the AmigaOS layer, asked of the console itself.
//
// The console answers the window status request, CSI "0 q", with CSI "1;1;ROWS;COLUMNS r" on its
// input, but only in raw mode, which dos 1.x sets by a packet to the console's handler
// (ACTION_SCREEN_MODE): the packet goes to the handler's port with PutMsg and comes back to the
// process's own port, as dos sends its own packets. The console is set back to cooked mode
// before anything else is written.
#include <cstdlib>

#include "amiga/layer.h"

namespace {

// A FileHandle's port of its handler, and where things stand in a StandardPacket: a Message
// (its node's type and name, its reply port, its length) and the DosPacket after it.
constexpr std::uint32_t FILE_HANDLE_TYPE = 8;
constexpr std::uint32_t NODE_TYPE = 8;
constexpr std::uint32_t NODE_NAME = 10;
constexpr std::uint32_t MESSAGE_REPLY_PORT = 14;
constexpr std::uint32_t MESSAGE_LENGTH = 18;
constexpr std::uint32_t PACKET = 20;
constexpr std::uint32_t PACKET_LINK = PACKET + 0;
constexpr std::uint32_t PACKET_PORT = PACKET + 4;
constexpr std::uint32_t PACKET_TYPE = PACKET + 8;
constexpr std::uint32_t PACKET_ARGUMENT = PACKET + 20;
constexpr std::uint32_t STANDARD_PACKET_SIZE = PACKET + 48;

constexpr std::uint8_t NT_MESSAGE = 5;
constexpr std::int32_t ACTION_SCREEN_MODE = 994;

// How long the console has for its answer, and the longest answer read.
constexpr std::int32_t ANSWER_WAIT = 500000;
constexpr std::size_t ANSWER_LENGTH = 24;

constexpr unsigned char CSI = 0x9B;
constexpr char STATUS_REQUEST[] =
    "\x9B"
    "0 q";

// Sets the console's mode, raw or cooked; false where its handler refused.
bool set_raw(Bptr console, bool raw) {
    auto* packet = static_cast<unsigned char*>(std::calloc(1, STANDARD_PACKET_SIZE));
    if (packet == nullptr)
        return false;
    void* handler = reinterpret_cast<void*>(long_at(address_of(console), FILE_HANDLE_TYPE));
    void* port = static_cast<char*>(exec_FindTask(nullptr)) + PROCESS_MESSAGE_PORT;
    packet[NODE_TYPE] = NT_MESSAGE;
    set_long_at(packet, NODE_NAME, reinterpret_cast<std::uintptr_t>(packet + PACKET));
    set_long_at(packet, MESSAGE_REPLY_PORT, reinterpret_cast<std::uintptr_t>(port));
    packet[MESSAGE_LENGTH] = 0;
    packet[MESSAGE_LENGTH + 1] = STANDARD_PACKET_SIZE;
    set_long_at(packet, PACKET_LINK, reinterpret_cast<std::uintptr_t>(packet));
    set_long_at(packet, PACKET_PORT, reinterpret_cast<std::uintptr_t>(port));
    set_long_at(packet, PACKET_TYPE, static_cast<std::uint32_t>(ACTION_SCREEN_MODE));
    set_long_at(packet, PACKET_ARGUMENT, raw ? 0xFFFFFFFFu : 0u);
    bool done = false;
    if (handler != nullptr) {
        exec_PutMsg(handler, packet);
        exec_WaitPort(port);
        exec_GetMsg(port);
        done = long_at(packet, PACKET + 12) != 0;
    }
    std::free(packet);
    return done;
}

// The fourth number of the answer CSI "1;1;ROWS;COLUMNS r", or 0 for another answer.
std::size_t columns_of(const unsigned char* answer, std::size_t n) {
    if (n < 2 || answer[0] != CSI || answer[n - 1] != 'r')
        return 0;
    std::size_t numbers[4] = {};
    std::size_t count = 0;
    bool in_number = false;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const unsigned char c = answer[i];
        if (c >= '0' && c <= '9') {
            if (!in_number && count == 4)
                return 0;
            if (!in_number)
                ++count;
            in_number = true;
            numbers[count - 1] = numbers[count - 1] * 10 + (c - '0');
        } else if (c == ';' || c == ' ') {
            in_number = false;
        } else {
            return 0;
        }
    }
    return count == 4 ? numbers[3] : 0;
}

}  // namespace

std::size_t console_columns(Bptr console) {
    if (console == 0 || !set_raw(console, true))
        return 0;
    unsigned char answer[ANSWER_LENGTH];
    std::size_t n = 0;
    if (dos_Write(console, STATUS_REQUEST, sizeof STATUS_REQUEST - 1) ==
        static_cast<std::int32_t>(sizeof STATUS_REQUEST - 1)) {
        // The answer ends with 'r'; what came before its CSI (a key typed ahead) is dropped.
        while (n < ANSWER_LENGTH && dos_WaitForChar(console, ANSWER_WAIT) != 0) {
            unsigned char c;
            if (dos_Read(console, &c, 1) != 1)
                break;
            if (c == CSI)
                n = 0;
            answer[n++] = c;
            if (c == 'r')
                break;
        }
    }
    set_raw(console, false);
    return columns_of(answer, n);
}
