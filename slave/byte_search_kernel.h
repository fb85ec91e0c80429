// byte_search_kernel.h - the block-at-a-time search behind find_each, for one vector unit.
//
// Included only by byte_search.cc and by the translation unit built for AVX2; all of it has
// internal linkage, so the copies compiled for different instruction sets never meet. `Unit`
// supplies the vector type and a handful of operations on it (see byte_search.cc): `equal` sets
// every bit of each byte in which two vectors agree, and `mask_bits` gives one bit for each byte.
#ifndef PELLMOR_SLAVE_BYTE_SEARCH_KERNEL_H
#define PELLMOR_SLAVE_BYTE_SEARCH_KERNEL_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "slave/byte_search.h"

namespace {
namespace kernel {

/// The needles one pass over the haystack carries at once.
constexpr std::size_t NEEDLES_PER_PASS = 4;

/// A needle's first and last bytes, each repeated across a vector, and where the last stands.
template <typename Unit>
struct NeedleEnds {
    typename Unit::Vector first;
    typename Unit::Vector last;
    std::size_t last_offset;
    ByteSearch* search;
};

// Bits for the block's positions at which the needle's first and last bytes both stand.
template <typename Unit>
std::uint32_t ends_match(const unsigned char* block, typename Unit::Vector head,
                         const NeedleEnds<Unit>& ends) {
    return Unit::mask_bits(
        Unit::and_(Unit::equal(head, ends.first),
                   Unit::equal(Unit::load(block + ends.last_offset), ends.last)));
}

// Narrows `bits` to the positions at which the whole needle stands.
template <typename Unit>
std::uint32_t whole_match(const unsigned char* block, const ByteSearch& s, std::uint32_t bits) {
    for (std::size_t j = 1; bits != 0 && j + 1 < s.length; ++j)
        bits &= Unit::mask_bits(Unit::equal(Unit::load(block + j), Unit::repeat(s.needle[j])));
    return bits;
}

// The first block start from `at` on, below `end`, in which some needle's first and last bytes
// both stand at one position; `end` when there is none. Blocks are taken two at a time, so the
// loop branches once for every two vectors. When all needles are of one length (`Same`), the
// vectors of their last bytes are loaded once for all needles.
template <typename Unit, std::size_t N, bool Same>
std::size_t next_candidate_block(const unsigned char* h, std::size_t at, std::size_t end,
                                 const NeedleEnds<Unit>* needles) {
    using Vector = typename Unit::Vector;
    constexpr std::size_t W = Unit::WIDTH;
    for (; at + W < end; at += 2 * W) {
        const Vector a = Unit::load(h + at);
        const Vector b = Unit::load(h + at + W);
        const Vector a_end = Unit::load(h + at + needles[0].last_offset);
        const Vector b_end = Unit::load(h + at + W + needles[0].last_offset);
        Vector any = Unit::zero();
        for (std::size_t k = 0; k < N; ++k) {
            const NeedleEnds<Unit>& e = needles[k];
            const Vector ae = Same ? a_end : Unit::load(h + at + e.last_offset);
            const Vector be = Same ? b_end : Unit::load(h + at + W + e.last_offset);
            any = Unit::or_(any, Unit::and_(Unit::equal(a, e.first), Unit::equal(ae, e.last)));
            any = Unit::or_(any, Unit::and_(Unit::equal(b, e.first), Unit::equal(be, e.last)));
        }
        if (Unit::any_set(any))
            break;
    }
    for (; at < end; at += W) {
        const Vector a = Unit::load(h + at);
        for (std::size_t k = 0; k < N; ++k) {
            if (ends_match<Unit>(h + at, a, needles[k]) != 0)
                return at;
        }
    }
    return end;
}

template <typename Unit, bool Same>
std::size_t next_candidate_block(const unsigned char* h, std::size_t at, std::size_t end,
                                 const NeedleEnds<Unit>* needles, std::size_t n) {
    switch (n) {
        case 1:
            return next_candidate_block<Unit, 1, Same>(h, at, end, needles);
        case 2:
            return next_candidate_block<Unit, 2, Same>(h, at, end, needles);
        case 3:
            return next_candidate_block<Unit, 3, Same>(h, at, end, needles);
        default:
            return next_candidate_block<Unit, 4, Same>(h, at, end, needles);
    }
}

template <typename Unit>
std::size_t next_candidate_block(const unsigned char* h, std::size_t at, std::size_t end,
                                 const NeedleEnds<Unit>* needles, std::size_t n) {
    bool same = true;
    for (std::size_t k = 1; k < n; ++k)
        same = same && needles[k].last_offset == needles[0].last_offset;
    return same ? next_candidate_block<Unit, true>(h, at, end, needles, n)
                : next_candidate_block<Unit, false>(h, at, end, needles, n);
}

/// Searches for up to NEEDLES_PER_PASS needles, none of them found yet and none empty or longer
/// than the haystack, over the block starts below the point where a whole vector of positions
/// no longer has room for the longest needle. Returns that point; the caller checks the
/// positions from it on.
template <typename Unit>
std::size_t search_blocks(const unsigned char* h, std::size_t n_h, ByteSearch* const* searches,
                          std::size_t count) {
    constexpr std::size_t W = Unit::WIDTH;
    NeedleEnds<Unit> needles[NEEDLES_PER_PASS];
    std::size_t n = 0, longest = 0;
    for (std::size_t k = 0; k < count; ++k) {
        ByteSearch* s = searches[k];
        needles[n++] = {Unit::repeat(s->needle[0]), Unit::repeat(s->needle[s->length - 1]),
                        s->length - 1, s};
        if (s->length > longest)
            longest = s->length;
    }
    if (n_h < W + longest - 1)
        return 0;
    // A block at `at` reads up to h[at + W - 1 + longest - 1].
    const std::size_t end = n_h - (W + longest - 1) + 1;
    std::size_t at = 0;
    while (n > 0) {
        at = next_candidate_block<Unit>(h, at, end, needles, n);
        if (at >= end)
            return end;
        const typename Unit::Vector head = Unit::load(h + at);
        std::size_t kept = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t bits = whole_match<Unit>(
                h + at, *needles[k].search, ends_match<Unit>(h + at, head, needles[k]));
            if (bits != 0) {
                needles[k].search->found = at + static_cast<std::size_t>(std::countr_zero(bits));
            } else {
                needles[kept++] = needles[k];
            }
        }
        n = kept;
        at += W;
    }
    return at;
}

}  // namespace kernel
}  // namespace

#endif
