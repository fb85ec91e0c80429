// slave_builder.cc - builds slave files from named header fields and texts.
#include "slave_builder/slave_builder.h"

#include "byteorder/byteorder.h"
#include "slave/slave_header.h"

namespace {

void put16(Bytes& out, std::size_t at, std::uint16_t v) {
    put_u16(out.data() + at, v, true);
}
void put32(Bytes& out, std::size_t at, std::uint32_t v) {
    put_u32(out.data() + at, v, true);
}

// Appends a zero-terminated text and returns its header-relative offset.
std::uint16_t append_text(Bytes& out, std::size_t header_offset, const std::string& text) {
    const std::size_t at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return static_cast<std::uint16_t>(at - header_offset);
}

}  // namespace

Bytes build_slave(const SlaveFixture& f) {
    detect_host_order();
    const std::size_t h = f.prefix.size();
    Bytes out(f.prefix.begin(), f.prefix.end());
    out.resize(h + HEADER_SPAN, 0);
    put32(out, h, SLAVE_MAGIC);
    put16(out, h + 12, f.version);
    put16(out, h + 14, f.flags);
    put32(out, h + 16, f.base_memory);
    put32(out, h + 20, f.fake_exec);
    put16(out, h + 24, f.game_loader);
    out[h + 30] = f.debug_key;
    out[h + 31] = f.exit_key;
    put32(out, h + 32, static_cast<std::uint32_t>(f.expansion_memory));
    put32(out, h + 44, f.kickstart_size);
    put16(out, h + 48, f.kickstart_crc);

    std::uint16_t subdir = f.subdir, no_cache = f.no_cache, title = f.title;
    std::uint16_t copyright = f.copyright, info = f.info, kickstart_name = f.kickstart_name;
    if (f.subdir_text)
        subdir = append_text(out, h, *f.subdir_text);
    if (f.no_cache_text)
        no_cache = append_text(out, h, *f.no_cache_text);
    if (f.title_text)
        title = append_text(out, h, *f.title_text);
    if (f.copyright_text)
        copyright = append_text(out, h, *f.copyright_text);
    if (f.info_text)
        info = append_text(out, h, *f.info_text);
    if (f.kickstart_name_text)
        kickstart_name = append_text(out, h, *f.kickstart_name_text);
    if (!f.kickstart_table.empty()) {
        while (out.size() % 2 != 0)
            out.push_back(0);
        const std::size_t table = out.size();
        kickstart_name = static_cast<std::uint16_t>(table - h);
        out.resize(table + 4 * (f.kickstart_table.size() + 1), 0);
        for (std::size_t i = 0; i < f.kickstart_table.size(); ++i) {
            put16(out, table + 4 * i, f.kickstart_table[i].first);
            put16(out, table + 4 * i + 2, append_text(out, h, f.kickstart_table[i].second));
        }
    }
    put16(out, h + 26, subdir);
    put16(out, h + 28, no_cache);
    put16(out, h + 36, title);
    put16(out, h + 38, copyright);
    put16(out, h + 40, info);
    put16(out, h + 42, kickstart_name);
    out.insert(out.end(), f.tail.begin(), f.tail.end());
    return out;
}

std::string load_file_prefix(std::size_t code_bytes) {
    // HUNK_HEADER, no resident libraries, one hunk numbered 0 to 0, its size in longwords,
    // then HUNK_CODE and the same size again; the code follows.
    const std::uint32_t longs = static_cast<std::uint32_t>((code_bytes + 3) / 4);
    const std::uint32_t words[8] = {0x000003F3, 0, 1, 0, 0, longs, 0x000003E9, longs};
    Bytes out(32);
    detect_host_order();
    for (std::size_t i = 0; i < 8; ++i)
        put32(out, 4 * i, words[i]);
    return std::string(out.begin(), out.end());
}

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
