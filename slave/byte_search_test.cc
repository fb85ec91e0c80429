// byte_search_test.cc - the search for the version string and the kickstart markers, held to its
// plain definition on the inputs that trouble a fast search: runs of candidates, near misses,
// matches and cut-off markers at the very end, and block edges of every vector width. Every
// vector implementation the build has is held to it on its own, and so is the vector pass on
// plain 16-byte vector operations written here, which run on every host.
#include "slave/byte_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "slave/byte_search_kernel.h"
#include "slave/embedded_texts.h"
#include "slave_builder/slave_builder.h"
#include "tests/guarded_memory.h"

namespace {

constexpr std::size_t NOT_FOUND = BYTES_NOT_FOUND;

const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The markers in the order the report hands them to the search: the version string's, then the
// kickstart markers.
const std::string MARKERS[MARKER_COUNT] = {"$VER:", "33180", "34005", "40068"};
const unsigned char* const MARKER_BYTES[MARKER_COUNT] = {bytes(MARKERS[0]), bytes(MARKERS[1]),
                                                         bytes(MARKERS[2]), bytes(MARKERS[3])};
const std::string& VERSION_MARKER = MARKERS[0];

// A vector of 16 bytes in plain C++, the first byte's bit the lowest of a mask: the vector pass
// on it runs on every host, those without vectors and the big-endian ones included.
struct PlainVectorOps {
    struct Vector {
        unsigned char lane[16];
    };
    static constexpr std::size_t WIDTH = 16;
    static Vector load(const unsigned char* p) {
        Vector v;
        std::memcpy(v.lane, p, WIDTH);
        return v;
    }
    static Vector repeat(unsigned char c) {
        Vector v;
        std::memset(v.lane, c, WIDTH);
        return v;
    }
    static Vector equal(Vector a, Vector b) {
        for (std::size_t i = 0; i < WIDTH; ++i)
            a.lane[i] = a.lane[i] == b.lane[i] ? 0xFF : 0;
        return a;
    }
    static Vector and_(Vector a, Vector b) {
        for (std::size_t i = 0; i < WIDTH; ++i)
            a.lane[i] &= b.lane[i];
        return a;
    }
    static Vector or_(Vector a, Vector b) {
        for (std::size_t i = 0; i < WIDTH; ++i)
            a.lane[i] |= b.lane[i];
        return a;
    }
    static std::uint32_t mask_bits(Vector a) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < WIDTH; ++i)
            bits |= static_cast<std::uint32_t>(a.lane[i] >> 7) << i;
        return bits;
    }
    static bool any_set(Vector a) { return mask_bits(a) != 0; }
};

// The passes held to the plain definition: the one on plain vector operations and every
// implementation this build and processor have.
struct Pass {
    std::string name;
    VectorPass pass;
};

std::vector<Pass> passes_to_hold() {
    std::vector<Pass> passes = {
        {"plain 16-byte vectors", vector_search::vector_pass<PlainVectorOps>}};
    for (std::size_t k = 0; k < SEARCH_IMPLEMENTATION_COUNT; ++k) {
        if (SEARCH_IMPLEMENTATIONS[k].available())
            passes.push_back({SEARCH_IMPLEMENTATIONS[k].name, SEARCH_IMPLEMENTATIONS[k].pass});
    }
    return passes;
}

const std::vector<Pass> PASSES = passes_to_hold();

// The first position at which all of the marker's bytes stand, compared position by position.
std::size_t plain_find(const unsigned char* haystack, std::size_t size, const std::string& marker) {
    for (std::size_t at = 0; at + marker.size() <= size; ++at) {
        if (std::memcmp(haystack + at, marker.data(), marker.size()) == 0)
            return at;
    }
    return NOT_FOUND;
}

// The version text found the plain way: at each dollar sign of the file, the next four bytes
// are compared one by one, and the buffer's added zero byte ends the comparison.
const char* plain_version_text(const unsigned char* buffer, std::size_t size) {
    for (std::size_t at = 0; at < size; ++at) {
        if (buffer[at] != '$')
            continue;
        std::size_t same = 0;
        while (same < 4 && buffer[at + 1 + same] == "VER:"[same])
            ++same;
        if (same == 4) {
            const unsigned char* text = buffer + at + 5;
            return reinterpret_cast<const char*>(*text == ' ' ? text + 1 : text);
        }
    }
    return nullptr;
}

// Holds find_markers with every pass, and as the program calls it, to `expected` on the
// `size`-byte haystack.
void expect_markers_at(const unsigned char* haystack, std::size_t size,
                       const std::size_t (&expected)[MARKER_COUNT], const std::string& name) {
    std::size_t found[MARKER_COUNT];
    for (const Pass& p : PASSES) {
        find_markers_with(p.pass, haystack, size, MARKER_BYTES, found);
        for (std::size_t k = 0; k < MARKER_COUNT; ++k)
            EXPECT_EQ(found[k], expected[k]) << name << ", '" << MARKERS[k] << "', " << p.name;
    }
    find_markers(haystack, size, MARKER_BYTES, found);
    for (std::size_t k = 0; k < MARKER_COUNT; ++k)
        EXPECT_EQ(found[k], expected[k]) << name << ", '" << MARKERS[k] << "', find_markers";
}

// Holds find_bytes and find_markers to the plain definition on the `size`-byte haystack.
void expect_plain_finds(const unsigned char* haystack, std::size_t size, const std::string& name) {
    std::size_t expected[MARKER_COUNT];
    for (std::size_t k = 0; k < MARKER_COUNT; ++k) {
        expected[k] = plain_find(haystack, size, MARKERS[k]);
        EXPECT_EQ(find_bytes(haystack, size, MARKER_BYTES[k], MARKER_LENGTH), expected[k])
            << name << ", find_bytes '" << MARKERS[k] << "'";
    }
    expect_markers_at(haystack, size, expected, name);
}

// The same, and the version string and the kickstart markers, on the `size`-byte file in
// `buffer`, which has the added zero byte after it.
void expect_plain_results(const unsigned char* buffer, std::size_t size, const std::string& name) {
    expect_plain_finds(buffer, size, name);
    const VersionAndKickstarts found = find_version_and_kickstarts(buffer, size);
    EXPECT_EQ(found.version_text, plain_version_text(buffer, size)) << name;
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k) {
        EXPECT_EQ(found.kickstart[k], plain_find(buffer, size, MARKERS[1 + k]) != NOT_FOUND)
            << name << ", marker " << MARKERS[1 + k];
    }
}

void expect_plain_results(const std::string& file, const std::string& name) {
    Bytes b = bytes_of(file);
    b.push_back(0);
    expect_plain_results(b.data(), file.size(), name);
}

std::string repeated(const std::string& unit, std::size_t length) {
    std::string s;
    while (s.size() < length)
        s += unit;
    s.resize(length);
    return s;
}

// Lengths on both sides of every block edge of 16 and 32 positions, and of the pairs of blocks
// the vector pass takes at once, with room for a five-byte marker or not.
const std::size_t LENGTHS[] = {0,  1,  4,  5,  6,  15, 16, 17, 19, 20, 21,  31,  32,  33,  35,
                               36, 37, 47, 48, 63, 64, 65, 67, 68, 69, 100, 127, 128, 129, 1000};

struct Shape {
    const char* name;
    std::string unit;  ///< repeated to fill the file
};

const Shape SHAPES[] = {
    {"all '$'", "$"},
    {"all '3'", "3"},
    {"'$VE' repeated", "$VE"},
    {"'3318' repeated", "3318"},
    {"'$VER' repeated", "$VER"},
    {"'$VER;' repeated", "$VER;"},
    {"'3400' repeated", "3400"},
    {"'4006' repeated", "4006"},
    {"'3xxx0' repeated", "3xxx0"},
    {"'40068' repeated", "40068"},
    {"zero bytes", std::string(1, '\0')},
};

struct FindCase {
    std::string haystack, needle;
    std::size_t expected;
};

TEST(FindBytes, FindsTheFirstWholeOccurrence) {
    const FindCase cases[] = {
        {"abc33180", "33180", 3},
        {"33180", "33180", 0},
        {"3318", "33180", NOT_FOUND},
        {"333318033180", "33180", 2},
        {"3318 33180", "33180", 5},
        {"x3318", "33180", NOT_FOUND},
        {"", "3", NOT_FOUND},
        {"a", "a", 0},
        {std::string("\0\0\xFF", 3), "\xFF", 2},
    };
    for (const FindCase& c : cases) {
        const Bytes haystack = bytes_of(c.haystack), needle = bytes_of(c.needle);
        EXPECT_EQ(find_bytes(haystack.data(), haystack.size(), needle.data(), needle.size()),
                  c.expected)
            << "'" << c.haystack << "' / '" << c.needle << "'";
    }
}

TEST(ByteSearch, FindsEachMarkerAtItsFirstPosition) {
    const std::size_t big = std::size_t{2} << 20;
    struct Case {
        const char* name;
        std::string haystack;
        std::size_t found[MARKER_COUNT];
    };
    const Case cases[] = {
        {"all four, shorter than a vector of 32",
         "xx$VER: a 33180 34005 40068 end",
         {2, 10, 16, 22}},
        {"the last one ends at the last position", "4006834005$VER:33180", {10, 15, 5, 0}},
        {"the first of two", "33180 33180 $VER:$VER:", {12, 0, NOT_FOUND, NOT_FOUND}},
        {"one marker and nothing else", "34005", {NOT_FOUND, NOT_FOUND, 0, NOT_FOUND}},
        {"shorter than a marker", "3318", {NOT_FOUND, NOT_FOUND, NOT_FOUND, NOT_FOUND}},
        {"empty", "", {NOT_FOUND, NOT_FOUND, NOT_FOUND, NOT_FOUND}},
        // Large enough for the widest vectors; the last marker ends at the last position.
        {"two MiB, then two markers",
         std::string(big, 'x') + "$VER:40068",
         {big, NOT_FOUND, NOT_FOUND, big + 5}},
    };
    for (const Case& c : cases)
        expect_markers_at(bytes(c.haystack), c.haystack.size(), c.found, c.name);
}

TEST(ByteSearch, TheVectorPassAloneFindsMarkersPastTheFirstBlockThatHoldsOne) {
    // A marker not in the first block that holds another must still be looked for, and the
    // pass must say where the positions it left begin; otherwise the answer is right, but only
    // because the whole file is searched again byte by byte.
    std::string file(4096, ' ');
    file.replace(100, MARKER_LENGTH, VERSION_MARKER);
    file.replace(3000, MARKER_LENGTH, MARKERS[3]);
    std::size_t found[MARKER_COUNT];
    const std::size_t rest =
        vector_search::vector_pass<PlainVectorOps>(bytes(file), file.size(), MARKER_BYTES, found);
    EXPECT_EQ(found[0], 100u);
    EXPECT_EQ(found[1], NOT_FOUND);
    EXPECT_EQ(found[2], NOT_FOUND);
    EXPECT_EQ(found[3], 3000u);
    // A block of 16 positions reads the 4 bytes after it too, so the last block starts before
    // the position 4096 - 19.
    EXPECT_EQ(rest, 4096u - 19);
}

// The plain operations, counting how often whole markers are compared at a block: a block that
// holds only a near miss costs no such comparison.
struct CountingVectorOps : PlainVectorOps {
    static inline std::size_t whole_marker_comparisons = 0;
    static std::uint32_t mask_bits(Vector a) {
        ++whole_marker_comparisons;
        return PlainVectorOps::mask_bits(a);
    }
};

// Once found, a marker's first and last bytes no longer make a block a candidate: after the
// version string at the start, "$ABC:" at every block costs nothing more.
TEST(ByteSearch, AFoundMarkerMakesNoMoreCandidates) {
    std::string file = VERSION_MARKER;
    while (file.size() < 4096)
        file += "$ABC:";
    std::size_t found[MARKER_COUNT];
    CountingVectorOps::whole_marker_comparisons = 0;
    vector_search::vector_pass<CountingVectorOps>(bytes(file), file.size(), MARKER_BYTES, found);
    EXPECT_EQ(found[0], 0u);
    // The first block, compared with each of the markers.
    EXPECT_EQ(CountingVectorOps::whole_marker_comparisons, MARKER_COUNT);
}

struct CandidateCase {
    const char* name;
    std::size_t from;                   // where the look starts
    std::vector<std::size_t> first_at;  // where a marker's first byte stands
    std::vector<std::size_t> last_at;   // where a marker's last byte stands
    std::size_t block;                  // the block it gives
};

// The next candidate block is the first 16-byte block from the start given that holds a position
// with some marker's first byte and, four bytes on, its last; the end when none does.
TEST(ByteSearch, TheNextCandidateBlockHoldsAMarkersFirstAndLastBytes) {
    constexpr std::size_t SIZE = 256;
    constexpr std::size_t END = SIZE - (16 + MARKER_LENGTH - 1) + 1;
    const CandidateCase cases[] = {
        {"nothing like a marker", 0, {}, {}, END},
        {"a marker's first byte alone", 0, {40}, {}, END},
        {"a marker's last byte alone", 0, {}, {44}, END},
        {"first and last bytes five apart", 0, {40}, {45}, END},
        {"at the first position", 0, {0}, {4}, 0},
        {"at the last position of a block", 0, {47}, {51}, 32},
        {"at the first position of a block", 0, {48}, {52}, 48},
        {"in the second of a pair of blocks", 0, {20}, {24}, 16},
        {"before the start of the look", 64, {20}, {24}, END},
        {"after the start of the look", 64, {20, 100}, {24, 104}, 96},
        // The last block starts at 224, below the end at 237, and holds the last position.
        {"at the last position", 0, {236}, {240}, 224},
    };
    for (const CandidateCase& c : cases) {
        std::string file(SIZE, ' ');
        for (const std::size_t at : c.first_at)
            file[at] = '$';
        for (const std::size_t at : c.last_at)
            file[at] = ':';
        vector_search::MarkerFirstAndLast<PlainVectorOps> looked_for[MARKER_COUNT];
        for (std::size_t k = 0; k < MARKER_COUNT; ++k)
            looked_for[k] = vector_search::first_and_last_of<PlainVectorOps>(MARKER_BYTES, k);
        EXPECT_EQ(vector_search::next_candidate_block<PlainVectorOps>(bytes(file), c.from, END,
                                                                      looked_for),
                  c.block)
            << c.name;
    }
}

TEST(ByteSearch, CandidateRunsAgreeWithThePlainSearch) {
    for (const Shape& shape : SHAPES) {
        for (std::size_t length : LENGTHS) {
            expect_plain_results(repeated(shape.unit, length),
                                 std::string(shape.name) + ", " + std::to_string(length));
        }
    }
}

TEST(ByteSearch, MatchesAndCutMarkersAtTheEndAgreeWithThePlainSearch) {
    std::vector<std::string> tails = {VERSION_MARKER, VERSION_MARKER + " ", "$VE", "$"};
    for (std::size_t k = 1; k < MARKER_COUNT; ++k) {
        tails.push_back(MARKERS[k]);
        tails.push_back(MARKERS[k].substr(0, 4));
        tails.push_back(MARKERS[k].substr(0, 1));
    }
    for (const Shape& shape : SHAPES) {
        for (std::size_t length : LENGTHS) {
            for (const std::string& tail : tails) {
                const std::string name = std::string(shape.name) + ", " + std::to_string(length) +
                                         " bytes, then '" + tail + "'";
                expect_plain_results(repeated(shape.unit, length) + tail, name);
            }
        }
    }
}

TEST(ByteSearch, AMatchAtEveryPositionAgreesWithThePlainSearch) {
    // Each marker alone in a run of near misses, at every position of a few blocks: the match
    // must be found in whichever block and lane it falls, and the first of two must win.
    for (const Shape& shape : SHAPES) {
        for (const std::string& marker : {MARKERS[0], MARKERS[1], MARKERS[3]}) {
            for (std::size_t at = 0; at < 100; ++at) {
                std::string file = repeated(shape.unit, 110);
                file.replace(at, marker.size(), marker);
                std::string twice = file;
                twice.replace(at + 40 < 105 ? at + 40 : 105, marker.size(), marker);
                const std::string name =
                    std::string(shape.name) + ", '" + marker + "' at " + std::to_string(at);
                expect_plain_results(file, name);
                expect_plain_results(twice, name + " and later");
            }
        }
    }
}

TEST(ByteSearch, RandomFilesOfSearchBytesAgreeWithThePlainSearch) {
    // Files drawn from the markers' own bytes, so that near misses and matches abound.
    const std::string alphabets[] = {"$VER:", "31805", "$VER: 3180x", "340", "$3"};
    std::uint64_t state = 0x5EED;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>(state >> 33);
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string& alphabet = alphabets[round % 5];
        const std::size_t length = next() % 200;
        std::string file(length, ' ');
        for (char& c : file)
            c = alphabet[next() % alphabet.size()];
        expect_plain_results(file, "random file " + std::to_string(round) + " '" + file + "'");
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_MSC_VER)
TEST(ByteSearch, UsesAvx2ExactlyWhereTheProcessorHasIt) {
    // The program asks the processor itself; the compiler's own check must agree.
    const SearchImplementation* avx2 = nullptr;
    for (std::size_t k = 0; k < SEARCH_IMPLEMENTATION_COUNT; ++k) {
        if (std::string(SEARCH_IMPLEMENTATIONS[k].name) == "avx2")
            avx2 = &SEARCH_IMPLEMENTATIONS[k];
    }
    ASSERT_NE(avx2, nullptr) << "this build has no AVX2 implementation";
    EXPECT_EQ(avx2->available(), __builtin_cpu_supports("avx2") != 0);
}

struct ChoiceCase {
    std::size_t size;
    bool avx2_if_there;  // whether a processor with AVX2 takes it at this size
};

// AVX2 pays for asking the processor from a haystack of 1 MiB on; below it, and on a processor
// without it, the search keeps to SSE2.
TEST(ByteSearch, TakesAvx2FromOneMebibyteOnWhereTheProcessorHasIt) {
    const bool has_avx2 = __builtin_cpu_supports("avx2") != 0;
    const ChoiceCase cases[] = {
        {0, false},
        {4096, false},
        {(std::size_t{1} << 20) - 1, false},
        {std::size_t{1} << 20, true},
        {std::size_t{64} << 20, true},
    };
    for (const ChoiceCase& c : cases) {
        const std::string expected = c.avx2_if_there && has_avx2 ? "avx2" : "sse2";
        EXPECT_EQ(search_implementation_for(c.size).name, expected) << c.size << " bytes";
    }
}
#endif

TEST(ByteSearch, ReadsNothingOutsideTheBuffer) {
    // Room for the longest file, its marker and its added zero byte.
    const std::size_t longest = *std::max_element(std::begin(LENGTHS), std::end(LENGTHS));
    GuardedBytes guarded(longest + MARKER_LENGTH + 1);
    ASSERT_NE(guarded.data, nullptr);
    for (const Shape& shape : SHAPES) {
        for (std::size_t length : LENGTHS) {
            for (const std::string& tail : {std::string(), std::string("3318"), VERSION_MARKER}) {
                const std::string file = repeated(shape.unit, length) + tail;
                const std::string name = std::string(shape.name) + ", " + file;
                // The haystack alone, then the file and its added zero byte, against the page
                // after; then the file against the page before.
                unsigned char* at_end = guarded.end - file.size();
                std::memcpy(at_end, file.data(), file.size());
                expect_plain_finds(at_end, file.size(), name + ", haystack before a guard");
                --at_end;
                std::memcpy(at_end, file.data(), file.size());
                at_end[file.size()] = 0;
                expect_plain_results(at_end, file.size(), name + ", file before a guard");
                std::memcpy(guarded.first, file.data(), file.size());
                guarded.first[file.size()] = 0;
                expect_plain_results(guarded.first, file.size(), name + ", after a guard");
            }
        }
    }
}

}  // namespace
