// load_test.cc - measuring an open slave file, and what is said when the host's seeks fail.
#include "slave/load.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/capture.h"
#include "tests/custom_streams.h"

namespace {

constexpr int NO_SEEK_FAILS = -1;

struct SeekCase {
    const char* name;
    int failing_whence;
    std::int64_t size;
    std::string printed;
};

TEST(FileSize, SaysWhichSeekFailedAndGivesNoSize) {
    if (!custom_streams_available())
        GTEST_SKIP() << "this C library has no fopencookie, which makes a stream whose seeks fail";
    const SeekCase cases[] = {
        {"every seek succeeds", NO_SEEK_FAILS, 1234, ""},
        {"the seek to the end fails", SEEK_END, -1, "Couldn't determine filesize!\n\n"},
        {"the seek back to the start fails", SEEK_SET, -1,
         "Couldn't seek to beginning of file!\n\n"},
    };
    for (const SeekCase& c : cases) {
        std::FILE* file = stream_failing_seeks(1234, c.failing_whence);
        ASSERT_NE(file, nullptr) << c.name;
        std::int64_t size = 0;
        const std::string printed =
            capture_output([&](std::FILE* out) { size = file_size(out, file); });
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
        if (c.size >= 0) {
            EXPECT_EQ(std::ftell(file), 0) << c.name << ": left at the start";
        }
        std::fclose(file);
    }
}

}  // namespace
