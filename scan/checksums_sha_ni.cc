// checksums_sha_ni.cc - the SHA-1's block function with the x86 SHA extensions.
//
// Built with the SHA extensions and SSE4.1 enabled for this file alone; the SHA-1 takes it only
// on a processor that has them (checksums.cc), so the program still runs on every x86-64
// processor.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// Four rounds of group `G` (rounds 4G to 4G+3) and the message schedule's share of them. The
// four message registers hold words 4k to 4k+3 of the schedule in turn, the first word in the
// highest lane; the two `e` registers take turns: one enters this group's rounds, the other
// keeps the state they start from, whose rotated `a` is the next group's `e`.
template <int G>
inline void sha1_group(__m128i& abcd, __m128i e[2], __m128i m[4]) {
    __m128i& entering = e[G % 2];
    if constexpr (G == 0)
        entering = _mm_add_epi32(entering, m[0]);
    else
        entering = _mm_sha1nexte_epu32(entering, m[G % 4]);
    e[(G + 1) % 2] = abcd;
    // Words 16 and on: each register of four is made from the four before it in three steps,
    // spread over three groups so that each step's inputs are ready.
    if constexpr (G >= 3 && G <= 18)
        m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], m[G % 4]);
    abcd = _mm_sha1rnds4_epu32(abcd, entering, G / 5);
    if constexpr (G >= 1 && G <= 16)
        m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], m[G % 4]);
    if constexpr (G >= 2 && G <= 17)
        m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], m[G % 4]);
}

template <int... G>
inline void sha1_groups(__m128i& abcd, __m128i e[2], __m128i m[4],
                        std::integer_sequence<int, G...>) {
    (sha1_group<G>(abcd, e, m), ...);
}

}  // namespace

void sha1_blocks_sha_ni(std::uint32_t h[5], const unsigned char* blocks, std::size_t count) {
    // The message is big-endian: every byte of a 16-byte load reversed puts the first word, in
    // the order of its bytes, in the highest lane, where the instructions want it.
    const __m128i reversed = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e_word = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abcd_before = abcd;
        const __m128i e_before = e_word;
        __m128i m[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * k));
            m[k] = _mm_shuffle_epi8(bytes, reversed);
        }
        __m128i e[2] = {e_word, e_word};
        sha1_groups(abcd, e, m, std::make_integer_sequence<int, 20>{});
        // The last group's starting state, in e[0], gives the final `e` rotated.
        e_word = _mm_sha1nexte_epu32(e[0], e_before);
        abcd = _mm_add_epi32(abcd, abcd_before);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e_word, 3));
}
