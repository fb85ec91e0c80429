// slave_header.cc - decoding the slave header and following its offsets.
#include "slave/slave_header.h"

SlaveHeader decode_header(const unsigned char* buffer, std::size_t header_offset) {
    const unsigned char* h = buffer + header_offset;
    SlaveHeader header;
    header.version = get_u16(h + 12, true);
    header.flags = get_u16(h + 14, true);
    header.base_memory = get_u32(h + 16, true);
    header.fake_exec = get_u32(h + 20, true);
    header.game_loader = get_u16(h + 24, true);
    header.subdir = get_u16(h + 26, true);
    header.no_cache = get_u16(h + 28, true);
    // In an older header the bytes past these points mean something else, or nothing.
    if (header.version >= VERSION_KEYS) {
        header.debug_key = h[30];
        header.exit_key = h[31];
    }
    if (header.version >= VERSION_EXPANSION)
        header.expansion_memory = get_s32(h + 32, true);
    if (header.version >= VERSION_TEXTS) {
        header.title = get_u16(h + 36, true);
        header.copyright = get_u16(h + 38, true);
        header.info = get_u16(h + 40, true);
    }
    if (header.version >= VERSION_KICKSTART) {
        header.kickstart_name = get_u16(h + 42, true);
        header.kickstart_size = get_u32(h + 44, true);
        header.kickstart_crc = get_u16(h + 48, true);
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
