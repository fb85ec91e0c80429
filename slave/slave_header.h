// slave_header.h - the slave header: its layout, the decoded record, and bounded access to the
// texts and the kickstart table that the header points at.
//
// A slave header starts with the magic word 70 FF 4E 75 at a multiple of 4 in the file. Its
// fields are big-endian; which ones exist depends on the header's version. Texts are reached by
// 16-bit offsets from the header's first byte and are read in place from the slave buffer, which
// holds the file followed by one zero byte. Every offset taken from the file is checked here,
// against that buffer, before it is followed.
#ifndef PELLMOR_SLAVE_SLAVE_HEADER_H
#define PELLMOR_SLAVE_SLAVE_HEADER_H

#include <cstddef>
#include <cstdint>

#include "byteorder/byteorder.h"

/// The order of a slave's numbers for get_u16 and the like: most significant byte first, as
/// the 68000 stores them, whatever the host.
inline constexpr bool SLAVE_BIG_ENDIAN = true;
inline constexpr std::uint32_t SLAVE_MAGIC = 0x70FF4E75;

/// Bytes from the magic word's first byte that the header may occupy.
inline constexpr std::size_t HEADER_SPAN = 52;

/// Where each field stands, in bytes from the magic word's first byte; the decoder reads them
/// here and the slave builder writes them here.
inline constexpr std::size_t AT_VERSION = 12;
inline constexpr std::size_t AT_FLAGS = 14;
inline constexpr std::size_t AT_BASE_MEMORY = 16;
inline constexpr std::size_t AT_FAKE_EXEC = 20;
inline constexpr std::size_t AT_GAME_LOADER = 24;
inline constexpr std::size_t AT_SUBDIR = 26;
inline constexpr std::size_t AT_NO_CACHE = 28;
inline constexpr std::size_t AT_DEBUG_KEY = 30;
inline constexpr std::size_t AT_EXIT_KEY = 31;
inline constexpr std::size_t AT_EXPANSION_MEMORY = 32;
inline constexpr std::size_t AT_TITLE = 36;
inline constexpr std::size_t AT_COPYRIGHT = 38;
inline constexpr std::size_t AT_INFO = 40;
inline constexpr std::size_t AT_KICKSTART_NAME = 42;
inline constexpr std::size_t AT_KICKSTART_SIZE = 44;
inline constexpr std::size_t AT_KICKSTART_CRC = 48;

/// The first header version that has each group of fields.
inline constexpr std::uint16_t VERSION_KEYS = 4;
inline constexpr std::uint16_t VERSION_EXPANSION = 8;
inline constexpr std::uint16_t VERSION_TEXTS = 10;
inline constexpr std::uint16_t VERSION_KICKSTART = 16;

/// A kickstart_crc of this value means several images, listed in the kickstart table.
inline constexpr std::uint16_t KICKSTART_CRC_TABLE = 0xFFFF;

/// The meaning of each bit of `flags`, bit 0 first.
inline constexpr const char* FLAG_TEXTS[16] = {
    "Diskimages used by slave (obsolete)",
    "All errors quit Quandel",
    "Traps are emulated like autovectors",
    "Ignore division by zero exceptions",
    "Abort if MC68020+ is unavailable",
    "Abort if AGA chipset is unavailable",
    "Don't get the keycode in conjunction with Skellbarn",
    "Forward \"line-a\" exceptions to handler",
    "Forward \"trapv\" exceptions to handler",
    "Forward \"chk, chk2\" exceptions to handler",
    "Forward \"privilege violation\" exceptions to handler",
    "Forward \"line-f\" exceptions to handler",
    "Clear base and expansion memory with 0",
    "Uses vormant_Examine/ExNext",
    "Forward \"division by zero\" exceptions to handler",
    "Forward \"illegal instruction\" exceptions to handler",
};

/// The decoded header. Fields the header's version does not have stay 0 and are never used;
/// which groups it has is said once, here, for every rendering.
struct SlaveHeader {
    std::uint16_t version = 0;
    bool has_keys = false;       ///< debug_key, exit_key
    bool has_expansion = false;  ///< expansion_memory
    bool has_texts = false;      ///< title, copyright, info
    bool has_kickstart = false;  ///< kickstart_name, kickstart_size, kickstart_crc
    std::uint16_t flags = 0;
    std::uint32_t base_memory = 0;
    std::uint32_t fake_exec = 0;
    std::uint16_t game_loader = 0;
    std::uint16_t subdir = 0;
    std::uint16_t no_cache = 0;
    std::uint8_t debug_key = 0;
    std::uint8_t exit_key = 0;
    std::int32_t expansion_memory = 0;
    std::uint16_t title = 0;
    std::uint16_t copyright = 0;
    std::uint16_t info = 0;
    std::uint16_t kickstart_name = 0;
    std::uint32_t kickstart_size = 0;
    std::uint16_t kickstart_crc = 0;
};

/// One entry of the kickstart table: an image's checksum and the header-relative offset of its
/// name.
struct KickstartEntry {
    std::uint16_t crc;
    std::uint16_t name;
};

/// True when `width` bytes at `base + rel` lie inside a slave buffer of `size + 1` bytes (the
/// file and its added zero). Computed so that no sum can overflow; assumes base <= size.
inline bool in_slave_buffer(std::size_t size, std::size_t base, std::size_t rel,
                            std::size_t width) {
    const std::size_t room = size + 1 - base;
    return rel <= room && width <= room - rel;
}

/// Decodes the header at `header_offset`. The caller guarantees that HEADER_SPAN bytes from
/// there lie inside the file.
SlaveHeader decode_header(const unsigned char* buffer, std::size_t header_offset);

/// The zero-terminated text at header offset + `rel_offset` in a slave buffer whose file is
/// `size` bytes long. A position past the buffer gives the buffer's closing zero byte: an empty
/// text, still inside the buffer.
char* header_text(unsigned char* buffer, std::size_t size, std::size_t header_offset,
                  std::uint16_t rel_offset);

/// Walks the kickstart table that starts at header offset + `kickstart_name`, calling
/// `visit(KickstartEntry)` for each entry in file order; a visit that returns false ends the
/// walk. The walk ends before the first entry whose crc is 0 or whose four bytes do not all lie
/// inside the buffer.
template <typename Visit>
void kickstart_entries(const unsigned char* buffer, std::size_t size, std::size_t header_offset,
                       const SlaveHeader& header, Visit visit) {
    std::size_t rel = header.kickstart_name;
    while (in_slave_buffer(size, header_offset, rel, 4)) {
        const unsigned char* entry = buffer + header_offset + rel;
        const KickstartEntry e{get_u16(entry, SLAVE_BIG_ENDIAN),
                               get_u16(entry + 2, SLAVE_BIG_ENDIAN)};
        if (e.crc == 0)
            break;
        if (!visit(e))
            break;
        rel += 4;
    }
}

#endif
