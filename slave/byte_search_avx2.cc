// byte_search_avx2.cc - the vector pass of the marker search with 32-byte AVX2 vectors.
//
// Built with AVX2 enabled for this file alone; the search takes it only on a processor that has
// AVX2, so the program still runs on every x86-64 processor.
#include <immintrin.h>

#include "slave/byte_search_kernel.h"

namespace {

struct Avx2 {
    using Vector = __m256i;
    static constexpr std::size_t WIDTH = 32;
    static Vector load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static Vector repeat(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
    static Vector and_(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector or_(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static bool any_set(Vector a) { return _mm256_movemask_epi8(a) != 0; }
    static std::uint32_t mask_bits(Vector a) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(a));
    }
};

}  // namespace

std::size_t vector_pass_avx2(const unsigned char* haystack, std::size_t haystack_size,
                             const unsigned char* const* markers, std::size_t* found) {
    return vector_search::vector_pass<Avx2>(haystack, haystack_size, markers, found);
}
