// inspect.cc - one inspection of a slave file: loading it, finding its header, and the report.
#include "slave/inspect.h"

#include <cstdint>
#include <cstring>

#include "byteorder/byteorder.h"
#include "display/display.h"
#include "slave/load.h"
#include "slave/report.h"
#include "slave/slave_header.h"

namespace {

// The magic word as it stands in the file, so that each candidate is one four-byte compare in
// whatever order the host keeps its words.
constexpr unsigned char SLAVE_MAGIC_BYTES[4] = {
    static_cast<unsigned char>(SLAVE_MAGIC >> 24), static_cast<unsigned char>(SLAVE_MAGIC >> 16),
    static_cast<unsigned char>(SLAVE_MAGIC >> 8), static_cast<unsigned char>(SLAVE_MAGIC)};

}  // namespace

HeaderLocation locate_header(const unsigned char* buffer, std::size_t size) {
    // One offset too near the end for a header is examined too, to reject a magic word there.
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

ExitStatus inspect_buffer(std::FILE* out, unsigned char* buffer, std::size_t size, const char* path,
                          long* exit_key_line) {
    if (exit_key_line != nullptr)
        *exit_key_line = -1;
    detect_host_order();
    const HeaderLocation found = locate_header(buffer, size);
    switch (found.outcome) {
        case HEADER_NOT_FOUND:
            std::fputs("File is NOT a Quandel Slave!\n\n", out);
            return EXIT_NOT_A_SLAVE;
        case HEADER_REJECTED:
            return EXIT_NOT_A_SLAVE;
        case HEADER_FOUND:
            break;
    }
    const SlaveHeader header = decode_header(buffer, found.offset);
    const long line =
        print_report(out, stream_display(out), buffer, size, found.offset, path, header);
    if (exit_key_line != nullptr)
        *exit_key_line = line;
    return EXIT_DONE;
}

ExitStatus inspect_slave(std::FILE* out, const char* path, long* exit_key_line) {
    if (exit_key_line != nullptr)
        *exit_key_line = -1;
    SlaveFile slave;
    ExitStatus status = EXIT_FAILED;
    const LoadResult loaded = load_slave(path, &slave);
    if (loaded.failure == LOAD_DONE) {
        status = inspect_buffer(out, slave.buffer, slave.size, path, exit_key_line);
    } else {
        print_load_failure(out, loaded, path);
    }
    release_slave(&slave);
    return status;
}
