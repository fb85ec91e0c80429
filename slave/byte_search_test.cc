// byte_search_test.cc - the searches for the version string and the kickstart markers, held to
// their plain definitions on the inputs that trouble a fast search: runs of candidates, near
// misses, matches and cut-off markers at the very end, and block edges of every vector width.
#include "slave/byte_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "slave/embedded_texts.h"
#include "slave_builder/slave_builder.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define PELLMOR_TEST_GUARD_PAGES 1
#endif

namespace {

const std::string VERSION_MARKER = "$VER:";
const std::string MARKERS[] = {"33180", "34005", "40068"};

// The first position at which all of the needle's bytes stand, compared position by position.
std::size_t plain_find(const unsigned char* h, std::size_t n_h, const std::string& needle) {
    for (std::size_t at = 0; at + needle.size() <= n_h; ++at) {
        if (std::memcmp(h + at, needle.data(), needle.size()) == 0)
            return at;
    }
    return BYTES_NOT_FOUND;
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

std::vector<VectorUnit> available_units() {
    std::vector<VectorUnit> units;
    for (VectorUnit u : {VectorUnit::NONE, VectorUnit::SSE2, VectorUnit::AVX2, VectorUnit::NEON}) {
        if (vector_unit_available(u))
            units.push_back(u);
    }
    return units;
}

const char* unit_name(VectorUnit u) {
    switch (u) {
        case VectorUnit::NONE:
            return "no vectors";
        case VectorUnit::SSE2:
            return "sse2";
        case VectorUnit::AVX2:
            return "avx2";
        case VectorUnit::NEON:
            return "neon";
    }
    return "?";
}

std::vector<ByteSearch> searches_for(const std::vector<std::string>& needles) {
    std::vector<ByteSearch> searches;
    for (const std::string& n : needles)
        searches.push_back({reinterpret_cast<const unsigned char*>(n.data()), n.size(), 12345});
    return searches;
}

// The markers the report looks for, and needles of other lengths, so that one pass carries
// needles that end at different distances.
const std::vector<std::string> NEEDLES = {
    VERSION_MARKER, MARKERS[0], MARKERS[1], MARKERS[2], "3", "$V", "3318033180", "VER:",
};

// Holds find_bytes, find_each with every available vector unit and find_each as the program
// calls it to the plain definition on the `n_h`-byte haystack `h`.
void expect_plain_finds(const unsigned char* h, std::size_t n_h, const std::string& name) {
    std::vector<std::size_t> expected;
    for (const std::string& n : NEEDLES) {
        expected.push_back(plain_find(h, n_h, n));
        const auto* needle = reinterpret_cast<const unsigned char*>(n.data());
        EXPECT_EQ(find_bytes(h, n_h, needle, n.size()), expected.back())
            << name << ", find_bytes '" << n << "'";
    }
    for (VectorUnit unit : available_units()) {
        std::vector<ByteSearch> searches = searches_for(NEEDLES);
        find_each_with(unit, h, n_h, searches.data(), searches.size());
        for (std::size_t k = 0; k < NEEDLES.size(); ++k) {
            EXPECT_EQ(searches[k].found, expected[k])
                << name << ", needle '" << NEEDLES[k] << "', " << unit_name(unit);
        }
    }
    std::vector<ByteSearch> searches = searches_for(NEEDLES);
    find_each(h, n_h, searches.data(), searches.size());
    for (std::size_t k = 0; k < NEEDLES.size(); ++k) {
        EXPECT_EQ(searches[k].found, expected[k])
            << name << ", needle '" << NEEDLES[k] << "', find_each";
    }
}

// The same, and the version string and the kickstart markers, on the `size`-byte file in
// `buffer`, which has the added zero byte after it.
void expect_plain_results(const unsigned char* buffer, std::size_t size, const std::string& name) {
    expect_plain_finds(buffer, size, name);
    const SlaveTraces traces = find_traces(buffer, size);
    EXPECT_EQ(traces.version_text, plain_version_text(buffer, size)) << name;
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k) {
        EXPECT_EQ(traces.kickstart[k], plain_find(buffer, size, MARKERS[k]) != BYTES_NOT_FOUND)
            << name << ", marker " << MARKERS[k];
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
// the vector search takes at once, with room for a five-byte needle or not.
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
        {"3318", "33180", BYTES_NOT_FOUND},
        {"333318033180", "33180", 2},
        {"3318 33180", "33180", 5},
        {"x3318", "33180", BYTES_NOT_FOUND},
        {"", "3", BYTES_NOT_FOUND},
        {"a", "a", 0},
        {std::string("\0\0\xFF", 3), "\xFF", 2},
        {"abc", "", 0},
        {"", "", 0},
    };
    for (const FindCase& c : cases) {
        const Bytes h = bytes_of(c.haystack), n = bytes_of(c.needle);
        EXPECT_EQ(find_bytes(h.data(), h.size(), n.data(), n.size()), c.expected)
            << "'" << c.haystack << "' / '" << c.needle << "'";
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
    for (const std::string& m : MARKERS) {
        tails.push_back(m);
        tails.push_back(m.substr(0, 4));
        tails.push_back(m.substr(0, 1));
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
    // Each needle alone in a run of near misses, at every position of a few blocks: the match
    // must be found in whichever block and lane it falls, and the first of two must win.
    for (const Shape& shape : SHAPES) {
        for (const std::string& needle : {VERSION_MARKER, MARKERS[0], MARKERS[2]}) {
            for (std::size_t at = 0; at < 100; ++at) {
                std::string file = repeated(shape.unit, 110);
                file.replace(at, needle.size(), needle);
                std::string twice = file;
                twice.replace(at + 40 < 105 ? at + 40 : 105, needle.size(), needle);
                const std::string name =
                    std::string(shape.name) + ", '" + needle + "' at " + std::to_string(at);
                expect_plain_results(file, name);
                expect_plain_results(twice, name + " and later");
            }
        }
    }
}

TEST(ByteSearch, RandomFilesOfSearchBytesAgreeWithThePlainSearch) {
    // Files drawn from the needles' own bytes, so that near misses and matches abound.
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

TEST(ByteSearch, ManyNeedlesAndUnusualLengths) {
    const std::string hay = "xx$VER: a 33180 34005 40068 end";
    const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
    struct Case {
        std::string needle;
        std::size_t found;
    };
    // More needles than one pass carries, one that is longer than the haystack, one that is
    // the whole haystack, and the empty one.
    const Case cases[] = {
        {"end", 28},
        {"40068", 22},
        {"34005", 16},
        {"33180", 10},
        {"$VER:", 2},
        {"x", 0},
        {"zz", BYTES_NOT_FOUND},
        {hay + "!", BYTES_NOT_FOUND},
        {hay, 0},
        {"", 0},
        {"d", 30},
        {"0 3", 14},
    };
    std::vector<std::string> needles;
    for (const Case& c : cases)
        needles.push_back(c.needle);
    for (VectorUnit unit : available_units()) {
        std::vector<ByteSearch> searches = searches_for(needles);
        find_each_with(unit, h, hay.size(), searches.data(), searches.size());
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            EXPECT_EQ(searches[k].found, cases[k].found)
                << "'" << cases[k].needle << "', " << unit_name(unit);
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_MSC_VER)
TEST(ByteSearch, UsesAvx2ExactlyWhereTheProcessorHasIt) {
    // The program asks the processor itself; the compiler's own check must agree.
    EXPECT_EQ(vector_unit_available(VectorUnit::AVX2), __builtin_cpu_supports("avx2") != 0);
    EXPECT_TRUE(vector_unit_available(VectorUnit::SSE2));
}
#endif

#if defined(PELLMOR_TEST_GUARD_PAGES)
// Readable memory with an unreadable page on each side, so that a search that reads a byte
// before or after its haystack ends the test with a fault.
struct GuardedPage {
    GuardedPage() {
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* m =
            mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = m == MAP_FAILED ? nullptr : static_cast<unsigned char*>(m);
        if (base != nullptr) {
            mprotect(base, page, PROT_NONE);
            mprotect(base + 2 * page, page, PROT_NONE);
        }
    }
    ~GuardedPage() {
        if (base != nullptr)
            munmap(base, 3 * page);
    }
    unsigned char* first() const { return base + page; }
    unsigned char* end() const { return base + 2 * page; }
    std::size_t page = 0;
    unsigned char* base = nullptr;
};

TEST(ByteSearch, ReadsNothingOutsideTheBuffer) {
    GuardedPage guarded;
    ASSERT_NE(guarded.base, nullptr);
    for (const Shape& shape : SHAPES) {
        for (std::size_t length : LENGTHS) {
            for (const std::string& tail : {std::string(), std::string("3318"), VERSION_MARKER}) {
                const std::string file = repeated(shape.unit, length) + tail;
                const std::string name = std::string(shape.name) + ", " + file;
                // The haystack alone, then the file and its added zero byte, against the page
                // after; then the file against the page before.
                unsigned char* at_end = guarded.end() - file.size();
                std::memcpy(at_end, file.data(), file.size());
                expect_plain_finds(at_end, file.size(), name + ", haystack before a guard");
                --at_end;
                std::memcpy(at_end, file.data(), file.size());
                at_end[file.size()] = 0;
                expect_plain_results(at_end, file.size(), name + ", file before a guard");
                std::memcpy(guarded.first(), file.data(), file.size());
                guarded.first()[file.size()] = 0;
                expect_plain_results(guarded.first(), file.size(), name + ", after a guard");
            }
        }
    }
}
#endif

}  // namespace
