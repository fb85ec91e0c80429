// byte_search.h - finding byte strings anywhere in a slave buffer, several in one pass.
//
// The report looks for the version-string marker and the kickstart markers anywhere in the
// file, each at its first occurrence. Searching for them together reads a large file from
// memory once instead of once for each. The search compares whole blocks of positions at a
// time, never one candidate at a time, so a file full of near misses ("$" or "3" at every
// byte) costs about as much as random bytes; the results are those of a plain byte-by-byte
// comparison at every position.
#ifndef PELLMOR_SLAVE_BYTE_SEARCH_H
#define PELLMOR_SLAVE_BYTE_SEARCH_H

#include <cstddef>

/// Result of a search when the needle does not occur.
inline constexpr std::size_t BYTES_NOT_FOUND = static_cast<std::size_t>(-1);

/// One byte string to look for, and where it was found.
struct ByteSearch {
    const unsigned char* needle;
    std::size_t length;
    std::size_t found;  ///< set by find_each: the first position, or BYTES_NOT_FOUND
};

/// For each of the `count` searches, finds the first position in the `n_h`-byte haystack at
/// which all its needle's bytes occur, reading no byte outside the haystack. An empty needle is
/// found at 0, a needle longer than the haystack nowhere.
void find_each(const unsigned char* haystack, std::size_t n_h, ByteSearch* searches,
               std::size_t count);

/// The ways find_each can compare: one position at a time, or vectors of 16 positions (SSE2 on
/// x86, NEON on 64-bit ARM) or 32 (AVX2).
enum SearchForm { SEARCH_BYTES, SEARCH_SSE2, SEARCH_AVX2, SEARCH_NEON };

/// True when this build and processor can search in `form`. find_each uses the widest form,
/// except on small haystacks.
bool search_form_available(SearchForm form);

/// find_each in the given form, which must be available; lets the tests hold every form to the
/// same results.
void find_each_in(SearchForm form, const unsigned char* haystack, std::size_t n_h,
                  ByteSearch* searches, std::size_t count);

#endif
