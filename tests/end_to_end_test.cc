// end_to_end_test.cc - what the entry point owns, seen from outside the built program: the exit
// status, the banner before everything, the flushing of standard output and its failure, an
// empty argument vector, and names beyond ASCII as the host hands them over.
//
// What the inspection prints for each kind of file is held in slave_files_test.cc; here the
// program must print the banner and exactly that, and exit with the inspection's status.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/windows_paths.h"
#endif

#include "cli/cli.h"
#include "slave/inspect.h"
#include "slave_builder/example_slaves.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/capture.h"
#include "tests/expected_texts.h"
#include "tests/run_pellmor.h"
#include "tests/scratch.h"

namespace {

// What the inspection of `path` prints in this process, and the status it returns.
std::string inspected(const std::string& path, int* status) {
    return capture_output([&](std::FILE* out) { *status = inspect_slave(out, path.c_str()); });
}

const Bytes& a_slave() {
    return example_slaves().front().content;
}

struct StatusCase {
    const char* name;
    const char* file;
    std::optional<Bytes> content;  // none: the file is not there
    int status;
};

TEST(EndToEnd, ExitsWithTheStatusOfTheInspectionItPrinted) {
    const StatusCase cases[] = {
        {"a slave", "a.slave", a_slave(), EXIT_DONE},
        {"no slave", "three_bytes.slave", bytes_of("abc"), EXIT_NOT_A_SLAVE},
        {"a missing file", "absent.slave", std::nullopt, EXIT_FAILED},
    };
    for (const StatusCase& c : cases) {
        const std::string path = scratch_path(c.file);
        if (c.content) {
            ASSERT_TRUE(write_file(path, *c.content)) << c.name;
        }
        int status = -1;
        const std::string report = inspected(path, &status);
        ASSERT_EQ(status, c.status) << c.name << ": the file is not the case it stands for";
        const ProgramRun run = run_pellmor_process({path});
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.out, BANNER + report) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

// Every file after the first is left out, as ever, but no longer in silence.
TEST(EndToEnd, MoreThanOneFileInspectsTheFirstAndSaysTheRestWereLeftOut) {
    const std::string slave = scratch_path("first_a.slave");
    const std::string no_slave = scratch_path("first_b.slave");
    ASSERT_TRUE(write_file(slave, a_slave()));
    ASSERT_TRUE(write_file(no_slave, bytes_of("abc")));
    const std::vector<std::string> cases[] = {
        {slave, no_slave},
        {no_slave, slave, slave},
        {scratch_path("absent.slave"), slave},
    };
    for (const std::vector<std::string>& args : cases) {
        int status = -1;
        const std::string report = inspected(args[0], &status);
        const ProgramRun run = run_pellmor_process(args);
        EXPECT_EQ(run.status, status) << args[0];
        EXPECT_EQ(run.out, BANNER + report) << args[0];
        EXPECT_EQ(run.err,
                  std::string(PELLMOR_BINARY) +
                      ": only the first file is inspected; pellmor-scan inspects them all\n")
            << args[0];
    }
}

TEST(EndToEnd, UsageWhenNoFileIsNamed) {
    const ProgramRun run = run_pellmor_process({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, BANNER + usage_text(PELLMOR_BINARY));
    EXPECT_EQ(run.err, "");
}

TEST(EndToEnd, NoArgumentVectorFallsBackToTheProgramsName) {
    if (runs_under_emulator())
        GTEST_SKIP() << "the emulator needs an argument vector";
#if defined(_WIN32)
    GTEST_SKIP() << "on Windows the C runtime names the program by its path when started with "
                    "an empty command line";
#endif
    RunOptions options;
    options.no_arguments = true;
    const ProgramRun run = run_pellmor_process({}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, BANNER + usage_text("pellmor"));
    EXPECT_EQ(run.err, "");
}

// A slave whose report is larger than any output buffer, so that a write fails before the
// report ends and not only when the output is flushed at the end.
Bytes a_slave_with_a_long_report() {
    SlaveFixture f;
    f.header.version = 10;
    f.info_text = std::string(60000, 'x');
    return build_slave(f);
}

struct RefusedCase {
    const char* name;
    Bytes content;
};

TEST(EndToEnd, AFailedWriteIsOneLineOnStandardErrorAndStatusTwo) {
    if (!stdout_can_refuse_writes())
        GTEST_SKIP() << "no /dev/full here";
    const RefusedCase cases[] = {
        {"the write fails at the end", a_slave()},
        {"the write fails before the report ends", a_slave_with_a_long_report()},
    };
    const std::string start = std::string(PELLMOR_BINARY) + ": cannot write to standard output: ";
    for (const RefusedCase& c : cases) {
        const std::string path = scratch_path("to_a_full_device.slave");
        ASSERT_TRUE(write_file(path, c.content)) << c.name;
        RunOptions options;
        options.stdout_refuses_writes = true;
        const ProgramRun run = run_pellmor_process({path}, options);
        EXPECT_EQ(run.status, 2) << c.name;
#if defined(_WIN32)
        // The words for a broken pipe are the C runtime's own.
        EXPECT_EQ(run.err.rfind(start, 0), 0u) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.find_first_of("\r\n"), run.err.size() - 1)
            << c.name << ", one line: " << run.err;
#else
        EXPECT_EQ(run.err, start + std::strerror(ENOSPC) + "\n") << c.name;
#endif
    }
}

// Names a user may give their slaves. The last one holds a letter beyond 16 bits, which UTF-16
// writes as a surrogate pair.
const char8_t* const NAMES_BEYOND_ASCII[] = {
    u8"Spiel_Über.slave",
    u8"ゲーム.slave",
    u8"𠮷野.slave",
};

TEST(EndToEnd, NamesBeyondAsciiAreOpenedAndShownAsTyped) {
    for (const char8_t* typed : NAMES_BEYOND_ASCII) {
        const std::string name = reinterpret_cast<const char*>(typed);
        // Written under a plain name first, since the slave builder's narrow fopen may not
        // take the name itself.
        const std::string plain = scratch_path("plain.slave");
        const std::string path = scratch_path(name);
        ASSERT_TRUE(write_file(plain, a_slave())) << name;
        std::error_code error;
        std::filesystem::rename(
            plain, std::filesystem::path(std::u8string(path.begin(), path.end())), error);
        ASSERT_FALSE(error) << name << ": " << error.message();

        int status = -1;
        const std::string report = inspected(path, &status);
        ASSERT_EQ(status, 0) << name;
        ASSERT_NE(report.find("         Slave name: " + path + "\n"), std::string::npos) << report;
        const ProgramRun run = run_pellmor_process({path});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.out, BANNER + report) << name;
        EXPECT_EQ(run.err, "") << name;
    }
}

#if defined(_WIN32)
// A Windows name may hold a lone surrogate, which no UTF-8 can. pellmor takes it as the WTF-8
// that pellmor-scan lists it in (host/windows_paths.h), so that it opens the file named and
// shows the name in those bytes, where it once took U+FFFD in the surrogate's place.
TEST(EndToEnd, ANameThatIsNotUtf16IsOpenedAndShownAsPellmorScanListsIt) {
    // Made by hand, as the standard library's paths take no lone surrogate.
    const std::string folder = scratch_path("");
    const std::string absent = folder + "absent\xED\xA0\x80.slave";
    int status = -1;
    const std::string failure = inspected(absent, &status);
    ASSERT_NE(failure.find("Couldn't open file " + absent + "\n"), std::string::npos) << failure;
    const ProgramRun shown = run_pellmor_process({absent});
    EXPECT_EQ(shown.status, EXIT_FAILED);
    EXPECT_EQ(shown.out, BANNER + failure);

    const std::string path = folder + "lone\xED\xA0\x80.slave";
    std::wstring wide;
    ASSERT_TRUE(wide_of_wtf8(path.c_str(), &wide));
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this host's file system takes no name that is not UTF-16";
    DWORD written = 0;
    WriteFile(file, a_slave().data(), static_cast<DWORD>(a_slave().size()), &written, nullptr);
    CloseHandle(file);
    const std::string report = inspected(path, &status);
    EXPECT_EQ(status, EXIT_DONE);
    EXPECT_NE(report.find("         Slave name: " + path + "\n"), std::string::npos) << report;
    const ProgramRun run = run_pellmor_process({path});
    EXPECT_EQ(run.status, EXIT_DONE);
    EXPECT_EQ(run.out, BANNER + report);
    EXPECT_EQ(run.err, "");
    DeleteFileW(wide.c_str());
}
#endif

// The bundled examples are what the builder makes, and their reports are what pellmor prints.
TEST(Examples, AreCurrentAndReportAsShown) {
    for (const ExampleSlave& example : example_slaves()) {
        const std::string& name = example.name;
        const std::string slave = std::string(PELLMOR_EXAMPLES_DIR) + "/" + name + ".slave";
        std::string expected =
            read_file(std::string(PELLMOR_EXAMPLES_DIR) + "/" + name + ".report");
        EXPECT_EQ(read_file(slave), std::string(example.content.begin(), example.content.end()))
            << name << ": run make_example_slaves again";
        const std::string shown_path = "examples/" + name + ".slave";
        const std::size_t at = expected.find(shown_path);
        ASSERT_NE(at, std::string::npos) << name;
        expected.replace(at, shown_path.size(), slave);
        const ProgramRun run = run_pellmor_process({slave});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.out, expected) << name;
    }
}

}  // namespace
