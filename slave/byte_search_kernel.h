// byte_search_kernel.h - the vector pass behind find_markers, and the search's implementations.
//
// Included by byte_search.cc, by the file built for AVX2 and by the search's tests. The pass is
// a template over a set of vector operations with internal linkage, so the copies compiled for
// different instruction sets never meet. `VectorOps` supplies the vector type and a handful of
// operations on it (see byte_search.cc): `equal` sets every bit of each byte in which two
// vectors agree, and `mask_bits` gives one bit for each byte, the first byte's lowest.
#ifndef PELLMOR_SLAVE_BYTE_SEARCH_KERNEL_H
#define PELLMOR_SLAVE_BYTE_SEARCH_KERNEL_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "slave/byte_search.h"

/// A vector pass over the bulk of the haystack: sets `found[k]` to the first position of
/// marker k or to BYTES_NOT_FOUND, and returns the position from which the markers it did not
/// find must still be looked for.
using VectorPass = std::size_t (*)(const unsigned char* haystack, std::size_t haystack_size,
                                   const unsigned char* const* markers, std::size_t* found);

/// One implementation of the search: a pass with one instruction set's vectors, or none.
struct SearchImplementation {
    const char* name;
    std::size_t smallest_haystack;  ///< below this many bytes it does not pay for itself
    bool (*available)();            ///< whether this processor has the instructions
    VectorPass pass;
};

/// The implementations this build has, the widest vectors first; the last one has no vectors and is
/// always available. find_markers takes the first that is available and pays for itself.
extern const SearchImplementation SEARCH_IMPLEMENTATIONS[];
extern const std::size_t SEARCH_IMPLEMENTATION_COUNT;

/// The implementation find_markers takes for a haystack of `haystack_size` bytes: the first that
/// this processor has and that pays for itself at that size.
const SearchImplementation& search_implementation_for(std::size_t haystack_size);

/// find_markers with the given pass: the pass, then find_bytes over the rest of the haystack
/// for each marker the pass did not find.
void find_markers_with(VectorPass pass, const unsigned char* haystack, std::size_t haystack_size,
                       const unsigned char* const* markers, std::size_t* found);

/// The pass with 32-byte AVX2 vectors, built with AVX2 enabled for its file alone.
std::size_t vector_pass_avx2(const unsigned char* haystack, std::size_t haystack_size,
                             const unsigned char* const* markers, std::size_t* found);

namespace {
namespace vector_search {

// How far a marker's last byte stands from its first.
constexpr std::size_t LAST_BYTE_AT = MARKER_LENGTH - 1;

// A marker's first and last bytes, each repeated across a vector, and which marker it is.
template <typename VectorOps>
struct MarkerFirstAndLast {
    typename VectorOps::Vector first, last;
    std::size_t marker;
};

template <typename VectorOps>
MarkerFirstAndLast<VectorOps> first_and_last_of(const unsigned char* const* markers,
                                                std::size_t k) {
    return {VectorOps::repeat(markers[k][0]), VectorOps::repeat(markers[k][LAST_BYTE_AT]), k};
}

// Set at the positions at which the marker's first byte stands in `head` and its last byte in
// `tail`, the vector loaded LAST_BYTE_AT bytes further on.
template <typename VectorOps>
typename VectorOps::Vector first_and_last_match(typename VectorOps::Vector head,
                                                typename VectorOps::Vector tail,
                                                const MarkerFirstAndLast<VectorOps>& ends) {
    return VectorOps::and_(VectorOps::equal(head, ends.first), VectorOps::equal(tail, ends.last));
}

// The first block start from `at` on, below `end`, at which some marker's first and last bytes
// both stand at one position; `end` when there is none. Blocks are taken two at a time, so that
// the loop branches once for every two vectors.
template <typename VectorOps>
std::size_t next_candidate_block(const unsigned char* haystack, std::size_t at, std::size_t end,
                                 const MarkerFirstAndLast<VectorOps>* looked_for) {
    using Vector = typename VectorOps::Vector;
    constexpr std::size_t WIDTH = VectorOps::WIDTH;
    for (; at + WIDTH < end; at += 2 * WIDTH) {
        const unsigned char* block = haystack + at;
        const Vector a = VectorOps::load(block), a_tail = VectorOps::load(block + LAST_BYTE_AT);
        const Vector b = VectorOps::load(block + WIDTH),
                     b_tail = VectorOps::load(block + WIDTH + LAST_BYTE_AT);
        Vector any = VectorOps::or_(first_and_last_match<VectorOps>(a, a_tail, looked_for[0]),
                                    first_and_last_match<VectorOps>(b, b_tail, looked_for[0]));
        for (std::size_t k = 1; k < MARKER_COUNT; ++k) {
            any = VectorOps::or_(any, first_and_last_match<VectorOps>(a, a_tail, looked_for[k]));
            any = VectorOps::or_(any, first_and_last_match<VectorOps>(b, b_tail, looked_for[k]));
        }
        if (VectorOps::any_set(any))
            break;
    }
    for (; at < end; at += WIDTH) {
        const Vector head = VectorOps::load(haystack + at),
                     tail = VectorOps::load(haystack + at + LAST_BYTE_AT);
        for (std::size_t k = 0; k < MARKER_COUNT; ++k) {
            if (VectorOps::any_set(first_and_last_match<VectorOps>(head, tail, looked_for[k])))
                return at;
        }
    }
    return end;
}

// The bits of the block's positions at which the whole marker stands.
template <typename VectorOps>
std::uint32_t marker_bits(const unsigned char* block, const unsigned char* marker) {
    typename VectorOps::Vector all =
        VectorOps::equal(VectorOps::load(block), VectorOps::repeat(marker[0]));
    for (std::size_t j = 1; j < MARKER_LENGTH; ++j)
        all = VectorOps::and_(
            all, VectorOps::equal(VectorOps::load(block + j), VectorOps::repeat(marker[j])));
    return VectorOps::mask_bits(all);
}

/// The VectorPass for `VectorOps`: it takes the block starts below the point where a whole vector
/// of positions no longer has room for a marker, and returns that point.
template <typename VectorOps>
std::size_t vector_pass(const unsigned char* haystack, std::size_t haystack_size,
                        const unsigned char* const* markers, std::size_t* found) {
    constexpr std::size_t WIDTH = VectorOps::WIDTH;
    MarkerFirstAndLast<VectorOps> looked_for[MARKER_COUNT];
    for (std::size_t k = 0; k < MARKER_COUNT; ++k) {
        found[k] = BYTES_NOT_FOUND;
        looked_for[k] = first_and_last_of<VectorOps>(markers, k);
    }
    // A block at `at` reads up to haystack[at + WIDTH - 1 + LAST_BYTE_AT].
    if (haystack_size < WIDTH + LAST_BYTE_AT)
        return 0;
    const std::size_t end = haystack_size - (WIDTH + LAST_BYTE_AT) + 1;
    std::size_t at = 0;
    while ((at = next_candidate_block<VectorOps>(haystack, at, end, looked_for)) < end) {
        bool any_found = false;
        for (const MarkerFirstAndLast<VectorOps>& ends : looked_for) {
            const std::size_t m = ends.marker;
            const std::uint32_t bits =
                found[m] == BYTES_NOT_FOUND ? marker_bits<VectorOps>(haystack + at, markers[m]) : 0;
            if (bits != 0) {
                found[m] = at + static_cast<std::size_t>(std::countr_zero(bits));
                any_found = true;
            }
        }
        if (any_found) {
            // A found marker's place goes to one still looked for (which may then stand in two
            // places), so that each block is compared with four markers, none of them found.
            std::size_t left[MARKER_COUNT], n = 0;
            for (std::size_t m = 0; m < MARKER_COUNT; ++m) {
                if (found[m] == BYTES_NOT_FOUND)
                    left[n++] = m;
            }
            if (n == 0)
                break;
            for (std::size_t k = 0; k < MARKER_COUNT; ++k)
                looked_for[k] = first_and_last_of<VectorOps>(markers, left[k % n]);
        }
        at += WIDTH;
    }
    return end;
}

}  // namespace vector_search
}  // namespace

#endif
