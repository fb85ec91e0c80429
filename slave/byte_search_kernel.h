// byte_search_kernel.h - the block-at-a-time search behind find_each, for one vector width.
//
// Included only by byte_search.cc and by the translation unit built for wider vectors; all of
// it has internal linkage, so the copies compiled for different instruction sets never meet.
// `Vec` supplies the vector type and a handful of operations on it (see byte_search.cc).
#ifndef PELLMOR_SLAVE_BYTE_SEARCH_KERNEL_H
#define PELLMOR_SLAVE_BYTE_SEARCH_KERNEL_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "slave/byte_search.h"

namespace {
namespace kernel {

/// The searches one pass can carry at once.
constexpr std::size_t GROUP = 4;

template <typename Vec>
struct Lane {
    typename Vec::V first;  ///< the needle's first byte, in every byte of the vector
    typename Vec::V last;   ///< and its last byte
    std::size_t last_offset;
    ByteSearch* search;
};

// Bits for the block's positions at which the needle's first and last bytes both stand.
template <typename Vec>
std::uint32_t ends_match(const unsigned char* block, typename Vec::V head, const Lane<Vec>& lane) {
    return Vec::bits(Vec::both(Vec::eq(head, lane.first),
                               Vec::eq(Vec::load(block + lane.last_offset), lane.last)));
}

// Narrows `bits` to the positions at which the whole needle stands.
template <typename Vec>
std::uint32_t whole_match(const unsigned char* block, const ByteSearch& s, std::uint32_t bits) {
    for (std::size_t j = 1; bits != 0 && j + 1 < s.length; ++j)
        bits &= Vec::bits(Vec::eq(Vec::load(block + j), Vec::splat(s.needle[j])));
    return bits;
}

// The first block start from `at` on, below `end`, in which some lane's first and last bytes
// both stand at one position; `end` when there is none. Blocks are taken two at a time, so the
// loop branches once for every two vectors. When all needles are of one length (`Same`), the
// vectors of their last bytes are loaded once for all lanes.
template <typename Vec, std::size_t N, bool Same>
std::size_t next_candidate_block(const unsigned char* h, std::size_t at, std::size_t end,
                                 const Lane<Vec>* lanes) {
    constexpr std::size_t W = Vec::WIDTH;
    for (; at + W < end; at += 2 * W) {
        const typename Vec::V a = Vec::load(h + at);
        const typename Vec::V b = Vec::load(h + at + W);
        const typename Vec::V a_end = Vec::load(h + at + lanes[0].last_offset);
        const typename Vec::V b_end = Vec::load(h + at + W + lanes[0].last_offset);
        typename Vec::V any = Vec::none();
        for (std::size_t k = 0; k < N; ++k) {
            const Lane<Vec>& l = lanes[k];
            const typename Vec::V ae = Same ? a_end : Vec::load(h + at + l.last_offset);
            const typename Vec::V be = Same ? b_end : Vec::load(h + at + W + l.last_offset);
            any = Vec::either(any, Vec::both(Vec::eq(a, l.first), Vec::eq(ae, l.last)));
            any = Vec::either(any, Vec::both(Vec::eq(b, l.first), Vec::eq(be, l.last)));
        }
        if (Vec::some(any))
            break;
    }
    for (; at < end; at += W) {
        const typename Vec::V a = Vec::load(h + at);
        for (std::size_t k = 0; k < N; ++k) {
            if (ends_match<Vec>(h + at, a, lanes[k]) != 0)
                return at;
        }
    }
    return end;
}

template <typename Vec, bool Same>
std::size_t next_candidate_block(const unsigned char* h, std::size_t at, std::size_t end,
                                 const Lane<Vec>* lanes, std::size_t n) {
    switch (n) {
        case 1:
            return next_candidate_block<Vec, 1, Same>(h, at, end, lanes);
        case 2:
            return next_candidate_block<Vec, 2, Same>(h, at, end, lanes);
        case 3:
            return next_candidate_block<Vec, 3, Same>(h, at, end, lanes);
        default:
            return next_candidate_block<Vec, 4, Same>(h, at, end, lanes);
    }
}

template <typename Vec>
std::size_t next_candidate_block(const unsigned char* h, std::size_t at, std::size_t end,
                                 const Lane<Vec>* lanes, std::size_t n) {
    bool same = true;
    for (std::size_t k = 1; k < n; ++k)
        same = same && lanes[k].last_offset == lanes[0].last_offset;
    return same ? next_candidate_block<Vec, true>(h, at, end, lanes, n)
                : next_candidate_block<Vec, false>(h, at, end, lanes, n);
}

/// Searches for up to GROUP needles, none of them found yet and none longer than the haystack,
/// over the block starts below the point where a whole vector of positions no longer has room
/// for the longest needle. Returns that point; the caller checks the positions from it on.
template <typename Vec>
std::size_t search_blocks(const unsigned char* h, std::size_t n_h, ByteSearch* const* searches,
                          std::size_t count) {
    constexpr std::size_t W = Vec::WIDTH;
    Lane<Vec> lanes[GROUP];
    std::size_t n = 0, longest = 0;
    for (std::size_t k = 0; k < count; ++k) {
        ByteSearch* s = searches[k];
        lanes[n++] = {Vec::splat(s->needle[0]), Vec::splat(s->needle[s->length - 1]), s->length - 1,
                      s};
        if (s->length > longest)
            longest = s->length;
    }
    if (n_h < W + longest - 1)
        return 0;
    // A block at `at` reads up to h[at + W - 1 + longest - 1].
    const std::size_t end = n_h - (W + longest - 1) + 1;
    std::size_t at = 0;
    while (n > 0) {
        at = next_candidate_block<Vec>(h, at, end, lanes, n);
        if (at >= end)
            return end;
        const typename Vec::V head = Vec::load(h + at);
        std::size_t kept = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t bits =
                whole_match<Vec>(h + at, *lanes[k].search, ends_match<Vec>(h + at, head, lanes[k]));
            if (bits != 0) {
                lanes[k].search->found = at + static_cast<std::size_t>(std::countr_zero(bits));
            } else {
                lanes[kept++] = lanes[k];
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
