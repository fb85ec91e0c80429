// byte_search.h - finding the report's markers anywhere in a slave buffer, all in one pass.
//
// The report looks for the version-string marker and the three kickstart markers anywhere in
// the file, each at its first occurrence. find_bytes is the plain definition of such a search;
// find_markers gives the same results for the four markers at once, in one pass over the file:
// comparing whole vectors of positions where the processor has vectors, so that a file full of
// near misses ("$" or "3" at every byte) costs about as much as random bytes, and a byte at a
// time against a table of the markers' first bytes where it has none.
#ifndef PELLMOR_SLAVE_BYTE_SEARCH_H
#define PELLMOR_SLAVE_BYTE_SEARCH_H

#include <cstddef>

/// Result of a search when the needle does not occur.
inline constexpr std::size_t BYTES_NOT_FOUND = static_cast<std::size_t>(-1);

/// The first position in the `haystack_size` bytes at `haystack` at which all `needle_size`
/// bytes of the needle stand, compared one byte at a time, or BYTES_NOT_FOUND. The needle holds
/// at least one byte.
std::size_t find_bytes(const unsigned char* haystack, std::size_t haystack_size,
                       const unsigned char* needle, std::size_t needle_size);

/// The markers find_markers looks for: the version-string marker and the three kickstart
/// markers, each five bytes long.
inline constexpr std::size_t MARKER_COUNT = 4;
inline constexpr std::size_t MARKER_LENGTH = 5;

/// For each k below MARKER_COUNT, sets `found[k]` to what find_bytes gives for the MARKER_LENGTH
/// bytes at `markers[k]` in the `haystack_size`-byte haystack, reading no byte outside it.
void find_markers(const unsigned char* haystack, std::size_t haystack_size,
                  const unsigned char* const* markers, std::size_t* found);

#endif
