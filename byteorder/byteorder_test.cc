// byteorder_test.cc - reads and stores in both data orders, on both host orders.
#include "byteorder/byteorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

// Checks the reads and stores against fixed byte sequences, first under the detected host order
// and then with the host flag forced to each value. That flag is one global shared by the tests,
// so those that need the real order run detection first. This struct overrides the flag for a
// scope; its destructor detects the order again instead of restoring a saved value.
struct ForcedHostOrder {
    explicit ForcedHostOrder(unsigned char order) { host_is_big_endian = order; }
    ~ForcedHostOrder() { detect_host_order(); }
};

TEST(ByteOrder, DetectsTheOrderTheBuildIsFor) {
    const bool big = std::endian::native == std::endian::big;
    // Detection gives 0 or 0xFF, not 0 or 1, so both sides are compared as truth values.
    EXPECT_EQ(detect_host_order() != 0, big);
    EXPECT_EQ(host_is_big_endian != 0, big);
}

TEST(ByteOrder, ReadsGiveTheValueOfTheNamedOrder) {
    detect_host_order();
    const unsigned char magic[4] = {0x70, 0xFF, 0x4E, 0x75};
    const unsigned char minus_two[4] = {0xFF, 0xFF, 0xFF, 0xFE};
    const unsigned char word[2] = {0x01, 0x02};
    EXPECT_EQ(get_u32(magic, true), 0x70FF4E75u);
    EXPECT_EQ(get_u32(magic, false), 0x754EFF70u);
    EXPECT_EQ(get_s32(minus_two, true), -2);
    EXPECT_EQ(get_u32(minus_two, true), 0xFFFFFFFEu);
    // Read in little order the bytes give 0xFEFFFFFF, which is -16777217 as a signed value.
    EXPECT_EQ(get_s32(minus_two, false), static_cast<std::int32_t>(0xFEFFFFFFu));
    EXPECT_EQ(get_u16(word, true), 258);
    EXPECT_EQ(get_u16(word, false), 0x0201);
    EXPECT_EQ(get_s16(minus_two + 2, true), -2);
    EXPECT_EQ(get_s16(minus_two, true), -1);
}

TEST(ByteOrder, ReadsAtAnyAlignment) {
    detect_host_order();
    const unsigned char bytes[8] = {0, 0x70, 0xFF, 0x4E, 0x75, 0x12, 0x34, 0};
    // The offsets used here are all odd, so with the array at an even address none of these reads
    // is aligned.
    EXPECT_EQ(get_u32(bytes + 1, true), 0x70FF4E75u);
    EXPECT_EQ(get_u16(bytes + 5, true), 0x1234);
    EXPECT_EQ(get_u32(bytes + 3, true), 0x4E751234u);
}

TEST(ByteOrder, StoresInTheNamedOrder) {
    detect_host_order();
    unsigned char out[4] = {};
    put_u32(out, 0x70FF4E75, true);
    EXPECT_EQ(0, std::memcmp(out, "\x70\xFF\x4E\x75", 4));
    put_u32(out, 0x70FF4E75, false);
    EXPECT_EQ(0, std::memcmp(out, "\x75\x4E\xFF\x70", 4));
    put_s32(out, -2, true);
    EXPECT_EQ(0, std::memcmp(out, "\xFF\xFF\xFF\xFE", 4));
    // A 16-bit store changes two bytes only; the other two still hold FF FE from the store before.
    put_u16(out, 0x0102, true);
    EXPECT_EQ(0, std::memcmp(out, "\x01\x02", 2));
    put_s16(out, -2, false);
    EXPECT_EQ(0, std::memcmp(out, "\xFE\xFF", 2));
}

// With the host flag set against the real host, data of the host's own order is taken as it
// is and the other order swapped: exactly the reverse of the real flag's results.
TEST(ByteOrder, FollowsTheHostFlagBothWays) {
    const unsigned char bytes[4] = {0x11, 0x22, 0x33, 0x44};
    detect_host_order();
    const unsigned char real = host_is_big_endian;
    // Taken before the flag is forced, as the reference for both rounds.
    const std::uint32_t big32 = get_u32(bytes, true), little32 = get_u32(bytes, false);
    const std::uint16_t big16 = get_u16(bytes, true), little16 = get_u16(bytes, false);
    for (const unsigned char forced :
         {static_cast<unsigned char>(0), static_cast<unsigned char>(1)}) {
        SCOPED_TRACE(static_cast<int>(forced));
        ForcedHostOrder host(forced);
        // Compares truth values because the real flag may be 0xFF while the forced one is 1. On a
        // little-endian host, forcing 1 makes the big-endian read return little32.
        const bool same = (forced != 0) == (real != 0);
        EXPECT_EQ(get_u32(bytes, true), same ? big32 : little32);
        EXPECT_EQ(get_u32(bytes, false), same ? little32 : big32);
        EXPECT_EQ(get_u16(bytes, true), same ? big16 : little16);
        unsigned char out[4];
        for (const bool big : {true, false}) {
            // Store and read both swap or both don't, so the value comes back under either flag.
            put_u32(out, 0x70FF4E75, big);
            EXPECT_EQ(get_u32(out, big), 0x70FF4E75u);
            EXPECT_EQ(get_s32(out, big), 0x70FF4E75);
            put_u16(out, 0xFFFE, big);
            EXPECT_EQ(get_u16(out, big), 0xFFFE);
            EXPECT_EQ(get_s16(out, big), -2);
        }
        // A store in the order the flag calls the host's is a plain copy.
        put_u32(out, 0x11223344, forced != 0);
        std::uint32_t raw;
        std::memcpy(&raw, out, 4);
        EXPECT_EQ(raw, 0x11223344u);
    }
}

}  // namespace
