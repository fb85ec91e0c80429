// file_access_posix.cc - opening and measuring a slave file on POSIX hosts.
#include "slave/file_access.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Opened without waiting, so a FIFO with no writer comes back at once; its size then cannot be
// determined, as for any pipe.
constexpr int SLAVE_FLAGS = O_RDONLY | O_NONBLOCK;

// The stream of the descriptor `fd` just opened with SLAVE_FLAGS, or null with errno set when it
// could not be opened or is a directory. The kind of file is asked once, of what was opened.
std::FILE* slave_stream(int fd) {
    if (fd < 0)
        return nullptr;
    struct stat status;
    const int error = fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    if (error != 0) {
        close(fd);
        errno = error;
        return nullptr;
    }
    // A device is read as before, waiting for its data; a regular file never waits anyway.
    if (!S_ISREG(status.st_mode))
        fcntl(fd, F_SETFL, 0);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int fdopen_error = errno;
        close(fd);
        errno = fdopen_error;
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

}  // namespace

std::FILE* open_slave_file(const char* path) {
    return slave_stream(open(path, SLAVE_FLAGS));
}

std::FILE* open_slave_file_in(HeldFolder folder, const char* name, bool follow_link) {
    return slave_stream(
        openat(static_cast<int>(folder), name, SLAVE_FLAGS | (follow_link ? 0 : O_NOFOLLOW)));
}

int seek_file(std::FILE* file, std::int64_t offset, int whence) {
    return fseeko(file, static_cast<off_t>(offset), whence);
}

std::int64_t tell_file(std::FILE* file) {
    return static_cast<std::int64_t>(ftello(file));
}

void advise_large_buffer(unsigned char* buffer, std::size_t length) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The read faults in and clears every page of the buffer first; huge pages make that 512
    // times fewer faults. Only whole huge pages inside the buffer are asked for, so it takes no
    // more memory than before.
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
    if (length < 2 * HUGE_PAGE)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = (start + length) & ~(HUGE_PAGE - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)buffer, (void)length;
#endif
}
