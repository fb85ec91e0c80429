// key_names.h - readable names for the Amiga raw key codes of the debug and exit keys.
#ifndef PELLMOR_SLAVE_KEY_NAMES_H
#define PELLMOR_SLAVE_KEY_NAMES_H

#include <cstdint>
#include <cstdio>

/// Prints the name of raw key code `code` to `out` as a whole line: a fixed name, F1 to F10, or
/// "Unknown key! ($code)" for a code without a name.
void print_key_name(std::FILE* out, std::uint8_t code);

#endif
