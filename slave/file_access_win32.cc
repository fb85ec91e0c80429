// file_access_win32.cc - opening and measuring a slave file on Windows.
#include "slave/file_access.h"

#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "slave/windows_paths.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The longest name of one file or folder that Windows' file systems hold, and the longest path.
constexpr std::size_t LONGEST_NAME = 255;
constexpr std::size_t LONGEST_PATH = 32767;

bool name_too_long(const std::wstring& path) {
    if (path.size() >= LONGEST_PATH)
        return true;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
            if (i - start > LONGEST_NAME)
                return true;
            start = i + 1;
        }
    }
    return false;
}

}  // namespace

std::FILE* open_slave_file(const char* path) {
    // The path is UTF-8, as the entry point hands it on, which the narrow fopen would take for
    // the ANSI code page; its UTF-16 form finds names beyond ASCII, and a name the folder walk
    // found that is not valid UTF-16 comes as WTF-8. A long path is opened in its long form.
    std::wstring wide;
    if (!wide_of_wtf8(path, &wide)) {
        errno = EILSEQ;
        return nullptr;
    }
    if (name_too_long(wide)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    wide = system_path(wide);
    std::FILE* file = _wfopen(wide.c_str(), L"rb");
    if (file == nullptr) {
        // The C library gives "permission denied" for a folder, as the system does.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            errno = EISDIR;
        return nullptr;
    }
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) == _S_IFDIR) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

int seek_file(std::FILE* file, std::int64_t offset, int whence) {
    return _fseeki64(file, offset, whence);
}

std::int64_t tell_file(std::FILE* file) {
    return _ftelli64(file);
}

void advise_large_buffer(unsigned char*, std::size_t) {}
