// pellmor_archive_fuzz.cc - libFuzzer target: pellmor-scan's road through an LHA archive held in
// memory, lhasa's header reading and decoders included, every member inspected and its record
// written as a JSON line to a stream that discards it.
//
// lhasa is compiled from its kept sources with the same sanitizers, so that an access outside a
// buffer, a leak or undefined behaviour anywhere on the road is caught. The target checks what
// no archive may make of the road: a record without the archive's path, a slave member larger
// than its limit, or a member record without its name.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scan/archive.h"
#include "scan/writers.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pellmor_archive_fuzz: %s\n", what);
    std::abort();
}

std::FILE* record_sink() {
    static std::FILE* const sink = std::fopen("/dev/null", "w");
    return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // fmemopen takes no empty buffer; an empty archive is one byte that reads as nothing.
    std::uint8_t none = 0;
    std::FILE* file =
        fmemopen(size > 0 ? const_cast<std::uint8_t*>(data) : &none, size > 0 ? size : 1, "rb");
    if (file == nullptr)
        fail("fmemopen failed");
    ArchiveOptions options;
    options.checksums = {true, true};
    // Every member, up to a bound that keeps a run quick.
    options.every_member = true;
    options.every_member_bound = 1 << 20;
    Writer writer = make_writer(record_sink(), FORMAT_JSONL, {}, DISPLAY_BYTES, 0);
    records_of_archive("fuzz.lha", file, options, [&](const SlaveRecord& record) {
        if (record.values[FIELD_PATH].text != "fuzz.lha")
            fail("a record without the archive's path");
        if (record.outcome != OUTCOME_UNREADABLE &&
            record.values[FIELD_SIZE].kind == VALUE_NUMBER &&
            record.values[FIELD_SIZE].number > MEMBER_SIZE_LIMIT)
            fail("a member inspected past its limit");
        if (record.outcome == OUTCOME_SLAVE && record.values[FIELD_MEMBER].kind != VALUE_PATH)
            fail("a slave member's record without its name");
        write_record(&writer, record);
        return true;
    });
    return 0;
}
