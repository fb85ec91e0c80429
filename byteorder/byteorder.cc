// byteorder.cc - host byte-order detection and unaligned 16/32-bit access.
#include "byteorder/byteorder.h"

#include <cstring>

unsigned char host_is_big_endian = 0xFF;

namespace {

// The data must be swapped when its order differs from the host's.
bool needs_swap(bool big) {
    return big != (host_is_big_endian != 0);
}

std::uint32_t swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

std::uint16_t swap16(std::uint16_t v) {
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

}  // namespace

unsigned char detect_host_order() {
    // The first byte in memory of 0xFF00 is its high byte only on a big-endian host.
    const std::uint16_t probe = 0xFF00;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    // Written only where it changes: once found, threads that inspect at the same time only read
    // it.
    if (host_is_big_endian != first)
        host_is_big_endian = first;
    return host_is_big_endian;
}

// memcpy keeps the reads free of alignment and aliasing assumptions. The host's order is found
// at run time, not fixed by the build, so each read tests it and picks the swapped or the plain
// value; optimised, a read is a call that loads the flag and selects without a branch.
std::uint32_t get_u32(const void* address, bool big) {
    std::uint32_t v;
    std::memcpy(&v, address, sizeof v);
    return needs_swap(big) ? swap32(v) : v;
}

std::int32_t get_s32(const void* address, bool big) {
    return static_cast<std::int32_t>(get_u32(address, big));
}

std::uint16_t get_u16(const void* address, bool big) {
    std::uint16_t v;
    std::memcpy(&v, address, sizeof v);
    return needs_swap(big) ? swap16(v) : v;
}

std::int16_t get_s16(const void* address, bool big) {
    return static_cast<std::int16_t>(get_u16(address, big));
}

void put_u32(void* address, std::uint32_t value, bool big) {
    if (needs_swap(big))
        value = swap32(value);
    std::memcpy(address, &value, sizeof value);
}

void put_s32(void* address, std::int32_t value, bool big) {
    put_u32(address, static_cast<std::uint32_t>(value), big);
}

void put_u16(void* address, std::uint16_t value, bool big) {
    if (needs_swap(big))
        value = swap16(value);
    std::memcpy(address, &value, sizeof value);
}

void put_s16(void* address, std::int16_t value, bool big) {
    put_u16(address, static_cast<std::uint16_t>(value), big);
}
