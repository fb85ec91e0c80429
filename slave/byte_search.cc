// byte_search.cc - finding byte strings anywhere in a slave buffer, several in one pass.
//
// The bulk of the haystack is searched a vector of positions at a time: a position is a
// candidate where a needle's first and last bytes both stand, and only a block holding a
// candidate is compared further, still a whole vector at a time. What the vectors cannot reach
// near the end, and everything on hosts without them, is checked one position at a time.
#include "slave/byte_search.h"

#include <cstring>

#include "slave/byte_search_kernel.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PELLMOR_SEARCH_SSE2 1
#endif

#if defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#define PELLMOR_SEARCH_NEON 1
#endif

#if defined(PELLMOR_SEARCH_AVX2)
#include <cpuid.h>

// Built separately for processors with AVX2; used only where the processor has it.
std::size_t search_blocks_avx2(const unsigned char* h, std::size_t n_h, ByteSearch* const* searches,
                               std::size_t count);
#endif

namespace {

#if defined(PELLMOR_SEARCH_SSE2)
struct Sse2 {
    using V = __m128i;
    static constexpr std::size_t WIDTH = 16;
    static V load(const unsigned char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static V splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
    static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V both(V a, V b) { return _mm_and_si128(a, b); }
    static V either(V a, V b) { return _mm_or_si128(a, b); }
    static V none() { return _mm_setzero_si128(); }
    static bool some(V a) { return _mm_movemask_epi8(a) != 0; }
    static std::uint32_t bits(V a) { return static_cast<std::uint32_t>(_mm_movemask_epi8(a)); }
};
#endif

#if defined(PELLMOR_SEARCH_NEON)
struct Neon {
    using V = uint8x16_t;
    static constexpr std::size_t WIDTH = 16;
    static V load(const unsigned char* p) { return vld1q_u8(p); }
    static V splat(unsigned char c) { return vdupq_n_u8(c); }
    static V eq(V a, V b) { return vceqq_u8(a, b); }
    static V both(V a, V b) { return vandq_u8(a, b); }
    static V either(V a, V b) { return vorrq_u8(a, b); }
    static V none() { return vdupq_n_u8(0); }
    static bool some(V a) { return vmaxvq_u8(a) != 0; }
    // NEON has no byte mask: each lane keeps its own bit of its half, and each half is summed.
    static std::uint32_t bits(V a) {
        constexpr std::uint8_t WEIGHTS[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                              1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t m = vandq_u8(a, vld1q_u8(WEIGHTS));
        return static_cast<std::uint32_t>(vaddv_u8(vget_low_u8(m))) |
               static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(m))) << 8;
    }
};
#endif

#if defined(PELLMOR_SEARCH_AVX2)
// Whether the processor has AVX2 and the system saves its registers. Asked of the processor
// itself, and only when wanted: the compiler's own check runs at every start-up, and in a
// virtual machine each question to the processor costs microseconds, which a small slave
// never wins back.
bool processor_has_avx2() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;
    unsigned saved = 0, high = 0;
    __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
    constexpr unsigned XMM_AND_YMM = 0x6;
    if ((saved & XMM_AND_YMM) != XMM_AND_YMM)
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}
#endif

// Below this many bytes the 16-byte vectors are used even where wider ones exist: the search
// is over before the wider ones would pay for finding out whether they may be used.
constexpr std::size_t WIDE_SEARCH_BYTES = std::size_t{1} << 20;

// The vector search over the bulk of the haystack in `form`; returns the position from which
// the rest must be checked one at a time.
std::size_t search_blocks(SearchForm form, [[maybe_unused]] const unsigned char* h,
                          [[maybe_unused]] std::size_t n_h,
                          [[maybe_unused]] ByteSearch* const* searches,
                          [[maybe_unused]] std::size_t count) {
    switch (form) {
#if defined(PELLMOR_SEARCH_AVX2)
        case SEARCH_AVX2:
            return search_blocks_avx2(h, n_h, searches, count);
#endif
#if defined(PELLMOR_SEARCH_SSE2)
        case SEARCH_SSE2:
            return kernel::search_blocks<Sse2>(h, n_h, searches, count);
#endif
#if defined(PELLMOR_SEARCH_NEON)
        case SEARCH_NEON:
            return kernel::search_blocks<Neon>(h, n_h, searches, count);
#endif
        default:
            return 0;
    }
}

SearchForm best_form(std::size_t n_h) {
    if (n_h >= WIDE_SEARCH_BYTES && search_form_available(SEARCH_AVX2))
        return SEARCH_AVX2;
    if (search_form_available(SEARCH_SSE2))
        return SEARCH_SSE2;
    if (search_form_available(SEARCH_NEON))
        return SEARCH_NEON;
    return SEARCH_BYTES;
}

// Checks the positions from `from` on, one at a time, for the searches not yet found.
void search_positions(const unsigned char* h, std::size_t n_h, std::size_t from,
                      ByteSearch* const* searches, std::size_t count) {
    std::size_t left = 0;
    for (std::size_t k = 0; k < count; ++k)
        left += searches[k]->found == BYTES_NOT_FOUND;
    for (std::size_t at = from; left > 0 && at < n_h; ++at) {
        for (std::size_t k = 0; k < count; ++k) {
            ByteSearch& s = *searches[k];
            if (s.found != BYTES_NOT_FOUND || s.length > n_h - at)
                continue;
            if (h[at] == s.needle[0] && h[at + s.length - 1] == s.needle[s.length - 1] &&
                std::memcmp(h + at, s.needle, s.length) == 0) {
                s.found = at;
                --left;
            }
        }
    }
}

}  // namespace

bool search_form_available(SearchForm form) {
    switch (form) {
        case SEARCH_BYTES:
            return true;
        case SEARCH_SSE2:
#if defined(PELLMOR_SEARCH_SSE2)
            return true;
#else
            return false;
#endif
        case SEARCH_AVX2:
#if defined(PELLMOR_SEARCH_AVX2)
            return processor_has_avx2();
#else
            return false;
#endif
        case SEARCH_NEON:
#if defined(PELLMOR_SEARCH_NEON)
            return true;
#else
            return false;
#endif
    }
    return false;
}

void find_each(const unsigned char* haystack, std::size_t n_h, ByteSearch* searches,
               std::size_t count) {
    find_each_in(best_form(n_h), haystack, n_h, searches, count);
}

void find_each_in(SearchForm form, const unsigned char* haystack, std::size_t n_h,
                  ByteSearch* searches, std::size_t count) {
    for (std::size_t first = 0; first < count; first += kernel::GROUP) {
        ByteSearch* group[kernel::GROUP];
        std::size_t n = 0;
        for (std::size_t k = first; k < count && k < first + kernel::GROUP; ++k) {
            ByteSearch& s = searches[k];
            s.found = BYTES_NOT_FOUND;
            if (s.length == 0)
                s.found = 0;
            else if (s.length <= n_h)
                group[n++] = &s;
        }
        if (n == 0)
            continue;
        const std::size_t from = search_blocks(form, haystack, n_h, group, n);
        search_positions(haystack, n_h, from, group, n);
    }
}
