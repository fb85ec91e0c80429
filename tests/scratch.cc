// scratch.cc - a temporary folder of this test process's own, for the files the tests make.
#include "tests/scratch.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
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

// A folder this process made: creating a folder fails where the name is taken, so one that an
// earlier process of the same id left behind, with its files, is never taken over.
std::filesystem::path new_folder() {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    const std::string stem = "pellmor-tests-" + std::to_string(process_id()) + "-";
    for (unsigned serial = 0; !error && serial < 10000; ++serial) {
        std::filesystem::path d = temp / (stem + std::to_string(serial));
        if (std::filesystem::create_directory(d, error))
            return d;
        if (error == std::errc::file_exists)
            error.clear();
    }
    // The tests cannot run without it.
    std::fprintf(stderr, "no new scratch folder in %s: %s\n", temp.string().c_str(),
                 error ? error.message().c_str() : "every name is taken");
    std::abort();
}

// Removed with everything in it when the process ends.
struct ScratchFolder {
    std::filesystem::path path;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& scratch_dir() {
    static const ScratchFolder folder{new_folder()};
    return folder.path;
}

}  // namespace

// Through UTF-8 both ways, so that names beyond ASCII come out as they went in on every host.
std::string scratch_path(const std::string& name) {
    const std::u8string path = (scratch_dir() / std::u8string(name.begin(), name.end())).u8string();
    return std::string(path.begin(), path.end());
}
