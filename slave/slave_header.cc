// slave_header.cc - decoding the slave header and following its offsets.
#include "slave/slave_header.h"

// The fields sit at fixed offsets from the magic word and are read without a bounds check; a
// version 16 header reads furthest, up to byte 49.
SlaveHeader decode_header(const unsigned char* buffer, std::size_t header_offset) {
    const unsigned char* h = buffer + header_offset;
    SlaveHeader header;
    header.version = get_u16(h + AT_VERSION, SLAVE_BIG_ENDIAN);
    header.flags = get_u16(h + AT_FLAGS, SLAVE_BIG_ENDIAN);
    header.base_memory = get_u32(h + AT_BASE_MEMORY, SLAVE_BIG_ENDIAN);
    header.fake_exec = get_u32(h + AT_FAKE_EXEC, SLAVE_BIG_ENDIAN);
    header.game_loader = get_u16(h + AT_GAME_LOADER, SLAVE_BIG_ENDIAN);
    header.subdir = get_u16(h + AT_SUBDIR, SLAVE_BIG_ENDIAN);
    header.no_cache = get_u16(h + AT_NO_CACHE, SLAVE_BIG_ENDIAN);
    // In an older header the bytes past these points mean something else, or nothing.
    header.has_keys = header.version >= VERSION_KEYS;
    // Each threshold is a minimum, so the groups add up: version 9 has keys and expansion memory
    // but no texts.
    header.has_expansion = header.version >= VERSION_EXPANSION;
    header.has_texts = header.version >= VERSION_TEXTS;
    header.has_kickstart = header.version >= VERSION_KICKSTART;
    if (header.has_keys) {
        header.debug_key = h[AT_DEBUG_KEY];
        header.exit_key = h[AT_EXIT_KEY];
    }
    // Read as signed, since the value can be negative: bytes FF FF FF 00 give -256.
    if (header.has_expansion)
        header.expansion_memory = get_s32(h + AT_EXPANSION_MEMORY, SLAVE_BIG_ENDIAN);
    // These stay raw offsets, unchecked until header_text follows them.
    if (header.has_texts) {
        header.title = get_u16(h + AT_TITLE, SLAVE_BIG_ENDIAN);
        header.copyright = get_u16(h + AT_COPYRIGHT, SLAVE_BIG_ENDIAN);
        header.info = get_u16(h + AT_INFO, SLAVE_BIG_ENDIAN);
    }
    if (header.has_kickstart) {
        header.kickstart_name = get_u16(h + AT_KICKSTART_NAME, SLAVE_BIG_ENDIAN);
        header.kickstart_size = get_u32(h + AT_KICKSTART_SIZE, SLAVE_BIG_ENDIAN);
        header.kickstart_crc = get_u16(h + AT_KICKSTART_CRC, SLAVE_BIG_ENDIAN);
    }
    return header;
}

char* header_text(unsigned char* buffer, std::size_t size, std::size_t header_offset,
                  std::uint16_t rel_offset) {
    // A text that starts inside the buffer ends inside it: the buffer's last byte is always 0.
    unsigned char* text = buffer + size;
    // With size 11 and header_offset 4, rel_offset 7 reaches the added zero, while 8 fails the
    // check and keeps the fallback set above.
    if (in_slave_buffer(size, header_offset, rel_offset, 1))
        text = buffer + header_offset + rel_offset;
    // The result points into the caller's buffer, so it lives only as long as that does.
    return reinterpret_cast<char*>(text);
}
