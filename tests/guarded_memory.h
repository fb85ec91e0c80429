// guarded_memory.h - bytes that begin or end where readable memory does.
//
// A scan handed such bytes faults on the first read before or past them, in any build, not only
// in a sanitized one.
#ifndef PELLMOR_TESTS_GUARDED_MEMORY_H
#define PELLMOR_TESTS_GUARDED_MEMORY_H

#include <cstddef>

/// Whole pages of writable memory, room for at least `size` bytes, between two pages that may
/// not be read; given back when it goes out of scope.
struct GuardedBytes {
    explicit GuardedBytes(std::size_t size);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    unsigned char* first = nullptr;  ///< the first readable byte, right after the page before
    unsigned char* end = nullptr;    ///< the page after, just past the last readable byte
    unsigned char* data = nullptr;   ///< `size` bytes that end at `end`; null when none are mapped
    unsigned char* mapping = nullptr;
    std::size_t mapped = 0;
};

#endif
