// byte_search_kernel.h - the vector pass behind find_markers, and the forms the search takes.
//
// Included by byte_search.cc, by the file built for AVX2 and by the search's tests. The pass is
// a template over a vector unit with internal linkage, so the copies compiled for different
// instruction sets never meet. `Unit` supplies the vector type and a handful of operations on it
// (see byte_search.cc): `equal` sets every bit of each byte in which two vectors agree, and
// `mask_bits` gives one bit for each byte, the first byte's lowest.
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

/// One form of the search: the vector instructions its pass compares with.
struct VectorForm {
    const char* name;
    std::size_t smallest_haystack;  ///< below this many bytes the form does not pay for itself
    bool (*available)();            ///< whether this processor has the instructions
    VectorPass pass;
};

/// The forms this build has, the widest first; the last one has no vectors and is always
/// available. find_markers takes the first that is available and pays for itself.
extern const VectorForm VECTOR_FORMS[];
extern const std::size_t VECTOR_FORM_COUNT;

/// find_markers with the given pass: the pass, then find_bytes over the rest of the haystack
/// for each marker the pass did not find.
void find_markers_with(VectorPass pass, const unsigned char* haystack, std::size_t haystack_size,
                       const unsigned char* const* markers, std::size_t* found);

/// The pass with 32-byte AVX2 vectors, built with AVX2 enabled for its file alone.
std::size_t vector_pass_avx2(const unsigned char* haystack, std::size_t haystack_size,
                             const unsigned char* const* markers, std::size_t* found);

namespace {
namespace kernel {

// How far a marker's last byte stands from its first.
constexpr std::size_t LAST = MARKER_LENGTH - 1;

// A marker's first and last bytes, each repeated across a vector, and which marker it is.
template <typename Unit>
struct MarkerEnds {
    typename Unit::Vector first, last;
    std::size_t marker;
};

template <typename Unit>
MarkerEnds<Unit> ends_of(const unsigned char* const* markers, std::size_t k) {
    return {Unit::repeat(markers[k][0]), Unit::repeat(markers[k][LAST]), k};
}

// Set at the positions at which the marker's first byte stands in `head` and its last byte in
// `tail`, the vector loaded LAST bytes further on.
template <typename Unit>
typename Unit::Vector both_ends(typename Unit::Vector head, typename Unit::Vector tail,
                                const MarkerEnds<Unit>& ends) {
    return Unit::and_(Unit::equal(head, ends.first), Unit::equal(tail, ends.last));
}

// The first block start from `at` on, below `end`, at which some marker's first and last bytes
// both stand at one position; `end` when there is none. Blocks are taken two at a time, so that
// the loop branches once for every two vectors.
template <typename Unit>
std::size_t next_candidate_block(const unsigned char* haystack, std::size_t at, std::size_t end,
                                 const MarkerEnds<Unit>* looked_for) {
    using Vector = typename Unit::Vector;
    constexpr std::size_t WIDTH = Unit::WIDTH;
    for (; at + WIDTH < end; at += 2 * WIDTH) {
        const unsigned char* block = haystack + at;
        const Vector a = Unit::load(block), a_tail = Unit::load(block + LAST);
        const Vector b = Unit::load(block + WIDTH), b_tail = Unit::load(block + WIDTH + LAST);
        Vector any = Unit::or_(both_ends<Unit>(a, a_tail, looked_for[0]),
                               both_ends<Unit>(b, b_tail, looked_for[0]));
        for (std::size_t k = 1; k < MARKER_COUNT; ++k) {
            any = Unit::or_(any, both_ends<Unit>(a, a_tail, looked_for[k]));
            any = Unit::or_(any, both_ends<Unit>(b, b_tail, looked_for[k]));
        }
        if (Unit::any_set(any))
            break;
    }
    for (; at < end; at += WIDTH) {
        const Vector head = Unit::load(haystack + at), tail = Unit::load(haystack + at + LAST);
        for (std::size_t k = 0; k < MARKER_COUNT; ++k) {
            if (Unit::any_set(both_ends<Unit>(head, tail, looked_for[k])))
                return at;
        }
    }
    return end;
}

// The bits of the block's positions at which the whole marker stands.
template <typename Unit>
std::uint32_t marker_bits(const unsigned char* block, const unsigned char* marker) {
    typename Unit::Vector all = Unit::equal(Unit::load(block), Unit::repeat(marker[0]));
    for (std::size_t j = 1; j < MARKER_LENGTH; ++j)
        all = Unit::and_(all, Unit::equal(Unit::load(block + j), Unit::repeat(marker[j])));
    return Unit::mask_bits(all);
}

/// The VectorPass for `Unit`: it takes the block starts below the point where a whole vector of
/// positions no longer has room for a marker, and returns that point.
template <typename Unit>
std::size_t vector_pass(const unsigned char* haystack, std::size_t haystack_size,
                        const unsigned char* const* markers, std::size_t* found) {
    constexpr std::size_t WIDTH = Unit::WIDTH;
    MarkerEnds<Unit> looked_for[MARKER_COUNT];
    for (std::size_t k = 0; k < MARKER_COUNT; ++k) {
        found[k] = BYTES_NOT_FOUND;
        looked_for[k] = ends_of<Unit>(markers, k);
    }
    // A block at `at` reads up to haystack[at + WIDTH - 1 + LAST].
    if (haystack_size < WIDTH + LAST)
        return 0;
    const std::size_t end = haystack_size - (WIDTH + LAST) + 1;
    std::size_t at = 0;
    while ((at = next_candidate_block<Unit>(haystack, at, end, looked_for)) < end) {
        bool any_found = false;
        for (const MarkerEnds<Unit>& ends : looked_for) {
            const std::size_t m = ends.marker;
            const std::uint32_t bits =
                found[m] == BYTES_NOT_FOUND ? marker_bits<Unit>(haystack + at, markers[m]) : 0;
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
                looked_for[k] = ends_of<Unit>(markers, left[k % n]);
        }
        at += WIDTH;
    }
    return end;
}

}  // namespace kernel
}  // namespace

#endif
