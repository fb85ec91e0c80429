// checksums_test.cc - the CRC-32 and the SHA-1 against their published values, in pieces and in
// one call, at any alignment, written as text, and against sha1sum and Python's zlib on files
// made here.
#include "scan/checksums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "slave_builder/files.h"
#include "tests/run_pellmor.h"
#include "tests/scratch.h"

namespace {

std::string sha1_hex(const Sha1Digest& digest) {
    char text[SHA1_TEXT_SIZE];
    sha1_text(digest, text);
    return text;
}

std::string crc32_hex(std::uint32_t crc) {
    char text[CRC32_TEXT_SIZE];
    crc32_text(crc, text);
    return text;
}

// Bytes of every value in no simple pattern, so that a wrong word order, shift or table entry
// shows (splitmix64's first byte of each step).
std::vector<unsigned char> varied_bytes(std::size_t n, std::uint64_t seed) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t z = (seed += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        bytes[i] = static_cast<unsigned char>(z ^ (z >> 31));
    }
    return bytes;
}

// RFC 3174's four tests, each a text added `repeat` times, and the empty message.
struct Sha1Case {
    const char* name;
    const char* text;
    std::size_t repeat;
    const char* sha1;
};

constexpr Sha1Case SHA1_CASES[] = {
    {"empty", "", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"448 bits, two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"a million a", "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"640 bits of digits", "0123456701234567012345670123456701234567012345670123456701234567", 10,
     "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
};

// The digest of the `size` bytes at `bytes` by the block function of `form`.
std::string sha1_by(const Sha1Form& form, const void* bytes, std::size_t size) {
    Sha1 sha;
    sha1_start(&sha);
    sha.blocks = form.blocks;
    sha1_add(&sha, bytes, size);
    return sha1_hex(sha1_finish(&sha));
}

// Every form this processor runs: the portable one always, the SHA extensions' where the
// processor has them.
TEST(Sha1, GivesThePublishedDigests) {
    for (std::size_t k = 0; k < SHA1_FORM_COUNT; ++k) {
        const Sha1Form& form = SHA1_FORMS[k];
        if (!form.available())
            continue;
        for (const Sha1Case& c : SHA1_CASES) {
            const std::string text = c.text;
            std::string message;
            Sha1 sha;
            sha1_start(&sha);
            sha.blocks = form.blocks;
            for (std::size_t i = 0; i < c.repeat; ++i) {
                sha1_add(&sha, text.data(), text.size());
                message += text;
            }
            EXPECT_EQ(sha1_hex(sha1_finish(&sha)), c.sha1)
                << c.name << ", added in pieces, " << form.name;
            EXPECT_EQ(sha1_by(form, message.data(), message.size()), c.sha1)
                << c.name << ", in one call, " << form.name;
        }
    }
}

// The forms agree on messages of every length up to a few blocks and on one of many blocks,
// at an odd address, and a processor with the SHA extensions gets them.
TEST(Sha1, EveryFormGivesThePortableDigest) {
    const Sha1Form& portable = SHA1_FORMS[SHA1_FORM_COUNT - 1];
    ASSERT_STREQ(portable.name, "portable");
    ASSERT_TRUE(portable.available());
    const std::vector<unsigned char> message = varied_bytes((1u << 16) + 1, 4);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 200; ++n)
        sizes.push_back(n);
    sizes.push_back(1u << 16);
    for (std::size_t k = 0; k + 1 < SHA1_FORM_COUNT; ++k) {
        const Sha1Form& form = SHA1_FORMS[k];
        // GCC's own question to the processor; Clang's builtin does not know the SHA extensions.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
        if (std::string(form.name) == "sha-ni") {
            EXPECT_EQ(form.available(),
                      __builtin_cpu_supports("sha") != 0 && __builtin_cpu_supports("sse4.1") != 0);
        }
#endif
        if (!form.available())
            continue;
        for (const std::size_t n : sizes) {
            ASSERT_EQ(sha1_by(form, message.data() + 1, n),
                      sha1_by(portable, message.data() + 1, n))
                << form.name << ", " << n << " bytes";
        }
    }
    Sha1 sha;
    sha1_start(&sha);
    std::size_t first = 0;
    while (!SHA1_FORMS[first].available())
        ++first;
    EXPECT_EQ(sha.blocks, SHA1_FORMS[first].blocks) << "a started SHA-1 takes the fastest form";
}

struct Crc32Case {
    const char* name;
    const char* text;
    std::uint32_t crc;
};

constexpr Crc32Case CRC32_CASES[] = {
    {"empty", "", 0x00000000u},
    {"check value", "123456789", 0xCBF43926u},
    {"one byte", "a", 0xE8B7BE43u},
    {"pangram", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
};

TEST(Crc32, GivesThePublishedValues) {
    for (const Crc32Case& c : CRC32_CASES) {
        const std::string text = c.text;
        EXPECT_EQ(crc32_of(text.data(), text.size()), c.crc) << c.name;
    }
}

// Every split of a message into three pieces, empty ones included, gives what one call gives:
// a block filled across calls, a call that ends on a block's edge, pieces of one byte. The
// message covers two blocks and the padding's both cases.
TEST(Checksums, PiecesAtEveryOffsetGiveTheOneCallResult) {
    const std::vector<unsigned char> message = varied_bytes(140, 1);
    const unsigned char* m = message.data();
    const std::size_t n = message.size();
    const std::string whole_sha1 = sha1_hex(sha1_of(m, n));
    const std::uint32_t whole_crc = crc32_of(m, n);
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t j = i; j <= n; ++j) {
            Sha1 sha;
            sha1_start(&sha);
            sha1_add(&sha, m, i);
            sha1_add(&sha, m + i, j - i);
            sha1_add(&sha, m + j, n - j);
            Crc32 crc;
            crc32_start(&crc);
            crc32_add(&crc, m, i);
            crc32_add(&crc, m + i, j - i);
            crc32_add(&crc, m + j, n - j);
            ASSERT_EQ(sha1_hex(sha1_finish(&sha)), whole_sha1) << "pieces at " << i << ", " << j;
            ASSERT_EQ(crc32_finish(&crc), whole_crc) << "pieces at " << i << ", " << j;
        }
    }
}

// Each length up to three blocks: the one-call results of the message's prefixes agree with
// the CRC-32 read off midway and with a fresh SHA-1 over the same prefix, started anew after a
// finish.
TEST(Checksums, FinishingMidwayGivesThePrefixResult) {
    const std::vector<unsigned char> message = varied_bytes(192, 2);
    Crc32 crc;
    crc32_start(&crc);
    Sha1 sha;
    for (std::size_t n = 0; n <= message.size(); ++n) {
        EXPECT_EQ(crc32_finish(&crc), crc32_of(message.data(), n)) << n << " bytes";
        if (n < message.size())
            crc32_add(&crc, &message[n], 1);
        sha1_start(&sha);
        sha1_add(&sha, message.data(), n);
        const std::string again = sha1_hex(sha1_finish(&sha));
        EXPECT_EQ(again, sha1_hex(sha1_of(message.data(), n))) << n << " bytes";
    }
    EXPECT_EQ(crc32_finish(&crc), crc32_of(message.data(), message.size()));
}

// Bytes are read one at a time, never as words, so no start address changes a result.
TEST(Checksums, AnyAlignmentGivesTheSameResult) {
    const std::vector<unsigned char> message = varied_bytes(300, 3);
    const std::size_t n = 256;
    const std::string sha1 = sha1_hex(sha1_of(message.data(), n));
    const std::uint32_t crc = crc32_of(message.data(), n);
    for (std::size_t shift = 1; shift < 8; ++shift) {
        std::vector<unsigned char> moved(n + shift, 0);
        for (std::size_t i = 0; i < n; ++i)
            moved[shift + i] = message[i];
        EXPECT_EQ(sha1_hex(sha1_of(moved.data() + shift, n)), sha1) << "shifted by " << shift;
        EXPECT_EQ(crc32_of(moved.data() + shift, n), crc) << "shifted by " << shift;
    }
}

struct Crc32TextCase {
    std::uint32_t crc;
    const char* text;
};

constexpr Crc32TextCase CRC32_TEXT_CASES[] = {
    {0xCBF43926u, "cbf43926"}, {0x0000000Fu, "0000000f"}, {0xF0000000u, "f0000000"},
    {0xFFFFFFFFu, "ffffffff"}, {0x00000000u, "00000000"}, {0x1A2B3C4Du, "1a2b3c4d"},
};

// The texts fill exactly their sizes: the byte after is untouched.
TEST(Checksums, TextsAreLowercaseDigitsMostSignificantFirst) {
    for (const Crc32TextCase& c : CRC32_TEXT_CASES) {
        char text[CRC32_TEXT_SIZE + 1];
        for (char& t : text)
            t = '#';
        crc32_text(c.crc, text);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(text[CRC32_TEXT_SIZE], '#') << c.text;
    }
    Sha1Digest digest;
    for (std::size_t i = 0; i < SHA1_DIGEST_SIZE; ++i)
        digest.bytes[i] = static_cast<unsigned char>(i * 0x0D);
    char text[SHA1_TEXT_SIZE + 1];
    for (char& t : text)
        t = '#';
    sha1_text(digest, text);
    EXPECT_EQ(std::string(text), "000d1a2734414e5b6875828f9ca9b6c3d0ddeaf7");
    EXPECT_EQ(text[SHA1_TEXT_SIZE], '#');
}

// What the host's sha1sum and Python's zlib.crc32 give for the file at `path`, or a reason why
// the command could not be had.
struct OutsideRun {
    std::string out;
    std::string missing;
};

OutsideRun outside_run(const std::string& program, const std::vector<std::string>& args) {
    RunOptions options;
    options.binary = program;
    const ProgramRun run = run_pellmor_process(args, options);
    // 127: the shell's or a launcher's word for a command not found.
    if (!run.failure.empty() || run.status == 127)
        return {"", program + " is not here: " + run.failure + run.err};
    EXPECT_EQ(run.status, 0) << program << ": " << run.err;
    return {run.out, ""};
}

constexpr const char* PYTHON_CRC32 =
    "import sys, zlib\n"
    "print('%08x' % zlib.crc32(open(sys.argv[1], 'rb').read()))\n";

// Lengths about the block's edges and the padding's: the length fits the last block or needs
// one more, and one file of many blocks that ends inside one.
constexpr std::size_t OUTSIDE_SIZES[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, (1u << 20) + 3};

TEST(Checksums, AgreeWithSha1sumAndZlib) {
    if (runs_under_emulator())
        GTEST_SKIP() << "programs are started through the build's emulator, which runs only "
                        "programs for the build's processor, not the host's sha1sum and python3";
    for (const std::size_t size : OUTSIDE_SIZES) {
        const std::vector<unsigned char> bytes = varied_bytes(size, size);
        const std::string path = scratch_path("checksums-" + std::to_string(size));
        ASSERT_TRUE(write_file(path, bytes)) << path;
        const OutsideRun sha1sum = outside_run("sha1sum", {path});
        if (!sha1sum.missing.empty())
            GTEST_SKIP() << sha1sum.missing;
        const OutsideRun python = outside_run("python3", {"-c", PYTHON_CRC32, path});
        if (!python.missing.empty())
            GTEST_SKIP() << python.missing;
        EXPECT_EQ(sha1_hex(sha1_of(bytes.data(), bytes.size())), sha1sum.out.substr(0, 40))
            << size << " bytes";
        EXPECT_EQ(crc32_hex(crc32_of(bytes.data(), bytes.size())) + "\n", python.out)
            << size << " bytes";
    }
}

}  // namespace
