// byte_search.h - finding byte strings anywhere in a slave buffer, several in one pass.
//
// The report looks for the version-string marker and the kickstart markers anywhere in the
// file, each at its first occurrence. find_bytes is the plain definition of such a search;
// find_each gives the same results for several needles at once, comparing whole vectors of
// positions in one pass over the file where the processor has vectors, so that a file full of
// near misses ("$" or "3" at every byte) costs about as much as random bytes.
#ifndef PELLMOR_SLAVE_BYTE_SEARCH_H
#define PELLMOR_SLAVE_BYTE_SEARCH_H

#include <cstddef>

/// Result of a search when the needle does not occur.
inline constexpr std::size_t BYTES_NOT_FOUND = static_cast<std::size_t>(-1);

/// The first position in the `n_h`-byte haystack at which all `n_n` bytes of the needle stand,
/// compared one byte at a time, or BYTES_NOT_FOUND. An empty needle is found at 0.
std::size_t find_bytes(const unsigned char* haystack, std::size_t n_h, const unsigned char* needle,
                       std::size_t n_n);

/// One byte string to look for, and where it was found.
struct ByteSearch {
    const unsigned char* needle;
    std::size_t length;
    std::size_t found;  ///< set by find_each: the first position, or BYTES_NOT_FOUND
};

/// For each of the `count` searches, sets what find_bytes gives for its needle in the `n_h`-byte
/// haystack, reading no byte outside the haystack.
void find_each(const unsigned char* haystack, std::size_t n_h, ByteSearch* searches,
               std::size_t count);

/// The vector instructions find_each can compare with: 16 positions at a time with SSE2
/// (x86-64) or NEON (64-bit ARM), 32 with AVX2; NONE leaves every position to find_bytes.
enum class VectorUnit { NONE, SSE2, AVX2, NEON };

/// True when this build and processor have `unit`. find_each takes AVX2 where it is available
/// and the haystack is large, and otherwise the widest other unit available.
bool vector_unit_available(VectorUnit unit);

/// find_each with the given unit, which must be available; lets the tests hold every unit to
/// find_bytes.
void find_each_with(VectorUnit unit, const unsigned char* haystack, std::size_t n_h,
                    ByteSearch* searches, std::size_t count);

#endif
