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
    const LoadResult measured = measure_opened_slave(file, slave);
    if (measured.failure != LOAD_DONE)
        return measured;
    return read_measured_slave(slave);
}

LoadResult measure_opened_slave(std::FILE* file, SlaveFile* slave) {
    slave->file = file;
    if (slave->file == nullptr)
        return failed(LOAD_OPEN_FAILED, errno);

    LoadResult result;
    const std::int64_t size = file_size(slave->file, &result);
    if (size < 0)
        return result;
    slave->measured = size;
    return result;
}

LoadResult read_measured_slave(SlaveFile* slave) {
    const auto wanted = static_cast<std::uint64_t>(slave->measured);
    if (!slave_size_allocated(wanted))
        return failed(LOAD_ALLOC_FAILED, EFBIG);
    errno = 0;
    slave->buffer =
        static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(wanted) + 1, 1));
    if (slave->buffer == nullptr)
        return failed(LOAD_ALLOC_FAILED, errno != 0 ? errno : ENOMEM);
    slave->size = static_cast<std::size_t>(wanted);

    advise_large_buffer(slave->buffer, slave->size + 1);
    // The whole file in one read where the host gives it so; a read that a signal interrupted
    // goes on where it stopped, as on a share or a slow file system it may. An empty file has
    // no bytes to read and fails here too.
    std::size_t got = 0;
    for (;;) {
        errno = 0;
        got += std::fread(slave->buffer + got, 1, slave->size - got, slave->file);
        if (got == slave->size || !std::ferror(slave->file) || errno != EINTR)
            break;
        std::clearerr(slave->file);
    }
    if (got != slave->size || slave->size == 0)
        return failed(LOAD_READ_FAILED, std::ferror(slave->file) ? errno : 0);
    return LoadResult{};
}

void release_slave(SlaveFile* slave) {
    std::free(slave->buffer);
    slave->buffer = nullptr;
    slave->size = 0;
    if (slave->file != nullptr)
        std::fclose(slave->file);
    slave->file = nullptr;
    slave->measured = -1;
}
