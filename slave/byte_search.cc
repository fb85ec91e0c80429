// byte_search.cc - finding byte strings anywhere in a slave buffer, several in one pass.
//
// The bulk of the haystack is searched a vector of positions at a time (byte_search_kernel.h);
// the last few positions, which a whole vector no longer covers, and every position on hosts
// without vectors are left to find_bytes.
#include "slave/byte_search.h"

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
    using Vector = __m128i;
    static constexpr std::size_t WIDTH = 16;
    static Vector load(const unsigned char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static Vector repeat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
    static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
    static Vector and_(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector or_(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector zero() { return _mm_setzero_si128(); }
    static bool any_set(Vector a) { return _mm_movemask_epi8(a) != 0; }
    static std::uint32_t mask_bits(Vector a) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(a));
    }
};
#endif

#if defined(PELLMOR_SEARCH_NEON)
struct Neon {
    using Vector = uint8x16_t;
    static constexpr std::size_t WIDTH = 16;
    static Vector load(const unsigned char* p) { return vld1q_u8(p); }
    static Vector repeat(unsigned char c) { return vdupq_n_u8(c); }
    static Vector equal(Vector a, Vector b) { return vceqq_u8(a, b); }
    static Vector and_(Vector a, Vector b) { return vandq_u8(a, b); }
    static Vector or_(Vector a, Vector b) { return vorrq_u8(a, b); }
    static Vector zero() { return vdupq_n_u8(0); }
    static bool any_set(Vector a) { return vmaxvq_u8(a) != 0; }
    // NEON has no byte mask: each byte keeps its own bit of its half, and each half is summed.
    static std::uint32_t mask_bits(Vector a) {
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
// itself, and only for large haystacks: in a virtual machine each question costs microseconds.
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

// Below this many bytes find_each keeps to 16-byte vectors: the search is over before AVX2
// would pay for asking whether the processor has it.
constexpr std::size_t SMALLEST_AVX2_HAYSTACK = std::size_t{1} << 20;

// The vector search over the bulk of the haystack with `unit`; returns the position from which
// find_bytes must check the rest.
std::size_t search_blocks(VectorUnit unit, [[maybe_unused]] const unsigned char* h,
                          [[maybe_unused]] std::size_t n_h,
                          [[maybe_unused]] ByteSearch* const* searches,
                          [[maybe_unused]] std::size_t count) {
    switch (unit) {
#if defined(PELLMOR_SEARCH_AVX2)
        case VectorUnit::AVX2:
            return search_blocks_avx2(h, n_h, searches, count);
#endif
#if defined(PELLMOR_SEARCH_SSE2)
        case VectorUnit::SSE2:
            return kernel::search_blocks<Sse2>(h, n_h, searches, count);
#endif
#if defined(PELLMOR_SEARCH_NEON)
        case VectorUnit::NEON:
            return kernel::search_blocks<Neon>(h, n_h, searches, count);
#endif
        default:
            return 0;
    }
}

VectorUnit unit_for(std::size_t n_h) {
    if (n_h >= SMALLEST_AVX2_HAYSTACK && vector_unit_available(VectorUnit::AVX2))
        return VectorUnit::AVX2;
    if (vector_unit_available(VectorUnit::SSE2))
        return VectorUnit::SSE2;
    if (vector_unit_available(VectorUnit::NEON))
        return VectorUnit::NEON;
    return VectorUnit::NONE;
}

}  // namespace

std::size_t find_bytes(const unsigned char* haystack, std::size_t n_h, const unsigned char* needle,
                       std::size_t n_n) {
    for (std::size_t at = 0; n_n <= n_h && at <= n_h - n_n; ++at) {
        std::size_t same = 0;
        while (same < n_n && haystack[at + same] == needle[same])
            ++same;
        if (same == n_n)
            return at;
    }
    return BYTES_NOT_FOUND;
}

bool vector_unit_available(VectorUnit unit) {
    switch (unit) {
        case VectorUnit::NONE:
            return true;
        case VectorUnit::SSE2:
#if defined(PELLMOR_SEARCH_SSE2)
            return true;
#else
            return false;
#endif
        case VectorUnit::AVX2:
#if defined(PELLMOR_SEARCH_AVX2)
            return processor_has_avx2();
#else
            return false;
#endif
        case VectorUnit::NEON:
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
    find_each_with(unit_for(n_h), haystack, n_h, searches, count);
}

void find_each_with(VectorUnit unit, const unsigned char* haystack, std::size_t n_h,
                    ByteSearch* searches, std::size_t count) {
    for (std::size_t first = 0; first < count; first += kernel::NEEDLES_PER_PASS) {
        ByteSearch* pass[kernel::NEEDLES_PER_PASS];
        std::size_t n = 0;
        for (std::size_t k = first; k < count && k < first + kernel::NEEDLES_PER_PASS; ++k) {
            ByteSearch& s = searches[k];
            s.found = BYTES_NOT_FOUND;
            if (s.length == 0)
                s.found = 0;
            else if (s.length <= n_h)
                pass[n++] = &s;
        }
        if (n == 0)
            continue;
        const std::size_t from = search_blocks(unit, haystack, n_h, pass, n);
        for (std::size_t k = 0; k < n; ++k) {
            ByteSearch& s = *pass[k];
            if (s.found != BYTES_NOT_FOUND)
                continue;
            const std::size_t at = find_bytes(haystack + from, n_h - from, s.needle, s.length);
            if (at != BYTES_NOT_FOUND)
                s.found = from + at;
        }
    }
}
