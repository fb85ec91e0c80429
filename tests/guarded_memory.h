// guarded_memory.h - bytes that end where readable memory ends.
//
// A scan handed such bytes faults on the first read past them, in any build, not only in a
// sanitized one.
#ifndef PELLMOR_TESTS_GUARDED_MEMORY_H
#define PELLMOR_TESTS_GUARDED_MEMORY_H

#include <cstddef>

/// `size` writable bytes followed directly by a page that may not be read, given back when it
/// goes out of scope.
struct GuardedBytes {
    explicit GuardedBytes(std::size_t size);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    unsigned char* data = nullptr;  ///< the first of the `size` bytes; null when the host gave none
    unsigned char* mapping = nullptr;
    std::size_t mapped = 0;
};

#endif
