// load_test.cc - measuring an open slave file, and what is said when the host's seeks fail.
#include "slave/load.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "slave_builder/files.h"
#include "tests/capture.h"
#include "tests/custom_streams.h"
#include "tests/run_pellmor.h"
#include "tests/scratch.h"

namespace {

constexpr int NO_SEEK_FAILS = -1;

struct SeekCase {
    const char* name;
    int failing_whence;
    std::int64_t size;
    LoadFailure failure;
    std::string printed;
};

TEST(FileSize, SaysWhichSeekFailedAndGivesNoSize) {
    if (!custom_streams_available())
        GTEST_SKIP() << "this C library has no fopencookie, which makes a stream whose seeks fail";
    const SeekCase cases[] = {
        {"every seek succeeds", NO_SEEK_FAILS, 1234, LOAD_DONE, ""},
        {"the seek to the end fails", SEEK_END, -1, LOAD_SIZE_UNKNOWN,
         "Couldn't determine filesize!\n\n"},
        {"the seek back to the start fails", SEEK_SET, -1, LOAD_SEEK_FAILED,
         "Couldn't seek to beginning of file!\n\n"},
    };
    for (const SeekCase& c : cases) {
        std::FILE* file = stream_failing_seeks(1234, c.failing_whence);
        ASSERT_NE(file, nullptr) << c.name;
        LoadResult result;
        const std::int64_t size = file_size(file, &result);
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(result.failure, c.failure) << c.name;
        const std::string printed = capture_output(
            [&](std::FILE* out) { print_load_failure(out, result, "unused.slave"); });
        EXPECT_EQ(printed, c.printed) << c.name;
        if (c.size >= 0) {
            EXPECT_EQ(std::ftell(file), 0) << c.name << ": left at the start";
        }
        std::fclose(file);
    }
}

// Why the huge-page advice cannot be seen here, or empty when it can: Linux shows it as the flag
// "hg" of a mapping in /proc/self/smaps while transparent huge pages are on.
std::string huge_pages_unseen() {
#if !defined(__linux__)
    return "only Linux shows the huge-page advice of a mapping";
#else
    if (runs_under_emulator())
        return "the emulator takes the huge-page advice but never shows it";
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!std::getline(setting, modes))
        return "this kernel has no transparent huge pages";
    if (modes.find("[never]") != std::string::npos)
        return "transparent huge pages are off (" + modes + ")";
    return "";
#endif
}

// The flags of the mapping of this process that holds `address`, as /proc/self/smaps lists them.
std::string mapping_flags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long from = 0, to = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%llx%c%llx", &from, &dash, &to) == 3 && dash == '-' &&
            line.find(' ') > line.find('-')) {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

// A large slave's buffer is advised to the host for huge pages, which make reading it into a
// fresh buffer far cheaper.
TEST(LoadSlave, AdvisesALargeBufferForHugePages) {
    const std::string unseen = huge_pages_unseen();
    if (!unseen.empty())
        GTEST_SKIP() << unseen;
    const std::string path = scratch_path("eight_mebibytes.slave");
    ASSERT_TRUE(write_file(path, std::vector<unsigned char>(std::size_t{8} << 20, 0)));
    SlaveFile slave;
    const LoadResult loaded = load_slave(path.c_str(), &slave);
    ASSERT_EQ(loaded.failure, LOAD_DONE) << system_error_text(loaded.error);
    // The middle of the buffer lies in the whole huge pages that the advice covers; its first
    // byte and its added zero byte lie outside them, unless they start or end one, since the
    // advice asks for no memory beyond the buffer's own.
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
    const unsigned char* first = slave.buffer;
    const unsigned char* last = slave.buffer + slave.size;
    const std::string middle_flags = mapping_flags(slave.buffer + slave.size / 2);
    const bool first_in_whole_page = reinterpret_cast<std::uintptr_t>(first) % HUGE_PAGE == 0;
    const bool last_in_whole_page = (reinterpret_cast<std::uintptr_t>(last) + 1) % HUGE_PAGE == 0;
    const std::string first_flags = mapping_flags(first);
    const std::string last_flags = mapping_flags(last);
    release_slave(&slave);
    std::remove(path.c_str());
    EXPECT_NE(middle_flags.find(" hg"), std::string::npos) << middle_flags;
    if (!first_in_whole_page) {
        EXPECT_EQ(first_flags.find(" hg"), std::string::npos) << first_flags;
    }
    if (!last_in_whole_page) {
        EXPECT_EQ(last_flags.find(" hg"), std::string::npos) << last_flags;
    }
}

}  // namespace
