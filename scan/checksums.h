// checksums.h - the CRC-32 and the SHA-1 of a file's bytes, as collection catalogues give them.
//
// Declares each checksum in two forms: incremental (start, add bytes in as many pieces as come,
// finish) and one call over a whole buffer, and the functions that write either as lowercase
// hexadecimal digits. The CRC-32 is the reflected one of zlib and PKZIP (polynomial 0xEDB88320,
// initial and final value 0xFFFFFFFF); the SHA-1 is that of FIPS 180-4. Every function runs on
// any host the record is made on, the 68000 included: no exceptions, no allocation, bytes at any
// alignment, the same result whatever the host's byte order. The SHA-1's block function has a
// portable form and, in x86-64 builds, one with the processor's SHA extensions
// (checksums_sha_ni.cc), which a SHA-1 takes where the processor has them.
#ifndef PELLMOR_SCAN_CHECKSUMS_H
#define PELLMOR_SCAN_CHECKSUMS_H

#include <cstddef>
#include <cstdint>

/// A CRC-32 under way: the register, still inverted.
struct Crc32 {
    std::uint32_t reg;
};

/// Starts a CRC-32 of no bytes yet.
void crc32_start(Crc32* crc);
/// Adds the `size` bytes at `bytes` to the CRC-32.
void crc32_add(Crc32* crc, const void* bytes, std::size_t size);
/// The CRC-32 of every byte added; the CRC-32 itself is left as it was, so more may follow.
std::uint32_t crc32_finish(const Crc32* crc);
/// The CRC-32 of the `size` bytes at `bytes`.
std::uint32_t crc32_of(const void* bytes, std::size_t size);

/// The bytes of a SHA-1 digest, in the order they are written.
inline constexpr std::size_t SHA1_DIGEST_SIZE = 20;

struct Sha1Digest {
    unsigned char bytes[SHA1_DIGEST_SIZE];
};

/// Runs the `count` whole 64-byte blocks at `blocks` through the five words of the hash `h`.
using Sha1Blocks = void (*)(std::uint32_t h[5], const unsigned char* blocks, std::size_t count);

/// A form of the SHA-1's block function: its name, whether this processor runs it, the function.
struct Sha1Form {
    const char* name;
    bool (*available)();
    Sha1Blocks blocks;
};

/// The forms this build has, fastest first; the last, "portable", runs on every processor.
extern const Sha1Form SHA1_FORMS[];
extern const std::size_t SHA1_FORM_COUNT;

/// A SHA-1 under way: the five words of the hash, the bytes added so far, the block being
/// filled, which holds `length % 64` bytes, and the block function, the first form of
/// SHA1_FORMS this processor runs.
struct Sha1 {
    std::uint32_t h[5];
    std::uint64_t length;
    unsigned char block[64];
    Sha1Blocks blocks;
};

/// Starts a SHA-1 of no bytes yet, with the fastest block function this processor runs.
void sha1_start(Sha1* sha);
/// Adds the `size` bytes at `bytes` to the SHA-1.
void sha1_add(Sha1* sha, const void* bytes, std::size_t size);
/// The SHA-1 digest of every byte added. Pads the last block, so `sha` must be started again
/// before it takes more bytes.
Sha1Digest sha1_finish(Sha1* sha);
/// The SHA-1 digest of the `size` bytes at `bytes`.
Sha1Digest sha1_of(const void* bytes, std::size_t size);

/// The size of the text of a CRC-32 and of a SHA-1 digest: the digits and a terminating zero.
inline constexpr std::size_t CRC32_TEXT_SIZE = 9;
inline constexpr std::size_t SHA1_TEXT_SIZE = 2 * SHA1_DIGEST_SIZE + 1;

/// Writes `crc` as eight lowercase hexadecimal digits, most significant first, and a zero byte
/// into the CRC32_TEXT_SIZE bytes at `out`.
void crc32_text(std::uint32_t crc, char* out);
/// Writes `digest` as forty lowercase hexadecimal digits, two a byte in order, and a zero byte
/// into the SHA1_TEXT_SIZE bytes at `out`.
void sha1_text(const Sha1Digest& digest, char* out);

#endif
