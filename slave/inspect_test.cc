// inspect_test.cc - the scan for the header's magic word, held to its plain definition at every
// file size and magic-word position around the limit of 53 bytes.
#include "slave/inspect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "byteorder/byteorder.h"
#include "slave/slave_header.h"
#include "slave_builder/slave_builder.h"

namespace {

// The scan as plainly defined: offsets 0, 4, 8, ... while a whole word remains; the first magic
// word is found when it lies below size - 52, rejected otherwise; the scan also ends, without
// one, at the first offset not below that limit.
HeaderLocation plain_locate(const unsigned char* buffer, std::size_t size) {
    const std::int64_t limit = static_cast<std::int64_t>(size) - 52;
    for (std::size_t offset = 0; offset + 4 <= size; offset += 4) {
        const auto at = static_cast<std::int64_t>(offset);
        if (get_u32(buffer + offset, true) == SLAVE_MAGIC)
            return {at < limit ? HEADER_FOUND : HEADER_REJECTED, offset};
        if (at >= limit)
            break;
    }
    return {HEADER_NOT_FOUND, 0};
}

TEST(LocateHeader, AgreesWithThePlainScanAtEverySizeAndPosition) {
    detect_host_order();
    for (std::size_t size = 0; size <= 130; ++size) {
        // Every byte belongs to a magic word at an offset that is not a multiple of 4, which the
        // scan must not see; one aligned magic word goes at each position that fits.
        for (std::size_t at = 0; at <= size; ++at) {
            Bytes b(size + 1, 0);
            for (std::size_t i = 0; i < size; ++i)
                b[i] = static_cast<unsigned char>("\x70\xFF\x4E\x75"[(i + 1) % 4]);
            if (at + 4 <= size)
                put_u32(b.data() + at, SLAVE_MAGIC, true);
            const HeaderLocation want = plain_locate(b.data(), size);
            const HeaderLocation got = locate_header(b.data(), size);
            const std::string name =
                std::to_string(size) + " bytes, magic at " + std::to_string(at);
            EXPECT_EQ(got.outcome, want.outcome) << name;
            if (want.outcome != HEADER_NOT_FOUND) {
                EXPECT_EQ(got.offset, want.offset) << name;
            }
        }
    }
}

}  // namespace
