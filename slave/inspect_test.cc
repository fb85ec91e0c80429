// inspect_test.cc - the scan for the header's magic word: which word it takes, and where it
// judges one too near the end of the file; and what the inspection says of a file with none.
//
// Each file ends where readable memory ends, so that a scan reading past the file faults in
// every build.
#include "slave/inspect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/capture.h"
#include "tests/guarded_memory.h"

namespace {

// Four bytes placed in the file at `at`; only those that lie inside the file are placed.
struct Word {
    std::size_t at;
    const char* bytes = "\x70\xFF\x4E\x75";  // the magic word
};

std::vector<Word> misaligned_magic_everywhere(std::size_t size, std::size_t past_multiple) {
    std::vector<Word> words;
    for (std::size_t at = past_multiple; at + 4 <= size; at += 4)
        words.push_back({at});
    return words;
}

struct LocateCase {
    const char* name;
    std::size_t size;
    std::vector<Word> words;
    HeaderSearch outcome;
    std::size_t offset;  // when found or rejected
};

// With `size` bytes in the file the offsets examined run to the first multiple of 4 not below
// size - 52, and a magic word is taken only below that limit: for 53 to 56 bytes the last offset
// examined is 4, for 57 bytes 8.
TEST(LocateHeader, JudgesTheFirstMagicWordAtAMultipleOfFour) {
    const LocateCase cases[] = {
        {"empty", 0, {}, HEADER_NOT_FOUND, 0},
        {"one byte of the magic", 1, {{0}}, HEADER_NOT_FOUND, 0},
        {"two bytes of the magic", 2, {{0}}, HEADER_NOT_FOUND, 0},
        {"three bytes of the magic", 3, {{0}}, HEADER_NOT_FOUND, 0},
        {"magic filling a 4-byte file", 4, {{0}}, HEADER_REJECTED, 0},
        {"8 bytes, magic at 4, past the last offset examined", 8, {{4}}, HEADER_NOT_FOUND, 0},
        {"52 bytes, magic at 0, the last offset examined", 52, {{0}}, HEADER_REJECTED, 0},
        {"53 bytes, magic at 0", 53, {{0}}, HEADER_FOUND, 0},
        {"53 bytes, magic at 4, the last offset examined", 53, {{4}}, HEADER_REJECTED, 4},
        {"53 bytes, magic at 8, past the last offset examined", 53, {{8}}, HEADER_NOT_FOUND, 0},
        {"56 bytes, magic at 0", 56, {{0}}, HEADER_FOUND, 0},
        {"56 bytes, magic at 4, the last offset examined", 56, {{4}}, HEADER_REJECTED, 4},
        {"57 bytes, magic at 4, just before the last offset examined", 57, {{4}}, HEADER_FOUND, 4},
        {"57 bytes, magic at 8, the last offset examined", 57, {{8}}, HEADER_REJECTED, 8},
        {"57 bytes, magic at 12, past the last offset examined", 57, {{12}}, HEADER_NOT_FOUND, 0},
        {"100 bytes, magic at 44", 100, {{44}}, HEADER_FOUND, 44},
        {"100 bytes, magic at 48, the last offset examined", 100, {{48}}, HEADER_REJECTED, 48},
        {"100 bytes, magic at 52, past the last offset examined", 100, {{52}}, HEADER_NOT_FOUND, 0},
        {"101 bytes, magic at 48", 101, {{48}}, HEADER_FOUND, 48},
        {"101 bytes, magic at 52, the last offset examined", 101, {{52}}, HEADER_REJECTED, 52},
        {"1000 bytes, magic at 900", 1000, {{900}}, HEADER_FOUND, 900},
        {"misaligned magic only", 100, {{2}}, HEADER_NOT_FOUND, 0},
        {"misaligned magic 1 past every multiple of 4", 100, misaligned_magic_everywhere(100, 1),
         HEADER_NOT_FOUND, 0},
        {"misaligned magic 2 past every multiple of 4", 100, misaligned_magic_everywhere(100, 2),
         HEADER_NOT_FOUND, 0},
        {"misaligned magic 3 past every multiple of 4", 100, misaligned_magic_everywhere(100, 3),
         HEADER_NOT_FOUND, 0},
        {"misaligned before aligned", 100, {{1}, {8}}, HEADER_FOUND, 8},
        {"words that differ from the magic in one byte or in byte order, then the magic",
         100,
         {{0, "\x70\xFF\x4E\x00"},
          {4, "\x00\xFF\x4E\x75"},
          {8, "\x70\x00\x4E\x75"},
          {12, "\x70\xFF\x00\x75"},
          {16, "\x75\x4E\xFF\x70"},
          {20}},
         HEADER_FOUND,
         20},
        {"the first of two decides", 200, {{32}, {64}}, HEADER_FOUND, 32},
        {"a header found before a magic word at the last offset examined",
         100,
         {{44}, {48}},
         HEADER_FOUND,
         44},
        {"no magic", 4096, {}, HEADER_NOT_FOUND, 0},
    };
    for (const LocateCase& c : cases) {
        GuardedBytes file(c.size);
        ASSERT_NE(file.data, nullptr) << c.name;
        std::memset(file.data, 0, c.size);
        for (const Word& w : c.words) {
            for (std::size_t i = 0; i < 4 && w.at + i < c.size; ++i)
                file.data[w.at + i] = static_cast<unsigned char>(w.bytes[i]);
        }
        const HeaderLocation found = locate_header(file.data, c.size);
        EXPECT_EQ(found.outcome, c.outcome) << c.name;
        if (c.outcome != HEADER_NOT_FOUND) {
            EXPECT_EQ(found.offset, c.offset) << c.name;
        }
    }
}

struct NoSlaveCase {
    const char* name;
    std::size_t size;
    Word word;
    std::string printed;
};

// A file with no magic word at a multiple of 4 is said to be none; one whose magic word stands
// too near the end is passed over without a word. Either way the status says: no slave.
TEST(InspectBuffer, GivesNoReportForAFileWithNoUsableHeader) {
    const NoSlaveCase cases[] = {
        {"misaligned magic", 100, {2}, "File is NOT a Quandel Slave!\n\n"},
        {"magic filling a 52-byte file, too near the end", 52, {0}, ""},
    };
    for (const NoSlaveCase& c : cases) {
        // The file and the zero byte that loading adds after it.
        GuardedBytes file(c.size + 1);
        ASSERT_NE(file.data, nullptr) << c.name;
        std::memset(file.data, 0, c.size + 1);
        std::memcpy(file.data + c.word.at, c.word.bytes, 4);
        ExitStatus status = EXIT_DONE;
        const std::string printed = capture_output(
            [&](std::FILE* out) { status = inspect_buffer(out, file.data, c.size, "t.slave"); });
        EXPECT_EQ(status, EXIT_NOT_A_SLAVE) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
    }
}

}  // namespace
