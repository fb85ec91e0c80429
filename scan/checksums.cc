// checksums.cc - the CRC-32 and the SHA-1 of a file's bytes, as collection catalogues give them.
#include "scan/checksums.h"

#if defined(PELLMOR_SHA1_SHA_NI)
#include <cpuid.h>
#endif

namespace {

// The CRC-32 of zlib and PKZIP works on the reflected register: the polynomial's bit 31 is its
// coefficient of x^0, and each byte enters least significant bit first.
constexpr std::uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;

// Eight bytes are taken a step: table k gives the register's change for a byte that still has
// k bytes to pass through after it, so that the eight lookups of one step are independent of
// each other, where one table would make every byte wait for the one before it.
struct Crc32Tables {
    std::uint32_t entry[8][256];
};

constexpr Crc32Tables make_crc32_tables() {
    Crc32Tables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        // Eight steps of the division by the polynomial, once here instead of once a bit.
        std::uint32_t r = n;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) != 0 ? (r >> 1) ^ CRC32_POLYNOMIAL : r >> 1;
        tables.entry[0][n] = r;
    }
    for (int k = 1; k < 8; ++k) {
        for (int n = 0; n < 256; ++n) {
            const std::uint32_t r = tables.entry[k - 1][n];
            tables.entry[k][n] = (r >> 8) ^ tables.entry[0][r & 0xFF];
        }
    }
    return tables;
}

constexpr Crc32Tables CRC32_TABLES = make_crc32_tables();

// The register holds the first of the bytes it takes in its lowest bits: four bytes read least
// significant first, whatever the host's order, byte by byte for any alignment.
inline std::uint32_t u32_little_at(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

constexpr std::uint32_t SHA1_INITIAL[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                           0xC3D2E1F0u};

constexpr std::uint32_t rotate_left(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// SHA-1 reads its message as 32-bit words, most significant byte first, whatever the host's
// order; byte by byte, so that any alignment will do.
inline std::uint32_t u32_big_at(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The three functions of rounds 0-19, 20-39 and 60-79, and 40-59.
constexpr std::uint32_t choose(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return d ^ (b & (c ^ d));
}
constexpr std::uint32_t parity(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return b ^ c ^ d;
}
constexpr std::uint32_t majority(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (b & c) | (d & (b | c));
}

// Word t of the message schedule, for t of 16 and more, kept in the sixteen words it replaces:
// W[t] needs only W[t-3], W[t-8], W[t-14] and W[t-16].
inline std::uint32_t schedule(std::uint32_t w[16], int t) {
    w[t & 15] = rotate_left(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
    return w[t & 15];
}

// Word `T` of the message schedule: one of the block's sixteen, or from round 16 on, a word made
// of four earlier ones.
template <int T>
inline std::uint32_t word(std::uint32_t w[16]) {
    if constexpr (T < 16)
        return w[T];
    else
        return schedule(w, T);
}

// One round. Instead of moving every working variable down one place after each round, the
// caller names them in turn, so that only `e` and `b` change.
template <std::uint32_t F(std::uint32_t, std::uint32_t, std::uint32_t), std::uint32_t K>
inline void sha1_round(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                       std::uint32_t& e, std::uint32_t w) {
    e += rotate_left(a, 5) + F(b, c, d) + K + w;
    b = rotate_left(b, 30);
}

// Five rounds from round `T`, after which the working variables are back in their places.
template <std::uint32_t F(std::uint32_t, std::uint32_t, std::uint32_t), std::uint32_t K, int T>
inline void sha1_five_rounds(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                             std::uint32_t& e, std::uint32_t w[16]) {
    sha1_round<F, K>(a, b, c, d, e, word<T>(w));
    sha1_round<F, K>(e, a, b, c, d, word<T + 1>(w));
    sha1_round<F, K>(d, e, a, b, c, word<T + 2>(w));
    sha1_round<F, K>(c, d, e, a, b, word<T + 3>(w));
    sha1_round<F, K>(b, c, d, e, a, word<T + 4>(w));
}

// The twenty rounds from round `T` that share a function and a constant, written out rather
// than as a loop, which compilers left rolled: each word's source, the block or the schedule, is
// then settled where it is compiled, and no round branches on it.
template <std::uint32_t F(std::uint32_t, std::uint32_t, std::uint32_t), std::uint32_t K, int T>
inline void sha1_twenty_rounds(std::uint32_t v[5], std::uint32_t w[16]) {
    std::uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4];
    sha1_five_rounds<F, K, T>(a, b, c, d, e, w);
    sha1_five_rounds<F, K, T + 5>(a, b, c, d, e, w);
    sha1_five_rounds<F, K, T + 10>(a, b, c, d, e, w);
    sha1_five_rounds<F, K, T + 15>(a, b, c, d, e, w);
    v[0] = a, v[1] = b, v[2] = c, v[3] = d, v[4] = e;
}

// The block function in plain C++, for every processor.
void sha1_blocks_portable(std::uint32_t h[5], const unsigned char* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[16];
        for (int t = 0; t < 16; ++t)
            w[t] = u32_big_at(blocks + 4 * t);
        std::uint32_t v[5] = {h[0], h[1], h[2], h[3], h[4]};
        sha1_twenty_rounds<choose, 0x5A827999u, 0>(v, w);
        sha1_twenty_rounds<parity, 0x6ED9EBA1u, 20>(v, w);
        sha1_twenty_rounds<majority, 0x8F1BBCDCu, 40>(v, w);
        sha1_twenty_rounds<parity, 0xCA62C1D6u, 60>(v, w);
        for (int i = 0; i < 5; ++i)
            h[i] += v[i];
    }
}

bool on_every_processor() {
    return true;
}

#if defined(PELLMOR_SHA1_SHA_NI)
// Whether the processor has the SHA extensions and the SSSE3 and SSE4.1 the same form uses.
// Asked of the processor once: in a virtual machine each question costs microseconds, and a
// walk starts a SHA-1 for every file.
bool processor_has_sha() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSSE3) == 0 || (c & bit_SSE4_1) == 0)
            return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_SHA) != 0;
    }();
    return has;
}
#endif

constexpr char HEX_DIGITS[] = "0123456789abcdef";

}  // namespace

#if defined(PELLMOR_SHA1_SHA_NI)
// checksums_sha_ni.cc
void sha1_blocks_sha_ni(std::uint32_t h[5], const unsigned char* blocks, std::size_t count);
#endif

const Sha1Form SHA1_FORMS[] = {
#if defined(PELLMOR_SHA1_SHA_NI)
    {"sha-ni", processor_has_sha, sha1_blocks_sha_ni},
#endif
    {"portable", on_every_processor, sha1_blocks_portable},
};

const std::size_t SHA1_FORM_COUNT = sizeof SHA1_FORMS / sizeof SHA1_FORMS[0];

void crc32_start(Crc32* crc) {
    crc->reg = 0xFFFFFFFFu;
}

void crc32_add(Crc32* crc, const void* bytes, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    const auto& t = CRC32_TABLES.entry;
    std::uint32_t r = crc->reg;
    for (; size >= 8; p += 8, size -= 8) {
        const std::uint32_t first = r ^ u32_little_at(p);
        const std::uint32_t second = u32_little_at(p + 4);
        r = t[7][first & 0xFF] ^ t[6][(first >> 8) & 0xFF] ^ t[5][(first >> 16) & 0xFF] ^
            t[4][first >> 24] ^ t[3][second & 0xFF] ^ t[2][(second >> 8) & 0xFF] ^
            t[1][(second >> 16) & 0xFF] ^ t[0][second >> 24];
    }
    for (; size > 0; ++p, --size)
        r = (r >> 8) ^ t[0][(r ^ *p) & 0xFF];
    crc->reg = r;
}

std::uint32_t crc32_finish(const Crc32* crc) {
    return crc->reg ^ 0xFFFFFFFFu;
}

std::uint32_t crc32_of(const void* bytes, std::size_t size) {
    Crc32 crc;
    crc32_start(&crc);
    crc32_add(&crc, bytes, size);
    return crc32_finish(&crc);
}

void sha1_start(Sha1* sha) {
    for (int i = 0; i < 5; ++i)
        sha->h[i] = SHA1_INITIAL[i];
    sha->length = 0;
    std::size_t form = 0;
    while (!SHA1_FORMS[form].available())
        ++form;
    sha->blocks = SHA1_FORMS[form].blocks;
}

void sha1_add(Sha1* sha, const void* bytes, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    std::size_t held = static_cast<std::uint32_t>(sha->length) & 63;
    sha->length += size;
    // A block begun by earlier bytes is filled first; whole blocks are then hashed where they
    // lie, and what is left waits in the block for the next bytes.
    if (held != 0) {
        const std::size_t wanted = 64 - held;
        if (size < wanted) {
            for (std::size_t i = 0; i < size; ++i)
                sha->block[held + i] = p[i];
            return;
        }
        for (std::size_t i = 0; i < wanted; ++i)
            sha->block[held + i] = p[i];
        sha->blocks(sha->h, sha->block, 1);
        p += wanted;
        size -= wanted;
    }
    const std::size_t whole = size / 64;
    sha->blocks(sha->h, p, whole);
    p += 64 * whole;
    size -= 64 * whole;
    for (std::size_t i = 0; i < size; ++i)
        sha->block[i] = p[i];
}

Sha1Digest sha1_finish(Sha1* sha) {
    // The message is padded with one bit, then zero bits up to 8 bytes short of a block's end,
    // then its length in bits as a 64-bit number, most significant byte first. The length is
    // taken apart in 32-bit halves, which the 68000 shifts without a helper.
    const std::uint32_t low = static_cast<std::uint32_t>(sha->length);
    const std::uint32_t high = static_cast<std::uint32_t>(sha->length >> 32);
    const std::uint32_t bits_high = (high << 3) | (low >> 29);
    const std::uint32_t bits_low = low << 3;
    std::size_t held = low & 63;
    sha->block[held++] = 0x80;
    if (held > 56) {
        while (held < 64)
            sha->block[held++] = 0;
        sha->blocks(sha->h, sha->block, 1);
        held = 0;
    }
    while (held < 56)
        sha->block[held++] = 0;
    for (int i = 0; i < 4; ++i) {
        sha->block[56 + i] = static_cast<unsigned char>(bits_high >> (24 - 8 * i));
        sha->block[60 + i] = static_cast<unsigned char>(bits_low >> (24 - 8 * i));
    }
    sha->blocks(sha->h, sha->block, 1);

    Sha1Digest digest;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j)
            digest.bytes[4 * i + j] = static_cast<unsigned char>(sha->h[i] >> (24 - 8 * j));
    }
    return digest;
}

Sha1Digest sha1_of(const void* bytes, std::size_t size) {
    Sha1 sha;
    sha1_start(&sha);
    sha1_add(&sha, bytes, size);
    return sha1_finish(&sha);
}

void crc32_text(std::uint32_t crc, char* out) {
    for (int i = 0; i < 8; ++i)
        out[i] = HEX_DIGITS[(crc >> (28 - 4 * i)) & 15];
    out[8] = '\0';
}

void sha1_text(const Sha1Digest& digest, char* out) {
    for (std::size_t i = 0; i < SHA1_DIGEST_SIZE; ++i) {
        out[2 * i] = HEX_DIGITS[digest.bytes[i] >> 4];
        out[2 * i + 1] = HEX_DIGITS[digest.bytes[i] & 15];
    }
    out[2 * SHA1_DIGEST_SIZE] = '\0';
}
