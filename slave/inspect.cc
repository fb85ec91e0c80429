// inspect.cc - one inspection of a slave file: loading it, finding its header, and the report.
#include "slave/inspect.h"

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#endif

#include "byteorder/byteorder.h"
#include "slave/report.h"
#include "slave/slave_header.h"

namespace {

// The largest file loaded. A slave runs in the Amiga's 32-bit address space, so no real one comes
// near this; a larger size, such as a sparse file's or a device's, is refused as an allocation
// failure before a byte of it is read, whatever the host would lend.
constexpr std::uint64_t SLAVE_SIZE_LIMIT = 0xFFFFFFFF;

// Opens the file for binary reading. On Windows the path is UTF-8, as the entry point hands it
// on (cli/main.cc), which the narrow fopen would take for the ANSI code page; it is opened
// through its UTF-16 form instead, so that names beyond ASCII are found.
std::FILE* open_for_reading(const char* path) {
#if defined(_WIN32)
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length);
    return _wfopen(wide.c_str(), L"rb");
#else
    return std::fopen(path, "rb");
#endif
}

// 64-bit file positions on every host, so that files past 2 GiB are measured rightly even where
// long is 32 bits wide.
int seek_file(std::FILE* file, std::int64_t offset, int whence) {
#if defined(_WIN32)
    return _fseeki64(file, offset, whence);
#else
    return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

std::int64_t tell_file(std::FILE* file) {
#if defined(_WIN32)
    return _ftelli64(file);
#else
    return static_cast<std::int64_t>(ftello(file));
#endif
}

// Asked of the open file itself, so the answer is about what was opened. The system's own call
// keeps the program free of the C++ library's file-system support, whose loading would cost
// more than the whole inspection of a small slave.
bool is_directory(std::FILE* file) {
#if defined(_WIN32)
    struct _stat64 status;
    return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
#else
    struct stat status;
    return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

// The magic word as it stands in the file, so that each candidate is one four-byte compare in
// whatever order the host keeps its words.
constexpr unsigned char SLAVE_MAGIC_BYTES[4] = {
    static_cast<unsigned char>(SLAVE_MAGIC >> 24), static_cast<unsigned char>(SLAVE_MAGIC >> 16),
    static_cast<unsigned char>(SLAVE_MAGIC >> 8), static_cast<unsigned char>(SLAVE_MAGIC)};

// The read fills a large buffer front to back, and every page it touches is faulted in and
// cleared first. On Linux, transparent huge pages make that 512 times fewer faults for the same
// bytes: a 1 GiB slave then loads in half the time. Only whole huge pages inside the buffer are
// asked for, so the buffer takes no more memory than before; the advice is a hint and may be
// refused.
void advise_large_buffer(unsigned char* buffer, std::size_t length) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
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

}  // namespace

HeaderLocation locate_header(const unsigned char* buffer, std::size_t size) {
    // The header needs HEADER_SPAN bytes and one more of the file from its magic word on. The
    // offsets examined run up to and including the first one that is not below that limit, so
    // a magic word there is seen but rejected; that offset always leaves room for a whole word.
    if (size < 4)
        return {HEADER_NOT_FOUND, 0};
    const std::int64_t limit =
        static_cast<std::int64_t>(size) - static_cast<std::int64_t>(HEADER_SPAN);
    const std::size_t last =
        limit <= 0 ? 0 : (static_cast<std::size_t>(limit) + 3) & ~std::size_t{3};
    for (std::size_t offset = 0; offset <= last; offset += 4) {
        if (std::memcmp(buffer + offset, SLAVE_MAGIC_BYTES, 4) == 0) {
            const bool room = static_cast<std::int64_t>(offset) < limit;
            return {room ? HEADER_FOUND : HEADER_REJECTED, offset};
        }
    }
    return {HEADER_NOT_FOUND, 0};
}

std::int64_t file_size(std::FILE* out, std::FILE* file) {
    if (seek_file(file, 0, SEEK_END) != 0) {
        std::fputs("Couldn't determine filesize!\n\n", out);
        return -1;
    }
    const std::int64_t size = tell_file(file);
    if (seek_file(file, 0, SEEK_SET) != 0) {
        std::fputs("Couldn't seek to beginning of file!\n\n", out);
        return -1;
    }
    return size;
}

InspectStatus inspect_buffer(std::FILE* out, unsigned char* buffer, std::size_t size,
                             const char* path) {
    const HeaderLocation found = locate_header(buffer, size);
    switch (found.outcome) {
        case HEADER_NOT_FOUND:
            std::fputs("File is NOT a Quandel Slave!\n\n", out);
            return INSPECT_NOT_A_SLAVE;
        case HEADER_REJECTED:
            return INSPECT_NOT_A_SLAVE;
        case HEADER_FOUND:
            break;
    }
    const SlaveHeader header = decode_header(buffer, found.offset);
    print_report(out, buffer, size, found.offset, path, header);
    return INSPECT_REPORTED;
}

InspectStatus inspect_slave(std::FILE* out, const char* path) {
    detect_host_order();

    std::FILE* file = open_for_reading(path);
    if (file == nullptr) {
        std::fprintf(out, "Couldn't open file %s\n\n", path);
        return INSPECT_LOAD_FAILED;
    }
    // Some systems open a directory for reading, and what they then give as its size ranges
    // from an error to the largest file offset: it is refused here, as where it cannot be opened.
    if (is_directory(file)) {
        std::fprintf(out, "Couldn't open file %s\n\n", path);
        std::fclose(file);
        return INSPECT_LOAD_FAILED;
    }

    const std::int64_t size = file_size(out, file);
    if (size < 0) {
        std::fclose(file);
        return INSPECT_LOAD_FAILED;
    }

    // One byte more than the file, and zero-filled, so every text that starts in the file ends
    // in the buffer. A size that cannot be held in memory on this host is an allocation failure.
    unsigned char* buffer = nullptr;
    const auto wanted = static_cast<std::uint64_t>(size);
    if (wanted <= SLAVE_SIZE_LIMIT && wanted < SIZE_MAX) {
        buffer = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(size) + 1, 1));
    }
    if (buffer == nullptr) {
        std::fputs("Couldn't allocate enough memory!\n\n", out);
        std::fclose(file);
        return INSPECT_LOAD_FAILED;
    }

    const auto length = static_cast<std::size_t>(size);
    advise_large_buffer(buffer, length + 1);
    // One item of the whole size: an empty file yields no item and fails here too.
    if (std::fread(buffer, length, 1, file) != 1) {
        std::fprintf(out, "Couldn't read file %s\n\n", path);
        std::free(buffer);
        std::fclose(file);
        return INSPECT_LOAD_FAILED;
    }

    const InspectStatus status = inspect_buffer(out, buffer, length, path);
    std::free(buffer);
    std::fclose(file);
    return status;
}
