// archive.h - the slaves inside an LHA archive, read in place with lhasa: each member whose name
// ends in ".slave" is decompressed into memory, its CRC-16 checked against its header, and
// inspected as a loose file of the same bytes is.
//
// Nothing of an archive is written anywhere and no member's path is followed: a member's name is
// only a field of its record. A member that cannot be read, or an archive that is none or holds
// no slave, is a record of its own, so that every archive met is listed and its good members
// are not lost.
#ifndef PELLMOR_SCAN_ARCHIVE_H
#define PELLMOR_SCAN_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "scan/record.h"

/// The most bytes a slave member is decompressed to. Real slaves are under 100 KB; a member
/// that gives more is refused as the bytes come, whatever its header says, so that an archive
/// that unpacks to gigabytes holds no more memory than this.
inline constexpr std::uint64_t MEMBER_SIZE_LIMIT = std::uint64_t{32} << 20;

/// Why an archive or one of its members is listed without an inspection.
enum ArchiveReason {
    ARCHIVE_CRC_ERROR,       ///< the member's bytes do not match its header's CRC-16
    ARCHIVE_TRUNCATED,       ///< the archive ends inside a header or a member's data
    ARCHIVE_UNKNOWN_METHOD,  ///< lhasa has no decoder for the member's method
    ARCHIVE_HEADER_DAMAGED,  ///< a member's header cannot be read as one
    ARCHIVE_TOO_LARGE,       ///< the member decompresses to more than its limit
    ARCHIVE_READ_FAILED,     ///< the system could not read the archive
    ARCHIVE_NOT_LHA,         ///< the file is no LHA archive (not-a-slave)
    ARCHIVE_NO_SLAVE,        ///< the archive holds no slave member (not-a-slave)
    ARCHIVE_REASON_COUNT,
};

/// The reasons' texts, by ArchiveReason; the unknown method's name and the system's words for a
/// read failure follow theirs.
inline constexpr const char* ARCHIVE_REASONS[ARCHIVE_REASON_COUNT] = {
    "Couldn't read archive member: CRC error",
    "Couldn't read archive member: truncated archive",
    "Couldn't read archive member: unknown method ",
    "Couldn't read archive member: header damaged",
    "Couldn't read archive member: larger than 32 MiB",
    "Couldn't read archive: ",
    "not an LHA archive",
    "holds no slave",
};

/// What of an archive is inspected: besides its ".slave" members, with `every_member`, every
/// other member of at most `every_member_bound` bytes, of which those that are slaves or cannot
/// be read are listed.
struct ArchiveOptions {
    RecordChecksums checksums;
    bool every_member = false;
    std::uint64_t every_member_bound = 0;
    /// Where set, called with each member read whole (its path in the archive, its `size`
    /// bytes and a zero byte after them) before its record is made; it may change the bytes, and
    /// returns false to end the archive there, with no record of that member. The page makes a
    /// member's report through it.
    std::function<bool(const std::string& member, unsigned char* bytes, std::size_t size)>
        take_member;
    /// Where set, called before a member is decompressed with the bytes its header gives; it
    /// returns false to end the archive there, with no record of that member. A reader ahead
    /// of the inspection holds an archive's bytes to its bound through it.
    std::function<bool(std::uint64_t length)> member_room;
};

/// Called with each record in the archive's order; returns false to end the archive at once.
using ArchiveGive = std::function<bool(const SlaveRecord&)>;

/// Gives the records of the archive `path` just opened as `file` (null where it could not be
/// opened, errno saying why), which it closes. False when `give` ended it.
bool records_of_archive(const std::string& path, std::FILE* file, const ArchiveOptions& options,
                        const ArchiveGive& give);

/// True when the file `file`, at its start, reads as an LHA archive with a first member; it is
/// left at its start. A file that cannot be measured, such as a pipe, is not read and is none.
bool is_lha_archive(std::FILE* file);

#endif
