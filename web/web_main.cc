// web_main.cc - the page's entry into the program: the banner, the record of one file, the
// report of one file, and the pieces of the exports that stand around the records.
//
// The page's worker mounts a batch of chosen files, changes into the folder of each in turn and
// calls these with the file's bare name and its path within what was given; names and paths
// come on the heap. A file's records, one for a file and one a row of an LHA archive as
// pellmor-scan lists it, are written by pellmor-scan's writers into texts the page keeps: the
// table's cells, shown, and each record's TSV line, CSV line and JSON object, raw. An export is
// then the writers' start, the records' texts in the walk order, and the writers' end. A report,
// which a crafted slave makes as long as it likes, is made only for the row the page opens, by
// inspecting the file again, or by reading its archive again to that row's member; it goes to
// standard output, which the worker has made its own bounded device.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "display/display.h"
#include "scan/archive.h"
#include "scan/record.h"
#include "scan/walk.h"
#include "scan/writers.h"
#include "slave/file_access.h"
#include "slave/inspect.h"
#include "slave/load.h"
#include "slave/report.h"

namespace {

// The texts of a record, by their place in `RecordTexts::texts`.
enum ResultText {
    TEXT_CELLS,  ///< the table's cells, shown as a terminal shows them, a tab between them
    TEXT_TSV,
    TEXT_CSV,
    TEXT_JSON,
    TEXT_COUNT,
};

constexpr Format EXPORTS[] = {FORMAT_TSV, FORMAT_CSV, FORMAT_JSON};

struct RecordTexts {
    Outcome outcome = OUTCOME_UNREADABLE;
    std::string texts[TEXT_COUNT];
};

// The last file's records, which are several where it is an archive, and where the last
// report's Exit key line starts.
struct Result {
    long exit_key_line = -1;
    bool archive = false;
    std::vector<RecordTexts> records;
};

Result last;

const std::vector<FieldId> DEFAULT_FIELDS(std::begin(DEFAULT_COLUMNS), std::end(DEFAULT_COLUMNS));

// Every checksum that one of the exports writes, the same for every file; the JSON export holds
// them all.
const RecordChecksums EXPORT_CHECKSUMS = [] {
    RecordChecksums checksums;
    for (const Format format : EXPORTS) {
        const RecordChecksums written =
            checksums_written(make_writer(nullptr, format, DEFAULT_FIELDS, DISPLAY_BYTES, 0));
        checksums.crc32 = checksums.crc32 || written.crc32;
        checksums.sha1 = checksums.sha1 || written.sha1;
    }
    return checksums;
}();

// What `write` writes through a writer of `format` to a stream in memory; `records` is how many
// records the writer has written before, which the JSON writer parts its objects by.
template <typename Write>
std::string written(Format format, std::size_t records, Write write) {
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    if (out == nullptr)
        return std::string();
    Writer writer = make_writer(out, format, DEFAULT_FIELDS, DISPLAY_BYTES, 0);
    writer.records = records;
    write(&writer);
    std::fclose(out);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

// Adds the texts of `record` to the last file's; `first` says whether it is the first of the
// exports.
void keep_record(const SlaveRecord& record, bool first) {
    RecordTexts& kept = last.records.emplace_back();
    kept.outcome = record.outcome;
    std::string& cells = kept.texts[TEXT_CELLS];
    for (std::size_t k = 0; k < DEFAULT_FIELDS.size(); ++k) {
        if (k > 0)
            cells += '\t';
        cells += cell_value(record, DEFAULT_FIELDS[k], DISPLAY_UTF8);
    }
    const auto one = [&](Writer* w) { write_record(w, record); };
    kept.texts[TEXT_TSV] = written(FORMAT_TSV, 0, one);
    kept.texts[TEXT_CSV] = written(FORMAT_CSV, 0, one);
    kept.texts[TEXT_JSON] = written(FORMAT_JSON, first ? 0 : 1, one);
}

void start_result(bool archive) {
    last.archive = archive;
    last.records.clear();
}

// The member's name as `pellmor` shows it after `lhasa x` has unpacked it: its bare name, as
// any file's report has.
std::string bare_name(const std::string& member) {
    const std::size_t slash = member.rfind('/');
    return slash == std::string::npos ? member : member.substr(slash + 1);
}

}  // namespace

extern "C" {

/// Sends standard output to `device`, the worker's device that holds a report; false when it
/// cannot be opened.
EMSCRIPTEN_KEEPALIVE int pellmor_use_output(const char* device) {
    return std::freopen(device, "w", stdout) != nullptr;
}

/// Writes out what standard output still holds where an exception stopped the program before it
/// did, so that the worker can drop it with the rest of that report.
EMSCRIPTEN_KEEPALIVE void pellmor_flush_output() {
    std::fflush(stdout);
    std::clearerr(stdout);
}

/// The banner line and the empty line after it, as the program starts everything it prints.
EMSCRIPTEN_KEEPALIVE const char* pellmor_banner() {
    return BANNER;
}

/// Prints `path` to standard output as a table cell shows it.
EMSCRIPTEN_KEEPALIVE void pellmor_show_path(const char* path) {
    const std::size_t n = std::strlen(path);
    std::string shown(MOST_SHOWN_PER_BYTE * n, '\0');
    shown.resize(show_cell(path, n, DISPLAY_UTF8, shown.data()));
    std::clearerr(stdout);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
}

/// Makes the records of the file `name` in the current folder under `path`, as pellmor-scan
/// lists it when named: one for a file, and for a file named as an LHA archive one a member
/// that is a slave or cannot be read, or one for the archive. Returns how many. `first` says
/// whether the file's first record is the first of the exports.
EMSCRIPTEN_KEEPALIVE int pellmor_record(const char* name, const char* path, int first) {
    const bool archive = has_archive_name(name, std::strlen(name));
    start_result(archive);
    errno = 0;
    if (!archive) {
        keep_record(record_of_opened(path, open_slave_file(name), EXPORT_CHECKSUMS), first != 0);
        return 1;
    }
    ArchiveOptions options;
    options.checksums = EXPORT_CHECKSUMS;
    records_of_archive(path, open_slave_file(name), options, [&](const SlaveRecord& record) {
        keep_record(record, first != 0 && last.records.empty());
        return true;
    });
    return static_cast<int>(last.records.size());
}

/// Prints the report of the row `row` (from 0) of the archive `name` in the current folder, as
/// pellmor-scan lists its rows: a member's as `pellmor` prints it for the member unpacked, and
/// for a row that has no bytes to inspect, its reason. Returns the program's exit status for it.
EMSCRIPTEN_KEEPALIVE int pellmor_member_report(const char* name, int row) {
    std::clearerr(stdout);
    last.exit_key_line = -1;
    ExitStatus status = EXIT_FAILED;
    bool reported = false;
    int given = 0;
    ArchiveOptions options;
    options.take_member = [&](const std::string& member, unsigned char* bytes, std::size_t size) {
        if (given != row)
            return true;
        status =
            inspect_buffer(stdout, bytes, size, bare_name(member).c_str(), &last.exit_key_line);
        reported = true;
        return false;
    };
    errno = 0;
    records_of_archive(name, open_slave_file(name), options, [&](const SlaveRecord& record) {
        if (given++ != row)
            return true;
        // A damaged header's method may hold any byte: the reason is shown as a name is.
        print_path(stdout, record.values[FIELD_REASON].text.c_str());
        std::fputs("\n\n", stdout);
        status = record.outcome == OUTCOME_NOT_A_SLAVE ? EXIT_NOT_A_SLAVE : EXIT_FAILED;
        reported = true;
        return false;
    });
    // An archive changed since its rows were made may end before the row.
    if (!reported)
        std::fputs("Couldn't read archive member: the archive has changed\n\n", stdout);
    std::fflush(stdout);
    return status;
}

/// Prints what `pellmor NAME` prints after the banner for the file `name` in the current folder
/// and returns the program's exit status for it. A write that fails, as one past the page's
/// limit does, ends the report there.
EMSCRIPTEN_KEEPALIVE int pellmor_report(const char* name) {
    std::clearerr(stdout);
    const ExitStatus status = inspect_slave(stdout, name, &last.exit_key_line);
    std::fflush(stdout);
    return status;
}

/// Makes the record of the file of `size` bytes under `path` that the page could not have the
/// program read, as one whose read failed with an I/O error.
EMSCRIPTEN_KEEPALIVE void pellmor_unreadable(const char* path, double size, int first) {
    start_result(false);
    SlaveFile slave;
    slave.measured = static_cast<std::int64_t>(size);
    keep_record(record_of_failure(path, {LOAD_READ_FAILED, EIO}, slave), first != 0);
}

/// Where the last report's Exit key line starts, in bytes from its first, or -1 where it has
/// none.
EMSCRIPTEN_KEEPALIVE long pellmor_exit_key_line() {
    return last.exit_key_line;
}

/// Whether the last file was read as an archive, whose every row's report is its member's.
EMSCRIPTEN_KEEPALIVE int pellmor_result_archive() {
    return last.archive;
}

/// The Outcome of the last file's record `record`, its text `which` (a ResultText) and that
/// text's size in bytes.
EMSCRIPTEN_KEEPALIVE int pellmor_result_outcome(int record) {
    return last.records[record].outcome;
}
EMSCRIPTEN_KEEPALIVE const char* pellmor_result_text(int record, int which) {
    return last.records[record].texts[which].data();
}
EMSCRIPTEN_KEEPALIVE std::size_t pellmor_result_size(int record, int which) {
    return last.records[record].texts[which].size();
}

/// Writes to standard output what the export `format` (0 TSV, 1 CSV, 2 JSON) holds before its
/// records, when `end` is 0, or after them.
EMSCRIPTEN_KEEPALIVE void pellmor_export_frame(int format, int end) {
    const auto frame = [&](Writer* w) {
        if (end != 0)
            write_end(w);
        else
            write_start(w);
    };
    const std::string text = written(EXPORTS[format], end != 0 ? 1 : 0, frame);
    std::clearerr(stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
}
