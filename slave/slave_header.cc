// slave_header.cc - decoding the slave header and following its offsets.
#include "slave/slave_header.h"

SlaveHeader decode_header(const unsigned char* buffer, std::size_t header_offset) {
    const unsigned char* h = buffer + header_offset;
    SlaveHeader header;
    header.version = get_u16(h + AT_VERSION, true);
    header.flags = get_u16(h + AT_FLAGS, true);
    header.base_memory = get_u32(h + AT_BASE_MEMORY, true);
    header.fake_exec = get_u32(h + AT_FAKE_EXEC, true);
    header.game_loader = get_u16(h + AT_GAME_LOADER, true);
    header.subdir = get_u16(h + AT_SUBDIR, true);
    header.no_cache = get_u16(h + AT_NO_CACHE, true);
    // In an older header the bytes past these points mean something else, or nothing.
    if (header.version >= VERSION_KEYS) {
        header.debug_key = h[AT_DEBUG_KEY];
        header.exit_key = h[AT_EXIT_KEY];
    }
    if (header.version >= VERSION_EXPANSION)
        header.expansion_memory = get_s32(h + AT_EXPANSION_MEMORY, true);
    if (header.version >= VERSION_TEXTS) {
        header.title = get_u16(h + AT_TITLE, true);
        header.copyright = get_u16(h + AT_COPYRIGHT, true);
        header.info = get_u16(h + AT_INFO, true);
    }
    if (header.version >= VERSION_KICKSTART) {
        header.kickstart_name = get_u16(h + AT_KICKSTART_NAME, true);
        header.kickstart_size = get_u32(h + AT_KICKSTART_SIZE, true);
        header.kickstart_crc = get_u16(h + AT_KICKSTART_CRC, true);
    }
    return header;
}

char* header_text(unsigned char* buffer, std::size_t size, std::size_t header_offset,
                  std::uint16_t rel_offset) {
    // A text that starts inside the buffer ends inside it: the buffer's last byte is always 0.
    unsigned char* text = buffer + size;
    if (in_slave_buffer(size, header_offset, rel_offset, 1))
        text = buffer + header_offset + rel_offset;
    return reinterpret_cast<char*>(text);
}
