// archive.cc - the records of an LHA archive's slave members, read with lhasa over the open
// file.
//
// lhasa reads the headers and decodes; this file gives it the file as a stream that counts what
// it reads, so that where lhasa only says that no further member could be read, the stream
// tells an archive's clean end from one cut short or a damaged header.
#include "scan/archive.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "host/system_errors.h"
#include "scan/walk.h"
#include "slave/load.h"

extern "C" {
#include "lhasa.h"
}

namespace {

static_assert(MEMBER_SIZE_LIMIT == std::uint64_t{32} << 20,
              "ARCHIVE_REASONS names the member size limit");

// lhasa's method for folders, which hold no bytes.
constexpr char FOLDER_METHOD[] = "-lhd-";

// The bytes a member is read in; a member's buffer grows by what each read gives.
constexpr std::size_t READ_CHUNK = 64 * 1024;

// The bytes the archive is read ahead by. The file is opened unbuffered, as a slave is read in
// one read, and lhasa asks for a header's fields and a member's bits a few bytes at a time; a
// small block keeps the bytes read past a header, of a member that is then passed over, few.
constexpr std::size_t READ_AHEAD = 4096;

// The archive as lhasa reads it: the open file, its size where it could be measured (else -1),
// and what the reads have met so far.
struct ArchiveInput {
    std::FILE* file = nullptr;
    std::int64_t size = -1;
    std::uint64_t offset = 0;  // bytes given to lhasa or skipped from the start
    // The bytes read from the file and not yet given, ahead[next] to ahead[end - 1].
    unsigned char ahead[READ_AHEAD];
    std::size_t next = 0;
    std::size_t end = 0;
    // Where the last member's data ended, which is where the next header starts, and the first
    // bytes read from there: an LHA header's length byte then its method, "-lh5-".
    std::uint64_t header_start = 0;
    unsigned char header_lead[7] = {};
    std::size_t header_lead_size = 0;
    bool short_read = false;   // a read gave fewer bytes than asked: the file has ended
    bool skip_failed = false;  // a skip would have gone past the file's end
    int error = 0;             // the system's error of a read that failed
};

void note_header_lead(ArchiveInput* in, const unsigned char* bytes, std::size_t n) {
    const std::uint64_t start = in->offset;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t at = start + i - in->header_start;
        if (start + i < in->header_start || at >= sizeof in->header_lead)
            continue;
        in->header_lead[at] = bytes[i];
        if (at + 1 > in->header_lead_size)
            in->header_lead_size = static_cast<std::size_t>(at + 1);
    }
}

// Gives `n` bytes from what is read ahead, then from the file: a large read straight into
// `buf`, a small one through the block read ahead.
int input_read(void* handle, void* buf, std::size_t n) {
    auto* in = static_cast<ArchiveInput*>(handle);
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t got = 0;
    bool failed = false;
    while (got < n) {
        if (in->next == in->end) {
            in->next = in->end = 0;
            if (n - got >= READ_AHEAD) {
                const std::size_t direct = std::fread(out + got, 1, n - got, in->file);
                got += direct;
                failed = direct == 0 || got < n;
                break;
            }
            in->end = std::fread(in->ahead, 1, READ_AHEAD, in->file);
            if (in->end == 0) {
                failed = true;
                break;
            }
        }
        const std::size_t step = n - got < in->end - in->next ? n - got : in->end - in->next;
        std::memcpy(out + got, in->ahead + in->next, step);
        in->next += step;
        got += step;
    }
    if (failed && got < n) {
        in->short_read = true;
        if (std::ferror(in->file)) {
            in->error = errno != 0 ? errno : EIO;
            return -1;
        }
    }
    note_header_lead(in, out, got);
    in->offset += got;
    return static_cast<int>(got);
}

// Past a member that is not inspected: within what is read ahead, else by a seek where the file
// has one, else by reading.
int input_skip(void* handle, std::size_t n) {
    auto* in = static_cast<ArchiveInput*>(handle);
    if (in->size >= 0 && in->offset + n > static_cast<std::uint64_t>(in->size)) {
        in->skip_failed = true;
        return 0;
    }
    // The next header starts where this member's data ends.
    in->header_lead_size = 0;
    const std::size_t held = in->end - in->next;
    if (n <= held) {
        in->next += n;
        in->offset += n;
        in->header_start = in->offset;
        return 1;
    }
    // The file stands at the end of what was read ahead.
    in->next = in->end = 0;
    in->offset += held;
    n -= held;
    if (in->size >= 0 && n <= static_cast<std::size_t>(LONG_MAX) &&
        std::fseek(in->file, static_cast<long>(n), SEEK_CUR) == 0) {
        in->offset += n;
        in->header_start = in->offset;
        return 1;
    }
    unsigned char room[4096];
    while (n > 0) {
        const std::size_t step = n < sizeof room ? n : sizeof room;
        const std::size_t got = std::fread(room, 1, step, in->file);
        in->offset += got;
        if (got < step) {
            in->short_read = true;
            in->skip_failed = true;
            if (std::ferror(in->file))
                in->error = errno != 0 ? errno : EIO;
            return 0;
        }
        n -= step;
    }
    in->header_start = in->offset;
    return 1;
}

// The file is the caller's to close.
void input_close(void*) {}

constexpr LHAInputStreamType INPUT_TYPE = {input_read, input_skip, input_close};

// The CRC-16 that LHA headers hold of a member's bytes: polynomial 0x8005, reflected, from 0;
// eight bytes a step through eight tables, as the CRC-32 of the records is taken, since every
// byte of a slave member is taken through it. The tables are made at the first use rather than
// by the compiler: as 4 KiB of data they would weigh on the web page, which carries this code.
struct Crc16Tables {
    std::uint16_t after[8][256];  // a byte's CRC followed by that many zero bytes
};

Crc16Tables crc16_tables() {
    Crc16Tables t;
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        t.after[0][byte] = static_cast<std::uint16_t>(crc);
    }
    for (int k = 1; k < 8; ++k)
        for (unsigned byte = 0; byte < 256; ++byte) {
            const unsigned crc = t.after[k - 1][byte];
            t.after[k][byte] = static_cast<std::uint16_t>((crc >> 8) ^ t.after[0][crc & 0xFF]);
        }
    return t;
}

std::uint16_t crc16_update(std::uint16_t crc, const unsigned char* bytes, std::size_t n) {
    static const Crc16Tables tables = crc16_tables();
    const auto& t = tables.after;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const unsigned first = crc ^ (bytes[i] | bytes[i + 1] << 8);
        crc = static_cast<std::uint16_t>(
            t[7][first & 0xFF] ^ t[6][first >> 8] ^ t[5][bytes[i + 2]] ^ t[4][bytes[i + 3]] ^
            t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]]);
    }
    for (; i < n; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

// lhasa's reader over an archive, given back on every road out.
struct ArchiveReader {
    LHAInputStream* stream = nullptr;
    LHAReader* reader = nullptr;
    ~ArchiveReader() {
        if (reader != nullptr)
            lha_reader_free(reader);
        if (stream != nullptr)
            lha_input_stream_free(stream);
    }
};

bool open_reader(ArchiveInput* in, ArchiveReader* r) {
    r->stream = lha_input_stream_new(&INPUT_TYPE, in);
    if (r->stream == nullptr)
        return false;
    r->reader = lha_reader_new(r->stream);
    if (r->reader == nullptr)
        return false;
    // Folders are members like others, given where they stand in the archive.
    lha_reader_set_dir_policy(r->reader, LHA_READER_DIR_PLAIN);
    return true;
}

// A method's five bytes, which a damaged header may fill with any, as UTF-8 from ISO-8859-1.
std::string method_text(const char* method) {
    std::string text;
    for (std::size_t i = 0; i < 5 && method[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(method[i]);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

void set_member(SlaveRecord* record, const std::string& member, const std::string& method) {
    record->values[FIELD_MEMBER].kind = VALUE_PATH;
    record->values[FIELD_MEMBER].text = member;
    if (!method.empty()) {
        record->values[FIELD_MEMBER_METHOD].kind = VALUE_TEXT;
        record->values[FIELD_MEMBER_METHOD].text = method;
    }
}

SlaveRecord reason_record(const std::string& path, Outcome outcome, ArchiveReason reason,
                          const std::string& detail, const std::string& member,
                          const std::string& method) {
    SlaveRecord record = record_of_reason(path, outcome, ARCHIVE_REASONS[reason] + detail);
    if (!member.empty())
        set_member(&record, member, method);
    return record;
}

// The member's path as stored: lhasa gives its folders with '/' after each, then its name.
std::string member_name(const LHAFileHeader* header) {
    std::string name = header->path != nullptr ? header->path : "";
    if (header->filename != nullptr)
        name += header->filename;
    return name;
}

// Why lhasa found no further header, once its data before it has been passed: none at a clean
// end (the file's end, or the zero length byte that ends an archive), else a record of the cause.
bool failed_at_end(const ArchiveInput& in, ArchiveReason* reason) {
    if (in.error != 0) {
        *reason = ARCHIVE_READ_FAILED;
        return true;
    }
    if (in.skip_failed) {
        *reason = ARCHIVE_TRUNCATED;
        return true;
    }
    if (in.header_lead_size == 0 || in.header_lead[0] == 0)
        return false;
    *reason = in.short_read ? ARCHIVE_TRUNCATED : ARCHIVE_HEADER_DAMAGED;
    return true;
}

// Decompresses the current member into `bytes`, at most `limit` of them, checking its CRC-16.
// False with the reason where it cannot be had.
bool read_member(LHAReader* reader, const LHAFileHeader* header, ArchiveInput* in,
                 std::uint64_t limit, std::vector<unsigned char>* bytes, ArchiveReason* reason) {
    if (in->size >= 0 &&
        in->offset + header->compressed_length > static_cast<std::uint64_t>(in->size)) {
        *reason = ARCHIVE_TRUNCATED;
        return false;
    }
    if (header->length > limit) {
        *reason = ARCHIVE_TOO_LARGE;
        return false;
    }
    // Room for the bytes the header gives and the loader's zero byte after them, so that a
    // large member is held once and not in a buffer grown to twice its size.
    bytes->reserve(static_cast<std::size_t>(header->length) + 1);
    std::uint16_t crc = 0;
    unsigned char chunk[READ_CHUNK];
    for (;;) {
        const std::size_t got = lha_reader_read(reader, chunk, sizeof chunk);
        if (got == 0)
            break;
        // Held to the limit as the bytes come, whatever the header said.
        if (bytes->size() + got > limit) {
            *reason = ARCHIVE_TOO_LARGE;
            return false;
        }
        crc = crc16_update(crc, chunk, got);
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    if (in->error != 0) {
        *reason = ARCHIVE_READ_FAILED;
        return false;
    }
    if (bytes->size() == header->length && crc == header->crc)
        return true;
    *reason = in->short_read ? ARCHIVE_TRUNCATED : ARCHIVE_CRC_ERROR;
    return false;
}

}  // namespace

bool records_of_archive(const std::string& path, std::FILE* file, const ArchiveOptions& options,
                        const ArchiveGive& give) {
    if (file == nullptr) {
        SlaveFile none;
        return give(record_of_failure(path, LoadResult{LOAD_OPEN_FAILED, errno}, none));
    }
    ArchiveInput in;
    in.file = file;
    LoadResult measured;
    in.size = file_size(file, &measured);
    ArchiveReader r;
    bool listed = false;
    bool going = true;
    auto list = [&](const SlaveRecord& record) {
        listed = true;
        going = give(record);
        return going;
    };
    if (!open_reader(&in, &r)) {
        std::fclose(file);
        return list(record_of_reason(
            path, OUTCOME_UNREADABLE,
            ARCHIVE_REASONS[ARCHIVE_READ_FAILED] + std::string(system_error_text(ENOMEM))));
    }
    bool any_member = false;
    bool member_cut = false;
    std::string last_member, last_method;
    for (;;) {
        const LHAFileHeader* header = lha_reader_next_file(r.reader);
        if (header == nullptr)
            break;
        any_member = true;
        last_member = member_name(header);
        last_method = method_text(header->compress_method);
        if (std::strcmp(header->compress_method, FOLDER_METHOD) == 0 ||
            header->symlink_target != nullptr)
            continue;
        const bool named_slave = has_slave_name(last_member.data(), last_member.size());
        if (!named_slave && (!options.every_member || header->length > options.every_member_bound))
            continue;
        // A member whose method lhasa does not know is never decoded; its data is passed.
        if (lha_decoder_for_name(const_cast<char*>(header->compress_method)) == nullptr) {
            if (!list(reason_record(path, OUTCOME_UNREADABLE, ARCHIVE_UNKNOWN_METHOD, last_method,
                                    last_member, last_method)))
                break;
            continue;
        }
        if (options.member_room && !options.member_room(header->length)) {
            going = false;
            break;
        }
        std::vector<unsigned char> bytes;
        ArchiveReason reason;
        if (!read_member(r.reader, header, &in,
                         named_slave ? MEMBER_SIZE_LIMIT : options.every_member_bound, &bytes,
                         &reason)) {
            const std::string detail =
                reason == ARCHIVE_READ_FAILED ? system_error_text(in.error) : "";
            if (!list(reason_record(path, OUTCOME_UNREADABLE, reason, detail, last_member,
                                    last_method)))
                break;
            // Past data cut short or unreadable, no further header can be found.
            if (reason == ARCHIVE_TRUNCATED || reason == ARCHIVE_READ_FAILED) {
                member_cut = true;
                break;
            }
            continue;
        }
        // The loader's buffer ends in a zero byte, so that every text ends inside it.
        const std::size_t size = bytes.size();
        bytes.push_back(0);
        if (options.take_member && !options.take_member(last_member, bytes.data(), size)) {
            going = false;
            break;
        }
        SlaveRecord record = record_of_loaded(path, bytes.data(), size, options.checksums);
        set_member(&record, last_member, last_method);
        if (!named_slave && record.outcome == OUTCOME_NOT_A_SLAVE)
            continue;
        if (!list(record))
            break;
    }
    if (going && !member_cut) {
        ArchiveReason reason;
        if (!any_member && in.error == 0 &&
            !(in.header_lead_size >= 7 && in.header_lead[2] == '-' && in.header_lead[6] == '-') &&
            !(in.header_lead_size >= 1 && in.header_lead[0] == 0)) {
            list(reason_record(path, OUTCOME_NOT_A_SLAVE, ARCHIVE_NOT_LHA, "", "", ""));
        } else if (failed_at_end(in, &reason)) {
            // Data cut short belongs to the member before; a header, to no member yet.
            const bool in_data = in.skip_failed;
            list(reason_record(path, OUTCOME_UNREADABLE, reason,
                               reason == ARCHIVE_READ_FAILED ? system_error_text(in.error) : "",
                               in_data ? last_member : "", in_data ? last_method : ""));
        }
    }
    if (going && !listed)
        list(reason_record(path, OUTCOME_NOT_A_SLAVE, ARCHIVE_NO_SLAVE, "", "", ""));
    std::fclose(file);
    return going;
}

bool is_lha_archive(std::FILE* file) {
    ArchiveInput in;
    in.file = file;
    LoadResult measured;
    in.size = file_size(file, &measured);
    // Only a file that can be measured, and so read again from its start: a pipe's bytes are
    // the report's, and no more of them are waited for.
    if (in.size < 0)
        return false;
    bool found = false;
    {
        ArchiveReader r;
        found = open_reader(&in, &r) && lha_reader_next_file(r.reader) != nullptr;
    }
    std::clearerr(file);
    std::rewind(file);
    return found;
}
