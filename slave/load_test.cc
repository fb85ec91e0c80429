// load_test.cc - measuring an open slave file, and what is said when the host's seeks fail.
#include "slave/load.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "host/system_errors.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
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

struct SizeCase {
    const char* name;
    std::uint64_t size;
    bool allocated;
};

// The limit at its edges on every host, without a file of that size: a 64-bit host asks for a
// buffer up to 4 GiB less one byte, one with a 32-bit size_t up to one byte less, whose buffer
// with its added zero byte it can still count.
TEST(LoadSlave, AsksForABufferUpToFourGibibytesLessOneByte) {
    const bool wide = SIZE_MAX > SLAVE_SIZE_LIMIT;
    const SizeCase cases[] = {
        {"an empty file", 0, true},
        {"2 GiB", std::uint64_t{1} << 31, true},
        {"4 GiB less two bytes", 0xFFFFFFFE, true},
        {"4 GiB less one byte", 0xFFFFFFFF, wide},
        {"4 GiB", std::uint64_t{1} << 32, false},
        {"the largest size a file reports", INT64_MAX, false},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(slave_size_allocated(c.size), c.allocated) << c.name;
    }
}

// With standard input closed, as a shell's `<&-` leaves it, the slave is opened on descriptor 0,
// which is a file like any other.
TEST(LoadSlave, OpensTheSlaveOnDescriptorZeroWhenStandardInputIsClosed) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows gives a file no descriptor below those of the standard streams";
#else
    const std::string path = scratch_path("stdin_closed.slave");
    ASSERT_TRUE(write_file(path, bytes_of("abc")));
    const int input = dup(0);
    ASSERT_GE(input, 0);
    SlaveFile slave;
    close(0);
    const LoadResult loaded = load_slave(path.c_str(), &slave);
    const int descriptor = slave.file == nullptr ? -1 : fileno(slave.file);
    release_slave(&slave);
    dup2(input, 0);
    close(input);
    EXPECT_EQ(loaded.failure, LOAD_DONE) << system_error_text(loaded.error);
    EXPECT_EQ(descriptor, 0);
#endif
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

// The mapping of this process that holds an address, as /proc/self/smaps lists it.
struct Mapping {
    std::uintptr_t from = 0, to = 0;
    std::string flags;  // its VmFlags line
};

Mapping mapping_of(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    Mapping m;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long from = 0, to = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%llx%c%llx", &from, &dash, &to) == 3 && dash == '-' &&
            line.find(' ') > line.find('-')) {
            inside = from <= at && at < to;
            if (inside)
                m.from = static_cast<std::uintptr_t>(from), m.to = static_cast<std::uintptr_t>(to);
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            m.flags = line;
            return m;
        }
    }
    return Mapping{};
}

bool advised(const Mapping& m) {
    return m.flags.find(" hg") != std::string::npos;
}

// A large slave's buffer is advised to the host for huge pages, which make reading it into a
// fresh buffer far cheaper: exactly the whole huge pages inside the buffer, from the smallest
// buffer advised, 4 MiB (two huge pages, so that one whole page lies inside wherever it starts).
TEST(LoadSlave, AdvisesTheWholeHugePagesOfALargeBuffer) {
    const std::string unseen = huge_pages_unseen();
    if (!unseen.empty())
        GTEST_SKIP() << unseen;
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
    const std::size_t sizes[] = {(std::size_t{4} << 20) - 1, std::size_t{8} << 20};
    for (const std::size_t size : sizes) {
        const std::string path = scratch_path("large.slave");
        ASSERT_TRUE(write_file(path, std::vector<unsigned char>(size, 0)));
        SlaveFile slave;
        const LoadResult loaded = load_slave(path.c_str(), &slave);
        ASSERT_EQ(loaded.failure, LOAD_DONE) << system_error_text(loaded.error);
        const auto start = reinterpret_cast<std::uintptr_t>(slave.buffer);
        const std::uintptr_t end = start + slave.size + 1;  // past the added zero byte
        const Mapping first = mapping_of(slave.buffer);
        const Mapping middle = mapping_of(slave.buffer + slave.size / 2);
        const Mapping last = mapping_of(slave.buffer + slave.size);
        release_slave(&slave);
        std::remove(path.c_str());
        EXPECT_TRUE(advised(middle)) << size << ": " << middle.flags;
        EXPECT_EQ(middle.from, (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1)) << size;
        EXPECT_EQ(middle.to, end & ~(HUGE_PAGE - 1)) << size;
        // The buffer's first byte and its added zero byte lie outside the whole huge pages,
        // unless they start or end one: the advice asks for no memory beyond the buffer's own.
        if (start % HUGE_PAGE != 0) {
            EXPECT_FALSE(advised(first)) << size << ": " << first.flags;
        }
        if (end % HUGE_PAGE != 0) {
            EXPECT_FALSE(advised(last)) << size << ": " << last.flags;
        }
    }
}

}  // namespace
