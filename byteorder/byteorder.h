// byteorder.h - host byte-order detection and unaligned 16/32-bit access.
//
// Slave files hold their numbers most significant byte first, as the 68000 does. The inspector
// finds out the host's order at run time and reads every multi-byte header field through these
// functions, so the same code gives the same report on little- and big-endian hosts. Each
// function takes the order of the data as `big` (true: big-endian) and an address of any
// alignment.
#ifndef PELLMOR_BYTEORDER_BYTEORDER_H
#define PELLMOR_BYTEORDER_BYTEORDER_H

#include <cstdint>

/// Nonzero when the host stores the most significant byte first. Holds 0xFF until
/// detect_host_order() first runs.
extern unsigned char host_is_big_endian;

/// Finds the host's byte order, stores it in host_is_big_endian and returns it.
unsigned char detect_host_order();

/// The unsigned 32-bit value of the four bytes at `address`, stored in the order `big` names.
std::uint32_t get_u32(const void* address, bool big);
/// The same four bytes as a signed 32-bit value.
std::int32_t get_s32(const void* address, bool big);
/// The unsigned 16-bit value of the two bytes at `address`.
std::uint16_t get_u16(const void* address, bool big);
/// The same two bytes as a signed 16-bit value.
std::int16_t get_s16(const void* address, bool big);

/// Stores `value` at `address` in the order `big` names.
void put_u32(void* address, std::uint32_t value, bool big);
void put_s32(void* address, std::int32_t value, bool big);
void put_u16(void* address, std::uint16_t value, bool big);
void put_s16(void* address, std::int16_t value, bool big);

#endif
