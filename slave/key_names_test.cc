// key_names_test.cc - raw key codes and the names the report gives them.
#include "slave/key_names.h"

#include <gtest/gtest.h>

#include "tests/capture.h"

namespace {

struct KeyCase {
    // Wider than the one-byte parameter of print_key_name so that the failure message streams it
    // as a hex number; a std::uint8_t would be streamed as a character.
    unsigned code;
    // The whole output for the code, closing newline included, since print_key_name ends the line
    // itself.
    const char* printed;
};

// Every named code, and the unnamed codes beside each run of named ones.
TEST(KeyNames, EachCodePrintsItsLine) {
    // The codes 0x50, 0x55 and 0x59 check the arithmetic names: 0x59 - 0x4F is 10, which takes the
    // two-digit path to "F10". Code 0x01 checks that a value below 0x10 prints one hex digit, "$1"
    // and not "$01".
    const KeyCase cases[] = {
        {0x00, "None\n"},
        {0x01, "Unknown key! ($1)\n"},
        {0x2B, "Blank key beside Return (A1200)\n"},
        {0x2A, "Unknown key! ($2a)\n"},
        {0x2C, "Unknown key! ($2c)\n"},
        {0x40, "Unknown key! ($40)\n"},
        {0x41, "Backspace\n"},
        {0x42, "Tab\n"},
        {0x43, "Enter (numeric keypad)\n"},
        {0x44, "Return\n"},
        {0x45, "Escape\n"},
        {0x46, "Del\n"},
        {0x47, "Unknown key! ($47)\n"},
        {0x4F, "Unknown key! ($4f)\n"},
        {0x50, "F1\n"},
        {0x55, "F6\n"},
        {0x59, "F10\n"},
        {0x5A, "NumL (numeric keypad)\n"},
        {0x5B, "ScrL (numeric keypad)\n"},
        {0x5C, "SysRq (numeric keypad)\n"},
        {0x5D, "PrtSc (numeric keypad)\n"},
        {0x5E, "Unknown key! ($5e)\n"},
        {0x5F, "Help\n"},
        {0x60, "Unknown key! ($60)\n"},
        {0x61, "Unknown key! ($61)\n"},
        {0x62, "Caps Lock\n"},
        {0x63, "Ctrl\n"},
        {0x64, "Left Alt\n"},
        {0x65, "Right Alt\n"},
        {0x66, "Unknown key! ($66)\n"},
        {0xFF, "Unknown key! ($ff)\n"},
    };
    for (const KeyCase& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong code.
        EXPECT_EQ(capture_output([&](std::FILE* out) {
                      print_key_name(out, static_cast<std::uint8_t>(c.code));
                  }),
                  c.printed)
            << "code 0x" << std::hex << c.code;
    }
}

}  // namespace
