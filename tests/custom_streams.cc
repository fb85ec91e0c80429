// custom_streams.cc - streams whose seeks or writes fail on purpose.
#include "tests/custom_streams.h"

#include <cerrno>

#if defined(__GLIBC__)
#define PELLMOR_TEST_COOKIE_STREAMS 1
#include <sys/types.h>
#endif

#if defined(PELLMOR_TEST_COOKIE_STREAMS)

namespace {

// The state behind one stream, owned by its cookie. The position must be kept because the C
// library asks a seek function for the resulting offset.
struct SeekingStream {
    std::int64_t size;
    std::int64_t position;
    int failing_whence;
};

// Handles every seek on the stream. A refused one leaves both the position and the offset as they
// were and sets errno, so the caller sees an I/O error.
int seek_unless_failing(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<SeekingStream*>(cookie);
    if (whence == s->failing_whence) {
        errno = EIO;
        return -1;
    }
    // With a size of 100, an offset of -10 from SEEK_END gives 90, and a following SEEK_CUR of 5
    // gives 95.
    const std::int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->size;
    s->position = from + *offset;
    *offset = s->position;
    return 0;
}

int free_seeking_stream(void* cookie) {
    delete static_cast<SeekingStream*>(cookie);
    return 0;
}

// A failed write gives 0 bytes with errno set, as fopencookie asks: a negative count would be
// taken for a number of bytes written.
ssize_t refuse_write(void* cookie, const char*, std::size_t) {
    // Counts calls that reach this function, not calls to fwrite: stdio may buffer several small
    // writes into one.
    ++*static_cast<int*>(cookie);
    errno = ENOSPC;
    return 0;
}

// The string belongs to the caller and must outlive the stream. The callback is a copy, freed with
// the cookie.
struct WatchedSink {
    std::string* written;
    std::function<void(const std::string&)> after_write;
};

ssize_t watch_write(void* cookie, const char* bytes, std::size_t n) {
    auto* s = static_cast<WatchedSink*>(cookie);
    s->written->append(bytes, n);
    s->after_write(*s->written);
    // Reporting all n bytes as taken keeps stdio from treating the write as failed.
    return static_cast<ssize_t>(n);
}

int free_watched_sink(void* cookie) {
    delete static_cast<WatchedSink*>(cookie);
    return 0;
}

}  // namespace

bool custom_streams_available() {
    return true;
}

std::FILE* sink_watching_writes(std::string* written,
                                const std::function<void(const std::string&)>& after_write) {
    cookie_io_functions_t functions{};
    functions.write = watch_write;
    // The close function runs at fclose and deletes the cookie; if no stream was made it never
    // runs, so the cookie is deleted here by hand.
    functions.close = free_watched_sink;
    auto* cookie = new WatchedSink{written, after_write};
    std::FILE* stream = fopencookie(cookie, "wb", functions);
    if (stream == nullptr)
        delete cookie;
    return stream;
}

std::FILE* stream_failing_seeks(std::int64_t size, int failing_whence) {
    cookie_io_functions_t functions{};
    // Only seeking and closing are supplied, as no data stands behind the size.
    functions.seek = seek_unless_failing;
    functions.close = free_seeking_stream;
    auto* cookie = new SeekingStream{size, 0, failing_whence};
    std::FILE* stream = fopencookie(cookie, "rb", functions);
    if (stream == nullptr)
        delete cookie;
    return stream;
}

std::FILE* sink_failing_writes(int* attempts) {
    cookie_io_functions_t functions{};
    functions.write = refuse_write;
    // The caller's counter is itself the cookie. No close function is set, so closing leaves it
    // intact and its count can still be read.
    return fopencookie(attempts, "wb", functions);
}

#else

bool custom_streams_available() {
    return false;
}

std::FILE* stream_failing_seeks(std::int64_t, int) {
    return nullptr;
}

std::FILE* sink_failing_writes(int*) {
    return nullptr;
}

std::FILE* sink_watching_writes(std::string*, const std::function<void(const std::string&)>&) {
    return nullptr;
}

#endif
