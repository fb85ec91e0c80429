// pellmor_fuzz.cc - libFuzzer target: the whole inspection of a slave file held in memory.
//
// Each input is loaded as pellmor loads a file, into a zero-filled buffer one byte longer than
// the input, and inspected: header location, decoding, the embedded texts, the version string,
// the kickstart table walk, the markers and the report, printed to a stream that counts and
// discards. The same inspection is then rendered as pellmor-scan's record, written as a JSON line.
// The sanitizers catch any access outside the buffer, any leak and any undefined behaviour; the
// target itself checks what an inspection may do to the buffer, its status, and that the report
// stays within what the file can make it print, and the record within its bounds whatever the file.
#include <stdio.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "byteorder/byteorder.h"
#include "scan/record.h"
#include "scan/writers.h"
#include "slave/inspect.h"
#include "slave/report.h"
#include "slave/slave_header.h"

namespace {

std::size_t report_bytes = 0;

ssize_t count_and_discard(void*, const char*, std::size_t n) {
    report_bytes += n;
    return static_cast<ssize_t>(n);
}

std::FILE* report_sink() {
    static std::FILE* const sink = [] {
        cookie_io_functions_t io{};
        io.write = count_and_discard;
        return fopencookie(nullptr, "w", io);
    }();
    return sink;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pellmor_fuzz: %s\n", what);
    std::abort();
}

// The report prints each of its six header texts, the version text and the names of the
// kickstart table's entries, of which the buffer holds at most one for every 4 bytes, each name
// at most the file long; around them stands a fixed frame of labels and flag texts well under
// 4 KiB, and each entry adds its quotes, blanks and checksum.
std::size_t report_bound(std::size_t size) {
    const std::size_t entries = (size + 1) / 4;
    return (7 + entries) * size + 16 * entries + 4096;
}

// A record holds six texts of the slave and the names of at most KICKSTART_ENTRY_BOUND table
// entries, each at most TEXT_BOUND bytes, and JSON writes no byte of them in more than six (a C1
// byte as \u0085); around them stand the field names, the numbers and the flag texts.
constexpr std::size_t RECORD_BOUND =
    (6 + KICKSTART_ENTRY_BOUND) * TEXT_BOUND * 6 + KICKSTART_ENTRY_BOUND * 16 + 8192;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* out = report_sink();
    if (out == nullptr)
        fail("cannot open the report stream");
    detect_host_order();

    auto* buffer = static_cast<unsigned char*>(std::calloc(size + 1, 1));
    if (buffer == nullptr)
        fail("cannot allocate the slave buffer");
    if (size > 0)
        std::memcpy(buffer, data, size);

    report_bytes = 0;
    const Inspection inspection = inspect(buffer, size);
    const ExitStatus status = inspection_status(inspection);
    print_report(out, DISPLAY_BYTES, inspection, "fuzz.slave");
    if (std::fflush(out) != 0 || std::ferror(out))
        fail("the report could not be written");

    if (status == EXIT_DONE && size <= HEADER_SPAN)
        fail("a report from a file too short to hold a header");
    if (report_bytes > report_bound(size))
        fail("the report is longer than the file can make it");
    // Only the info text is changed, and only its 0xFF bytes, which become line feeds; the
    // added zero byte that ends every text stays.
    if (buffer[size] != 0)
        fail("the buffer's added zero byte was changed");
    for (std::size_t i = 0; i < size; ++i) {
        if (buffer[i] != data[i] && !(data[i] == 0xFF && buffer[i] == '\n'))
            fail("a byte of the file other than 0xFF was changed");
    }

    // The record of the same inspection, as pellmor-scan renders it.
    const SlaveRecord record = record_of_inspection("fuzz.slave", inspection);
    if ((record.outcome == OUTCOME_SLAVE) != (status == EXIT_DONE))
        fail("the record and the report disagree on whether the file is a slave");
    report_bytes = 0;
    Writer writer = make_writer(out, FORMAT_JSONL, {}, DISPLAY_BYTES, 0);
    write_record(&writer, record);
    if (std::fflush(out) != 0 || std::ferror(out))
        fail("the record could not be written");
    if (report_bytes > RECORD_BOUND)
        fail("the record is longer than its bounds let it be");
    std::free(buffer);
    return 0;
}
