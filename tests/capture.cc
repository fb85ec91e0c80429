// capture.cc - collects what a printing function writes to its stream.
#include "tests/capture.h"

#include "slave_builder/files.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

// A temporary file, removed when closed. Windows' tmpfile() uses the drive's root folder, which
// may be refused and is shared by tests running side by side, so there it is the user's
// temporary folder under a name the system makes unique.
std::FILE* temporary_file() {
#if defined(_WIN32)
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"pel", 0, name) == 0)
        return nullptr;
    std::FILE* file = _wfopen(name, L"w+bD");
    if (file == nullptr)
        DeleteFileW(name);
    return file;
#else
    return std::tmpfile();
#endif
}

}  // namespace

std::string capture_output(const std::function<void(std::FILE*)>& print) {
    std::FILE* stream = temporary_file();
    if (stream == nullptr)
        return "<no temporary file>";
    print(stream);
    std::rewind(stream);
    const std::string text = read_stream(stream);
    std::fclose(stream);
    return text;
}
