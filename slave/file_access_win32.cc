// file_access_win32.cc - opening and measuring a slave file on Windows.
#include "slave/file_access.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <string>

#include "host/windows_paths.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

namespace {

// A name of more than 255 UTF-16 units between separators is one no Windows file system holds.
bool has_overlong_component(const std::wstring& path) {
    constexpr std::size_t COMPONENT_LIMIT = 255;
    std::size_t run = 0;
    for (const wchar_t c : path) {
        run = c == L'\\' || c == L'/' ? 0 : run + 1;
        if (run > COMPONENT_LIMIT)
            return true;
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
    wide = system_path(wide);
    std::FILE* file = _wfopen(wide.c_str(), L"rb");
    if (file == nullptr) {
        // The C runtime takes a name too long and a folder for missing and for forbidden files;
        // the system's own answer tells them apart.
        const DWORD why = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (why == ERROR_FILENAME_EXCED_RANGE || has_overlong_component(wide)) {
            errno = ENAMETOOLONG;
        } else if (attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EISDIR;
        }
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

std::FILE* open_slave_file_in(HeldFolder folder, const char* name, bool follow_link) {
    // A directory is refused by the open itself. Where no link may be followed, a reparse point
    // is opened as itself, and then refused.
    HANDLE handle;
    const int failure = open_in_folder(
        reinterpret_cast<HANDLE>(folder), name, FILE_GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE,
        FILE_NON_DIRECTORY_FILE | (follow_link ? 0 : FILE_OPEN_REPARSE_POINT), &handle);
    if (failure != 0) {
        errno = failure;
        return nullptr;
    }
    if (!follow_link) {
        BY_HANDLE_FILE_INFORMATION information;
        const int error = !GetFileInformationByHandle(handle, &information)
                              ? errno_of_system_error(GetLastError())
                          : (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                              ? ELOOP
                              : 0;
        if (error != 0) {
            CloseHandle(handle);
            errno = error;
            return nullptr;
        }
    }
    // From here the C runtime owns the handle, and the stream its descriptor.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        _close(fd);
        errno = error;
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
