// scratch.cc - a temporary folder of this test process's own, for the files the tests make.
#include "tests/scratch.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace {

unsigned long process_id() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() /
                                  ("pellmor-tests-" + std::to_string(process_id()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Removes the scratch folder once every test has run.
class ScratchCleanup : public ::testing::Environment {
  public:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_dir(), ignored);
    }
};

[[maybe_unused]] ::testing::Environment* const cleanup =
    ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace

// Through UTF-8 both ways, so that names beyond ASCII come out as they went in on every host.
std::string scratch_path(const std::string& name) {
    const std::u8string path = (scratch_dir() / std::u8string(name.begin(), name.end())).u8string();
    return std::string(path.begin(), path.end());
}
