// stdio.cc - the C streams the program uses, on dos's file handles, and snprintf.
//
// stdout writes through a buffer to the Shell's output, and each time the buffer goes out it
// looks for a Ctrl-C; stderr writes at once to the console, opened by the name "*" at its first
// write, where the lines other hosts write on standard error go. Files opened for reading are
// unbuffered, and read in parts with a look for Ctrl-C between them, so that a large slave's
// read stops soon after one. Once a Ctrl-C has come, nothing more is written. A FILE* here points
// at one of this file's own streams, of which there is a fixed number; the C library's FILE is
// never looked into.
#include <cerrno>
#include <cstring>

#include "amiga/format.h"
#include "amiga/layer.h"

namespace {

// stdout's buffer: a Ctrl-C is looked for each time it is full.
constexpr std::size_t OUTPUT_BUFFER = 1024;

// The most a read asks of dos at once, so that a Ctrl-C is looked for between parts of a large
// slave's read rather than after the whole of it.
constexpr std::size_t READ_PART = 32768;

/// dos's error for a Ctrl-C, as IoErr would give it.
constexpr int ERROR_BREAK = 304;

// The files the program may have open at once, besides stdout and stderr.
constexpr std::size_t FILE_STREAMS = 2;

struct Stream {
    Bptr handle;            ///< dos's file handle, 0 when there is none
    bool in_use;            ///< a file stream that is open
    bool error;             ///< a read or a write failed, or Ctrl-C stopped it
    bool at_end;            ///< a read found the file's end
    bool console;           ///< stderr, whose handle is the console opened at its first write
    bool watches_break;     ///< stdout, which Ctrl-C stops
    unsigned char* buffer;  ///< null for an unbuffered stream
    std::size_t used;
};

unsigned char output_buffer[OUTPUT_BUFFER];
Stream output_stream;
Stream error_stream;
Stream file_streams[FILE_STREAMS];
bool broken = false;

Stream* stream_of(std::FILE* file) {
    return reinterpret_cast<Stream*>(file);
}

std::FILE* file_of(Stream* stream) {
    return reinterpret_cast<std::FILE*>(stream);
}

// The stream's handle, opening the console first where that is still to be done.
Bptr handle_of(Stream* s) {
    if (s->console && s->handle == 0) {
        s->handle = dos_Open("*", MODE_OLDFILE);
        if (s->handle == 0) {
            s->console = false;
            s->error = true;
        }
    }
    return s->handle;
}

void fail(Stream* s) {
    s->error = true;
    errno = dos_IoErr();
}

bool take_break() {
    if ((exec_SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) != 0)
        broken = true;
    return broken;
}

void write_out(Stream* s, const void* bytes, std::size_t n) {
    if (broken)
        return;
    const Bptr handle = handle_of(s);
    if (handle == 0) {
        s->error = true;
        return;
    }
    const auto* at = static_cast<const char*>(bytes);
    while (n > 0) {
        const std::int32_t wrote = dos_Write(handle, at, static_cast<std::int32_t>(n));
        if (wrote <= 0) {
            fail(s);
            return;
        }
        at += wrote;
        n -= static_cast<std::size_t>(wrote);
    }
}

// Writes out stdout's buffer, unless a Ctrl-C came: then the buffer is dropped and the stream
// fails, so that the report stops at once.
void flush_buffer(Stream* s) {
    if (s->watches_break && take_break())
        s->error = true;
    if (!s->error && s->used > 0)
        write_out(s, s->buffer, s->used);
    s->used = 0;
}

// Once a Ctrl-C has come, stdout takes nothing more: the rest of the report is neither
// formatted nor buffered, so that it ends at once.
bool refuses_writes(Stream* s) {
    if (s->watches_break && broken)
        s->error = true;
    return s->error;
}

void put_bytes(Stream* s, const void* bytes, std::size_t n) {
    if (refuses_writes(s) || n == 0)
        return;
    if (s->buffer == nullptr) {
        write_out(s, bytes, n);
        return;
    }
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (n > 0 && !s->error) {
        if (s->used == OUTPUT_BUFFER)
            flush_buffer(s);
        const std::size_t room = OUTPUT_BUFFER - s->used;
        const std::size_t part = n < room ? n : room;
        std::memcpy(s->buffer + s->used, at, part);
        s->used += part;
        at += part;
        n -= part;
    }
}

void put_formatted(void* context, const char* text, std::size_t n) {
    put_bytes(static_cast<Stream*>(context), text, n);
}

void close_stream(Stream* s) {
    if (s->handle != 0)
        dos_Close(s->handle);
    *s = Stream{};
}

}  // namespace

std::FILE* stdout;
std::FILE* stderr;

void start_streams() {
    output_stream = Stream{};
    output_stream.handle = dos_Output();
    output_stream.watches_break = true;
    output_stream.buffer = output_buffer;
    error_stream = Stream{};
    error_stream.console = true;
    stdout = file_of(&output_stream);
    stderr = file_of(&error_stream);
}

void finish_streams() {
    flush_buffer(&output_stream);
    for (Stream& s : file_streams) {
        if (s.in_use)
            close_stream(&s);
    }
    if (error_stream.console)
        close_stream(&error_stream);
}

std::FILE* open_dos_file(const char* path) {
    for (Stream& s : file_streams) {
        if (s.in_use)
            continue;
        const Bptr handle = dos_Open(path, MODE_OLDFILE);
        if (handle == 0) {
            errno = dos_IoErr();
            return nullptr;
        }
        s = Stream{};
        s.handle = handle;
        s.in_use = true;
        return file_of(&s);
    }
    errno = ERROR_NO_FREE_STORE;
    return nullptr;
}

Bptr dos_handle(std::FILE* file) {
    return handle_of(stream_of(file));
}

bool stopped_by_break() {
    return broken;
}

bool break_requested() {
    return take_break();
}

void start_streams_on(Bptr window) {
    start_streams();
    output_stream.handle = window;
    error_stream.console = false;
    error_stream.handle = window;
}

std::size_t read_input_line(char* line, std::size_t size) {
    const Bptr input = dos_Input();
    if (input == 0 || size == 0)
        return 0;
    const std::int32_t read = dos_Read(input, line, static_cast<std::int32_t>(size));
    return read > 0 ? static_cast<std::size_t>(read) : 0;
}

std::size_t fread(void* to, std::size_t size, std::size_t count, std::FILE* file) {
    Stream* s = stream_of(file);
    if (size == 0 || count == 0 || s->error || s->at_end)
        return 0;
    const std::size_t wanted = size * count;
    if (wanted / size != count) {
        s->error = true;
        return 0;
    }
    auto* at = static_cast<char*>(to);
    std::size_t got = 0;
    while (got < wanted) {
        if (take_break()) {
            s->error = true;
            errno = ERROR_BREAK;
            break;
        }
        const std::size_t part = wanted - got < READ_PART ? wanted - got : READ_PART;
        const std::int32_t read = dos_Read(s->handle, at + got, static_cast<std::int32_t>(part));
        if (read < 0) {
            fail(s);
            break;
        }
        if (read == 0) {
            s->at_end = true;
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return got / size;
}

std::size_t fwrite(const void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
    Stream* s = stream_of(file);
    put_bytes(s, bytes, size * count);
    return s->error ? 0 : count;
}

int fputs(const char* text, std::FILE* file) {
    Stream* s = stream_of(file);
    put_bytes(s, text, std::strlen(text));
    return s->error ? EOF : 0;
}

int fputc(int c, std::FILE* file) {
    Stream* s = stream_of(file);
    const auto byte = static_cast<unsigned char>(c);
    put_bytes(s, &byte, 1);
    return s->error ? EOF : byte;
}

int putc(int c, std::FILE* file) {
    return fputc(c, file);
}

int vfprintf(std::FILE* file, const char* format, std::va_list args) {
    Stream* s = stream_of(file);
    if (refuses_writes(s))
        return -1;
    const int written = format_text(TextSink{put_formatted, s}, format, args);
    return s->error ? -1 : written;
}

int fprintf(std::FILE* file, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int written = vfprintf(file, format, args);
    va_end(args);
    return written;
}

int vsnprintf(char* to, std::size_t size, const char* format, std::va_list args) noexcept {
    return format_to_buffer(to, size, format, args);
}

int snprintf(char* to, std::size_t size, const char* format, ...) noexcept {
    std::va_list args;
    va_start(args, format);
    const int written = vsnprintf(to, size, format, args);
    va_end(args);
    return written;
}

int fflush(std::FILE* file) {
    Stream* s = stream_of(file);
    if (s->buffer != nullptr)
        flush_buffer(s);
    return s->error ? EOF : 0;
}

int ferror(std::FILE* file) noexcept {
    return stream_of(file)->error ? 1 : 0;
}

void clearerr(std::FILE* file) noexcept {
    Stream* s = stream_of(file);
    s->error = false;
    s->at_end = false;
}

int fclose(std::FILE* file) {
    Stream* s = stream_of(file);
    const bool failed = s->error;
    close_stream(s);
    return failed ? EOF : 0;
}
