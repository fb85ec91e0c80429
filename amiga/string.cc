// string.cc - the memory and string functions, errno and strerror for the AmigaOS layer.
//
// The compiler calls memcpy, memset and memcmp by itself too. This file is compiled without the
// optimisation that turns a byte loop into such a call, so that none of them calls itself.
#include <cerrno>
#include <cstring>

#include "amiga/amiga_os.h"

namespace {

int error_number = 0;

// dos's error codes that opening, reading or writing a file can end with, and what each means.
struct DosError {
    int code;
    const char* text;
};

constexpr DosError DOS_ERRORS[] = {
    {103, "not enough memory available"},
    {202, "object is in use"},
    {205, "object not found"},
    {210, "object name invalid"},
    {212, "object not of required type"},
    {213, "disk not validated"},
    {214, "disk is write-protected"},
    {218, "device (or volume) is not mounted"},
    {219, "seek error"},
    {221, "disk is full"},
    {223, "file is protected from writing"},
    {224, "file is protected from reading"},
    {225, "not a valid DOS disk"},
    {226, "no disk in drive"},
};

}  // namespace

void* memcpy(void* to, const void* from, std::size_t n) noexcept {
    auto* t = static_cast<unsigned char*>(to);
    const auto* f = static_cast<const unsigned char*>(from);
    while (n-- != 0)
        *t++ = *f++;
    return to;
}

void* memmove(void* to, const void* from, std::size_t n) noexcept {
    auto* t = static_cast<unsigned char*>(to);
    const auto* f = static_cast<const unsigned char*>(from);
    if (t <= f || t >= f + n)
        return memcpy(to, from, n);
    while (n-- != 0)
        t[n] = f[n];
    return to;
}

void* memset(void* to, int c, std::size_t n) noexcept {
    auto* t = static_cast<unsigned char*>(to);
    while (n-- != 0)
        *t++ = static_cast<unsigned char>(c);
    return to;
}

int memcmp(const void* a, const void* b, std::size_t n) noexcept {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; n != 0; --n, ++x, ++y) {
        if (*x != *y)
            return *x < *y ? -1 : 1;
    }
    return 0;
}

std::size_t strlen(const char* text) noexcept {
    const char* end = text;
    while (*end != '\0')
        ++end;
    return static_cast<std::size_t>(end - text);
}

int* __errno_location() noexcept {
    return &error_number;
}

char* strerror(int code) noexcept {
    for (const DosError& e : DOS_ERRORS) {
        if (e.code == code)
            return const_cast<char*>(e.text);
    }
    return const_cast<char*>("unknown error");
}

std::size_t strnlen(const char* text, std::size_t most) noexcept {
    std::size_t n = 0;
    while (n < most && text[n] != '\0')
        ++n;
    return n;
}

// The C library's header declares memchr for C++ as two overloads under the one symbol, which
// is defined here by that symbol's name.
extern "C" void* layer_memchr(const void* bytes, int c, std::size_t n) __asm__("memchr");

void* layer_memchr(const void* bytes, int c, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (; n != 0; --n, ++b) {
        if (*b == static_cast<unsigned char>(c))
            return const_cast<unsigned char*>(b);
    }
    return nullptr;
}
