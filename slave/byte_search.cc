// byte_search.cc - finding the report's markers anywhere in a slave buffer, all in one pass.
//
// The bulk of the haystack is searched a vector of positions at a time (byte_search_kernel.h),
// and the last few positions, which a whole vector no longer covers, are left to find_bytes. On
// hosts without vectors one pass takes a byte at a time through a table of the markers' first
// bytes.
#include "slave/byte_search.h"

#include <cstring>
#include <iterator>

#include "slave/break_check.h"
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

// Below this many bytes the search keeps to 16-byte vectors: it is over before AVX2 would pay
// for asking whether the processor has it.
constexpr std::size_t SMALLEST_AVX2_HAYSTACK = std::size_t{1} << 20;
#endif

// Every processor the build is for has SSE2 (x86-64) or NEON (64-bit ARM); the search without
// vectors runs on any.
bool on_every_processor() {
    return true;
}

// Without vectors, one byte at a time: a table gives the markers still looked for that start
// with each byte value, so that most positions cost one load and one look-up, and only where a
// marker's first byte stands are its other bytes compared, one at a time (a 68000 faults on a
// word read at an odd address).
std::size_t byte_table_pass(const unsigned char* haystack, std::size_t haystack_size,
                            const unsigned char* const* markers, std::size_t* found) {
    static_assert(MARKER_COUNT <= 8, "a table entry holds one bit for each marker");
    unsigned char starting_with[256] = {};
    for (std::size_t k = 0; k < MARKER_COUNT; ++k) {
        found[k] = BYTES_NOT_FOUND;
        starting_with[markers[k][0]] |= static_cast<unsigned char>(1u << k);
    }
    if (haystack_size < MARKER_LENGTH)
        return haystack_size;
    std::size_t left = MARKER_COUNT;
    const unsigned char* const end = haystack + (haystack_size - MARKER_LENGTH + 1);
    // Parts of BREAK_CHECK_SPAN positions, with a look for a break before each: one part
    // where the host has no break.
    for (const unsigned char* p = haystack; p < end;) {
        if (break_requested())
            return haystack_size;
        const unsigned char* const part_end =
            static_cast<std::size_t>(end - p) > BREAK_CHECK_SPAN ? p + BREAK_CHECK_SPAN : end;
        while (p < part_end) {
            const unsigned bits = starting_with[*p++];
            if (bits == 0)
                continue;
            for (std::size_t k = 0; k < MARKER_COUNT; ++k) {
                if ((bits & (1u << k)) == 0)
                    continue;
                const unsigned char* marker = markers[k];
                std::size_t same = 1;
                while (same < MARKER_LENGTH && p[same - 1] == marker[same])
                    ++same;
                if (same < MARKER_LENGTH)
                    continue;
                found[k] = static_cast<std::size_t>(p - 1 - haystack);
                starting_with[marker[0]] &= static_cast<unsigned char>(~(1u << k));
                if (--left == 0)
                    return haystack_size;
            }
        }
    }
    return haystack_size;
}

}  // namespace

const SearchImplementation SEARCH_IMPLEMENTATIONS[] = {
#if defined(PELLMOR_SEARCH_AVX2)
    {"avx2", SMALLEST_AVX2_HAYSTACK, processor_has_avx2, vector_pass_avx2},
#endif
#if defined(PELLMOR_SEARCH_SSE2)
    {"sse2", 0, on_every_processor, vector_search::vector_pass<Sse2>},
#endif
#if defined(PELLMOR_SEARCH_NEON)
    {"neon", 0, on_every_processor, vector_search::vector_pass<Neon>},
#endif
    {"byte table", 0, on_every_processor, byte_table_pass},
};
const std::size_t SEARCH_IMPLEMENTATION_COUNT = std::size(SEARCH_IMPLEMENTATIONS);

std::size_t find_bytes(const unsigned char* haystack, std::size_t haystack_size,
                       const unsigned char* needle, std::size_t needle_size) {
    for (std::size_t at = 0; needle_size <= haystack_size && at <= haystack_size - needle_size;
         ++at) {
        std::size_t same = 0;
        while (same < needle_size && haystack[at + same] == needle[same])
            ++same;
        if (same == needle_size)
            return at;
    }
    return BYTES_NOT_FOUND;
}

void find_markers_with(VectorPass pass, const unsigned char* haystack, std::size_t haystack_size,
                       const unsigned char* const* markers, std::size_t* found) {
    const std::size_t rest = pass(haystack, haystack_size, markers, found);
    for (std::size_t k = 0; k < MARKER_COUNT; ++k) {
        if (found[k] != BYTES_NOT_FOUND)
            continue;
        const std::size_t at =
            find_bytes(haystack + rest, haystack_size - rest, markers[k], MARKER_LENGTH);
        if (at != BYTES_NOT_FOUND)
            found[k] = rest + at;
    }
}

const SearchImplementation& search_implementation_for(std::size_t haystack_size) {
    for (std::size_t k = 0; k + 1 < SEARCH_IMPLEMENTATION_COUNT; ++k) {
        const SearchImplementation& implementation = SEARCH_IMPLEMENTATIONS[k];
        if (haystack_size >= implementation.smallest_haystack && implementation.available())
            return implementation;
    }
    return SEARCH_IMPLEMENTATIONS[SEARCH_IMPLEMENTATION_COUNT - 1];
}

void find_markers(const unsigned char* haystack, std::size_t haystack_size,
                  const unsigned char* const* markers, std::size_t* found) {
    find_markers_with(search_implementation_for(haystack_size).pass, haystack, haystack_size,
                      markers, found);
}
