// key_names.cc - readable names for the Amiga raw key codes of the debug and exit keys.
#include "slave/key_names.h"

namespace {

struct KeyName {
    std::uint8_t code;
    const char* name;
};

// Raw codes with a name of their own; 0 stands for no key at all. The function keys F1 to F10
// are the consecutive codes 0x50 to 0x59 and are named by arithmetic instead.
constexpr KeyName KEY_NAMES[] = {
    {0x00, "None"},
    {0x2B, "Blank key beside Return (A1200)"},
    {0x41, "Backspace"},
    {0x42, "Tab"},
    {0x43, "Enter (numeric keypad)"},
    {0x44, "Return"},
    {0x45, "Escape"},
    {0x46, "Del"},
    {0x5A, "NumL (numeric keypad)"},
    {0x5B, "ScrL (numeric keypad)"},
    {0x5C, "SysRq (numeric keypad)"},
    {0x5D, "PrtSc (numeric keypad)"},
    {0x5F, "Help"},
    {0x62, "Caps Lock"},
    {0x63, "Ctrl"},
    {0x64, "Left Alt"},
    {0x65, "Right Alt"},
};

constexpr std::uint8_t KEY_F1 = 0x50;
constexpr std::uint8_t KEY_F10 = 0x59;

// Writes `text` into `room` from `at` on and gives where it ends.
std::size_t put_text(char* room, std::size_t at, const char* text) {
    while (*text != '\0')
        room[at++] = *text++;
    return at;
}

// Not a local: GCC's 68000 code fills a local char array of odd size by longwords at odd places.
constexpr char HEX_DIGITS[] = "0123456789abcdef";

}  // namespace

const char* key_name(std::uint8_t code, char (&room)[KEY_NAME_SIZE]) {
    for (const KeyName& key : KEY_NAMES) {
        if (key.code == code)
            return key.name;
    }
    // Written by hand, as the Amiga's small C library has no formatted printing into memory.
    std::size_t at = 0;
    if (code >= KEY_F1 && code <= KEY_F10) {
        const unsigned number = code - (KEY_F1 - 1);
        room[at++] = 'F';
        if (number >= 10)
            room[at++] = '1';
        room[at++] = static_cast<char>('0' + number % 10);
    } else {
        at = put_text(room, at, "Unknown key! ($");
        if (code >= 0x10)
            room[at++] = HEX_DIGITS[code >> 4];
        room[at++] = HEX_DIGITS[code & 0xF];
        room[at++] = ')';
    }
    room[at] = '\0';
    return room;
}

void print_key_name(std::FILE* out, std::uint8_t code) {
    char room[KEY_NAME_SIZE];
    std::fprintf(out, "%s\n", key_name(code, room));
}
