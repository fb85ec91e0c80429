// load.cc - loading a slave file whole into memory, and what is said when it cannot be.
#include "slave/load.h"

#include <cerrno>
#include <cstdlib>

#include "display/display.h"
#include "slave/file_access.h"

namespace {

// Each failed step's message; the report names the path after the two that show it, ends the
// others with '!', and says nothing of a position that could not be told.
enum Shown { SHOWN_WITH_PATH, SHOWN_WITH_MARK, NOT_SHOWN };

struct FailureText {
    LoadFailure failure;
    const char* text;
    Shown shown;
};

constexpr FailureText FAILURE_TEXTS[] = {
    {LOAD_OPEN_FAILED, "Couldn't open file", SHOWN_WITH_PATH},
    {LOAD_SIZE_UNKNOWN, "Couldn't determine filesize", SHOWN_WITH_MARK},
    {LOAD_SEEK_FAILED, "Couldn't seek to beginning of file", SHOWN_WITH_MARK},
    {LOAD_TELL_FAILED, "Couldn't tell the file's position", NOT_SHOWN},
    {LOAD_ALLOC_FAILED, "Couldn't allocate enough memory", SHOWN_WITH_MARK},
    {LOAD_READ_FAILED, "Couldn't read file", SHOWN_WITH_PATH},
};

struct ErrorText {
    int error;
    const char* text;
};

// The program's own words for the errors a load, a walk or an output can meet, so that a record
// says the same on every host whatever its C library calls them.
constexpr ErrorText ERROR_TEXTS[] = {
    {0, "Unexpected end of file"},
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EPERM, "Operation not permitted"},
    {EISDIR, "Is a directory"},
    {ENOTDIR, "Not a directory"},
    {ENAMETOOLONG, "File name too long"},
    {ELOOP, "Too many levels of symbolic links"},
    {EIO, "Input/output error"},
    {ENOMEM, "Not enough memory"},
    {EFBIG, "File too large"},
    {EOVERFLOW, "File too large"},
    {ESPIPE, "Illegal seek"},
    {EINVAL, "Invalid argument"},
    {ENXIO, "No such device or address"},
    {ENODEV, "No such device"},
    {EBUSY, "Device or resource busy"},
    {EAGAIN, "Resource temporarily unavailable"},
    {EINTR, "Interrupted system call"},
    {EMFILE, "Too many open files"},
    {ENFILE, "Too many open files in system"},
    {ETXTBSY, "Text file busy"},
    {EILSEQ, "Invalid byte sequence"},
    {ENOSPC, "No space left on device"},
    {EPIPE, "Broken pipe"},
    {EBADF, "Bad file descriptor"},
};

const FailureText* failure_text(LoadFailure failure) {
    for (const FailureText& f : FAILURE_TEXTS) {
        if (f.failure == failure)
            return &f;
    }
    return nullptr;
}

LoadResult failed(LoadFailure failure, int error) {
    return LoadResult{failure, error};
}

}  // namespace

bool slave_size_allocated(std::uint64_t size) {
    // A size that cannot be held in memory on this host is an allocation failure.
    return size <= SLAVE_SIZE_LIMIT && size < SIZE_MAX;
}

const char* load_failure_text(LoadFailure failure) {
    const FailureText* f = failure_text(failure);
    return f != nullptr ? f->text : "";
}

const char* system_error_text(int error) {
    for (const ErrorText& e : ERROR_TEXTS) {
        if (e.error == error)
            return e.text;
    }
    return "Other system error";
}

void print_load_failure(std::FILE* out, LoadResult result, const char* path) {
    const FailureText* f = failure_text(result.failure);
    if (f == nullptr || f->shown == NOT_SHOWN)
        return;
    std::fputs(f->text, out);
    if (f->shown == SHOWN_WITH_PATH) {
        std::fputc(' ', out);
        print_path(out, path);
    } else {
        std::fputc('!', out);
    }
    std::fputs("\n\n", out);
}

std::int64_t file_size(std::FILE* file, LoadResult* result) {
    errno = 0;
    if (seek_file(file, 0, SEEK_END) != 0) {
        *result = failed(LOAD_SIZE_UNKNOWN, errno);
        return -1;
    }
    errno = 0;
    const std::int64_t size = tell_file(file);
    const int tell_error = errno;
    errno = 0;
    if (seek_file(file, 0, SEEK_SET) != 0) {
        *result = failed(LOAD_SEEK_FAILED, errno);
        return -1;
    }
    if (size < 0)
        *result = failed(LOAD_TELL_FAILED, tell_error);
    return size;
}

LoadResult load_slave(const char* path, SlaveFile* slave) {
    errno = 0;
    return load_opened_slave(open_slave_file(path), slave);
}

LoadResult load_opened_slave(std::FILE* file, SlaveFile* slave) {
    slave->file = file;
    if (slave->file == nullptr)
        return failed(LOAD_OPEN_FAILED, errno);

    LoadResult result;
    const std::int64_t size = file_size(slave->file, &result);
    if (size < 0)
        return result;
    slave->measured = size;

    const auto wanted = static_cast<std::uint64_t>(size);
    if (!slave_size_allocated(wanted))
        return failed(LOAD_ALLOC_FAILED, EFBIG);
    errno = 0;
    slave->buffer =
        static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(wanted) + 1, 1));
    if (slave->buffer == nullptr)
        return failed(LOAD_ALLOC_FAILED, errno != 0 ? errno : ENOMEM);
    slave->size = static_cast<std::size_t>(wanted);

    advise_large_buffer(slave->buffer, slave->size + 1);
    // One item of the whole size: an empty file yields no item and fails here too.
    errno = 0;
    if (std::fread(slave->buffer, slave->size, 1, slave->file) != 1)
        return failed(LOAD_READ_FAILED, std::ferror(slave->file) ? errno : 0);
    return result;
}

void release_slave(SlaveFile* slave) {
    std::free(slave->buffer);
    if (slave->file != nullptr)
        std::fclose(slave->file);
    *slave = SlaveFile{};
}
