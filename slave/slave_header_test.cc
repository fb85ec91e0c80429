// slave_header_test.cc - decoding the header by version, and following its offsets.
#include "slave/slave_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slave_builder/slave_builder.h"

namespace {

struct DecodeCase {
    std::uint16_t version;
    bool keys, expansion, texts, kickstart;
};

TEST(DecodeHeader, DecodesOnlyTheFieldsItsVersionHas) {
    const DecodeCase cases[] = {
        {3, false, false, false, false},  {4, true, false, false, false},
        {7, true, false, false, false},   {8, true, true, false, false},
        {9, true, true, false, false},    {10, true, true, true, false},
        {15, true, true, true, false},    {16, true, true, true, true},
        {0xFFFF, true, true, true, true},
    };
    for (const DecodeCase& c : cases) {
        SlaveFixture f;
        f.prefix = std::string(32, 'x');
        f.header.version = c.version;
        f.header.flags = 0x8001;
        f.header.base_memory = 0x80000;
        f.header.fake_exec = 0x400;
        f.header.game_loader = 0x1C0;
        f.header.subdir = 0x100;
        f.header.no_cache = 0x104;
        f.header.debug_key = 0x5F;
        f.header.exit_key = 0x59;
        f.header.expansion_memory = -256;
        f.header.title = 0x108, f.header.copyright = 0x10C, f.header.info = 0x110;
        f.header.kickstart_name = 0x114, f.header.kickstart_size = 0x80000,
        f.header.kickstart_crc = 0xFFFF;
        detect_host_order();
        const Bytes b = build_slave(f);
        const SlaveHeader h = decode_header(b.data(), 32);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.flags, 0x8001);
        EXPECT_EQ(h.base_memory, 0x80000u);
        EXPECT_EQ(h.fake_exec, 0x400u);
        EXPECT_EQ(h.game_loader, 0x1C0);
        EXPECT_EQ(h.subdir, 0x100);
        EXPECT_EQ(h.no_cache, 0x104);
        EXPECT_EQ(h.debug_key, c.keys ? 0x5F : 0);
        EXPECT_EQ(h.exit_key, c.keys ? 0x59 : 0);
        EXPECT_EQ(h.expansion_memory, c.expansion ? -256 : 0);
        EXPECT_EQ(h.title, c.texts ? 0x108 : 0);
        EXPECT_EQ(h.copyright, c.texts ? 0x10C : 0);
        EXPECT_EQ(h.info, c.texts ? 0x110 : 0);
        EXPECT_EQ(h.kickstart_name, c.kickstart ? 0x114 : 0);
        EXPECT_EQ(h.kickstart_size, c.kickstart ? 0x80000u : 0);
        EXPECT_EQ(h.kickstart_crc, c.kickstart ? 0xFFFF : 0);
    }
}

std::vector<std::pair<int, int>> walk(const Bytes& b, std::size_t size, std::size_t header_offset,
                                      std::uint16_t table) {
    SlaveHeader h;
    h.kickstart_name = table;
    std::vector<std::pair<int, int>> seen;
    kickstart_entries(b.data(), size, header_offset, h, [&](KickstartEntry e) {
        seen.emplace_back(e.crc, e.name);
        return true;
    });
    return seen;
}

TEST(KickstartEntries, WalksToTheZeroEntryOrTheBufferEnd) {
    detect_host_order();
    SlaveFixture f;
    f.header.version = 16;
    f.header.kickstart_crc = 0xFFFF;
    f.kickstart_table = {{0x1234, "a.rom"}, {0xBEEF, "b.rom"}};
    Bytes b = build_slave(f);
    const std::size_t size = b.size();
    b.push_back(0);
    const SlaveHeader h = decode_header(b.data(), 0);
    const auto two = walk(b, size, 0, h.kickstart_name);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].first, 0x1234);
    EXPECT_STREQ(header_text(b.data(), size, 0, static_cast<std::uint16_t>(two[0].second)),
                 "a.rom");
    EXPECT_EQ(two[1].first, 0xBEEF);

    // A table at offset 0 starts with the magic word itself: crc 0x70FF, name 0x4E75; the next
    // entry is the four bytes after it, here zero, which end the table.
    const auto at_magic = walk(b, size, 0, 0);
    ASSERT_EQ(at_magic.size(), 1u);
    EXPECT_EQ(at_magic[0], std::make_pair(0x70FF, 0x4E75));

    // A table whose first crc is 0 is empty.
    EXPECT_TRUE(walk(b, size, 0, 4).empty());

    // Entries of nonzero bytes up to the very end: the last whole entry in the buffer (its file
    // bytes and the added zero) is taken, the one that would cross the end is not.
    Bytes ones(61, 0x01);
    ones.push_back(0);
    const auto to_end = walk(ones, 61, 0, 50);
    ASSERT_EQ(to_end.size(), 3u);
    EXPECT_EQ(to_end[2], std::make_pair(0x0101, 0x0100));
    // A table that starts past the buffer has no entries.
    EXPECT_TRUE(walk(ones, 61, 0, 0xFFFF).empty());
    EXPECT_TRUE(walk(ones, 61, 60, 0xFFFE).empty());

    // A long table with no zero entry is walked to the end of the buffer, however long.
    Bytes run(4 * 5000, 0x01);
    run.push_back(0);
    EXPECT_EQ(walk(run, run.size() - 1, 0, 0).size(), 5000u);
}

TEST(HeaderText, GivesTheTextInPlaceOrAnEmptyOnePastTheBuffer) {
    Bytes b = bytes_of(std::string("....abc\0xyz", 11));
    b.push_back(0);
    const std::size_t size = 11;
    EXPECT_EQ(header_text(b.data(), size, 0, 4), reinterpret_cast<char*>(b.data() + 4));
    EXPECT_STREQ(header_text(b.data(), size, 0, 4), "abc");
    EXPECT_STREQ(header_text(b.data(), size, 4, 4), "xyz");
    // The last file byte, then the added zero byte, then past the buffer.
    EXPECT_STREQ(header_text(b.data(), size, 4, 6), "z");
    EXPECT_STREQ(header_text(b.data(), size, 4, 7), "");
    for (std::uint16_t rel : {8, 100, 0xFFFF}) {
        char* text = header_text(b.data(), size, 4, rel);
        EXPECT_EQ(text, reinterpret_cast<char*>(b.data() + size)) << rel;
        EXPECT_STREQ(text, "") << rel;
    }
}

}  // namespace
