// slave_builder.cc - builds slave files from named header fields and texts.
#include "slave_builder/slave_builder.h"

#include "byteorder/byteorder.h"
#include "slave/slave_header.h"

namespace {

// Overwrites two bytes in place and does not grow `out`, so the caller must have sized it to at
// least `at` + 2 first.
void put16(Bytes& out, std::size_t at, std::uint16_t v) {
    put_u16(out.data() + at, v, SLAVE_BIG_ENDIAN);
}
void put32(Bytes& out, std::size_t at, std::uint32_t v) {
    put_u32(out.data() + at, v, SLAVE_BIG_ENDIAN);
}

// Appends a zero-terminated text and returns its header-relative offset.
std::uint16_t append_text(Bytes& out, std::size_t header_offset, const std::string& text) {
    // Taken before the insert, so it is where the text will start. The field has 16 bits, so a
    // text must start no more than 65535 bytes after the header.
    const std::size_t at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return static_cast<std::uint16_t>(at - header_offset);
}

}  // namespace

Bytes build_slave(const SlaveFixture& f) {
    detect_host_order();
    const SlaveHeader& header = f.header;
    const std::size_t at = f.prefix.size();
    Bytes out(f.prefix.begin(), f.prefix.end());
    out.resize(at + HEADER_SPAN, 0);
    put32(out, at, SLAVE_MAGIC);
    put16(out, at + AT_VERSION, header.version);
    put16(out, at + AT_FLAGS, header.flags);
    put32(out, at + AT_BASE_MEMORY, header.base_memory);
    put32(out, at + AT_FAKE_EXEC, header.fake_exec);
    put16(out, at + AT_GAME_LOADER, header.game_loader);
    out[at + AT_DEBUG_KEY] = header.debug_key;
    out[at + AT_EXIT_KEY] = header.exit_key;
    put32(out, at + AT_EXPANSION_MEMORY, static_cast<std::uint32_t>(header.expansion_memory));
    put32(out, at + AT_KICKSTART_SIZE, header.kickstart_size);
    put16(out, at + AT_KICKSTART_CRC, header.kickstart_crc);

    // The offsets of the texts that are set point at where they are appended.
    SlaveHeader offsets = header;
    // The pairs hold references: assigning an offset in the loop changes `offsets`, while an unset
    // text keeps the raw number copied from the header.
    const std::pair<const std::optional<std::string>&, std::uint16_t&> texts[] = {
        {f.subdir_text, offsets.subdir}, {f.no_cache_text, offsets.no_cache},
        {f.title_text, offsets.title},   {f.copyright_text, offsets.copyright},
        {f.info_text, offsets.info},     {f.kickstart_name_text, offsets.kickstart_name},
    };
    // With "data" and "save" as the first two texts, the offsets are HEADER_SPAN and HEADER_SPAN +
    // 5, the fifth byte being the closing zero.
    for (const auto& [text, offset] : texts) {
        if (text)
            offset = append_text(out, at, *text);
    }
    if (!f.kickstart_table.empty()) {
        // The table starts at an even position in the file, counted with the prefix.
        while (out.size() % 2 != 0)
            out.push_back(0);
        const std::size_t table = out.size();
        // Replaces the offset of kickstart_name_text if that is set too; its bytes stay in the
        // file.
        offsets.kickstart_name = static_cast<std::uint16_t>(table - at);
        // An entry is four bytes, CRC then name offset, and a zero entry ends the table: two
        // images take 12 bytes. The space is made first so that the names land behind it.
        out.resize(table + 4 * (f.kickstart_table.size() + 1), 0);
        for (std::size_t i = 0; i < f.kickstart_table.size(); ++i) {
            put16(out, table + 4 * i, f.kickstart_table[i].first);
            // append_text may move the buffer, which is harmless because put16 asks for out.data()
            // only after it has returned.
            put16(out, table + 4 * i + 2, append_text(out, at, f.kickstart_table[i].second));
        }
    }
    put16(out, at + AT_SUBDIR, offsets.subdir);
    put16(out, at + AT_NO_CACHE, offsets.no_cache);
    put16(out, at + AT_TITLE, offsets.title);
    put16(out, at + AT_COPYRIGHT, offsets.copyright);
    put16(out, at + AT_INFO, offsets.info);
    put16(out, at + AT_KICKSTART_NAME, offsets.kickstart_name);
    out.insert(out.end(), f.tail.begin(), f.tail.end());
    return out;
}

// The size is rounded up, so 5 bytes give 2 longwords and 8 bytes also give 2. Only the count is
// rounded; padding the code is left to the caller.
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
