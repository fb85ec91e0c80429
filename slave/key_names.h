// key_names.h - readable names for the Amiga raw key codes of the debug and exit keys.
#ifndef PELLMOR_SLAVE_KEY_NAMES_H
#define PELLMOR_SLAVE_KEY_NAMES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/// Room for the longest name a code can have, its closing zero included.
inline constexpr std::size_t KEY_NAME_SIZE = 40;

/// The name of raw key code `code`: a fixed name, F1 to F10, or "Unknown key! ($code)" for a
/// code without a name. The name is a fixed text or is written into `room`.
const char* key_name(std::uint8_t code, char (&room)[KEY_NAME_SIZE]);

/// Prints the name of raw key code `code` to `out` as a whole line.
void print_key_name(std::FILE* out, std::uint8_t code);

#endif
