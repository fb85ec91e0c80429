// record.h - the record of one file that pellmor-scan lists: its fields, their names and
// meanings, and how a record is rendered from the inspection that the report renders.
//
// A record holds every field of the file as a value of its own: a number, a text in UTF-8 (the
// slave's ISO-8859-1 texts are converted), the path's own bytes, or a list. A field the header's
// version does not have is absent; a text the header gives as absent (offset 0) is null. Texts
// and the kickstart table are bounded, so that no crafted slave makes one record large; the
// fields cut by a bound are named in the field `cut`.
#ifndef PELLMOR_SCAN_RECORD_H
#define PELLMOR_SCAN_RECORD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "scan/text.h"
#include "slave/inspection.h"
#include "slave/load.h"

/// Every field of a record, in the order the JSON objects and the field table list them.
enum FieldId {
    FIELD_PATH,
    FIELD_MEMBER,
    FIELD_MEMBER_METHOD,
    FIELD_OUTCOME,
    FIELD_REASON,
    FIELD_SIZE,
    FIELD_CRC32,
    FIELD_SHA1,
    FIELD_QUANDEL_VERSION,
    FIELD_FLAGS,
    FIELD_FLAG_TEXTS,
    FIELD_BASE_MEMORY,
    FIELD_FAKE_EXEC,
    FIELD_GAME_LOADER,
    FIELD_GAME_LOADER_OFFSET,
    FIELD_SUBDIR,
    FIELD_FILES_NOT_CACHED,
    FIELD_DEBUG_KEY,
    FIELD_DEBUG_KEY_CODE,
    FIELD_EXIT_KEY,
    FIELD_EXIT_KEY_CODE,
    FIELD_EXPANSION_MEMORY,
    FIELD_EXPANSION_OPTIONAL,
    FIELD_KICKSTART_SIZE,
    FIELD_KICKSTART_NAMES,
    FIELD_KICKSTART_RELEASES,
    FIELD_KICKSTART_CRCS,
    FIELD_KICKSTART_NEEDED,
    FIELD_TITLE,
    FIELD_COPYRIGHT,
    FIELD_INFO,
    FIELD_VERSION_STRING,
    FIELD_CUT,
    FIELD_COUNT,
};

/// How the items of a list are written where a list is one text (TSV, CSV, the table).
enum ItemForm {
    ITEMS_PLAIN,   ///< each item as it is
    ITEMS_QUOTED,  ///< each between single quotes, as the report shows names: 'kick34005.A500'
    ITEMS_HEX,     ///< each number in hexadecimal after '$', as the report shows checksums
};

/// One field: its name, what it means, how its list items are joined where it is a list, and
/// whether the table may cut its values to fit the terminal (a text of any length) or shows
/// them whole (a number, a key, a word of few letters).
struct Field {
    const char* name;
    const char* meaning;
    const char* separator;
    ItemForm items;
    bool may_cut;
};

/// The field table, which the writers, the usage text and the manual page share.
inline constexpr Field FIELDS[FIELD_COUNT] = {
    {"path", "the file's path, as given or as found in the walk", "", ITEMS_PLAIN, true},
    {"member", "the member's path in its archive; empty for a file", "", ITEMS_PLAIN, true},
    {"member_method", "the member's method of compression: -lh5-", "", ITEMS_PLAIN, false},
    {"outcome", "slave, not-a-slave or unreadable", "", ITEMS_PLAIN, false},
    {"reason", "why a file or member could not be read, or an archive lists no slave", "",
     ITEMS_PLAIN, true},
    {"size", "the file's size in bytes; a member's, unpacked", "", ITEMS_PLAIN, false},
    {"crc32", "the CRC-32 of the file's bytes, as eight hexadecimal digits", "", ITEMS_PLAIN,
     false},
    {"sha1", "the SHA-1 of the file's bytes, as forty hexadecimal digits", "", ITEMS_PLAIN, false},
    {"quandel_version", "the Quandel version the slave needs", "", ITEMS_PLAIN, false},
    {"flags", "the header's word of flags", "", ITEMS_PLAIN, false},
    {"flag_texts", "the meaning of each flag that is set", "; ", ITEMS_PLAIN, true},
    {"base_memory", "the base memory the slave needs, in bytes", "", ITEMS_PLAIN, false},
    {"fake_exec", "where a fake Exec is installed; 0 for none", "", ITEMS_PLAIN, false},
    {"game_loader", "the game loader's offset from the header", "", ITEMS_PLAIN, false},
    {"game_loader_offset", "the game loader's offset from the start of the file", "", ITEMS_PLAIN,
     false},
    {"subdir", "the subdirectory for the game's files", "", ITEMS_PLAIN, true},
    {"files_not_cached", "the files not to be cached", "", ITEMS_PLAIN, true},
    {"debug_key", "the debug key's name", "", ITEMS_PLAIN, false},
    {"debug_key_code", "the debug key's raw key code", "", ITEMS_PLAIN, false},
    {"exit_key", "the exit (quit) key's name", "", ITEMS_PLAIN, false},
    {"exit_key_code", "the exit key's raw key code", "", ITEMS_PLAIN, false},
    {"expansion_memory", "the expansion memory the slave asks for, in bytes; 0 for none", "",
     ITEMS_PLAIN, false},
    {"expansion_optional", "true when the expansion memory is optional, else false", "",
     ITEMS_PLAIN, false},
    {"kickstart_size", "the size of the kickstart image, in bytes", "", ITEMS_PLAIN, false},
    {"kickstart_names", "the names of the kickstart images", " ", ITEMS_QUOTED, true},
    {"kickstart_releases", "the Kickstart release each of those names stands for", " ",
     ITEMS_QUOTED, true},
    {"kickstart_crcs", "the checksums of the kickstart images", " ", ITEMS_HEX, true},
    {"kickstart_needed", "the kickstart versions whose markers the file holds", " ", ITEMS_PLAIN,
     false},
    {"title", "the slave's name", "", ITEMS_PLAIN, true},
    {"copyright", "the slave's copyright text", "", ITEMS_PLAIN, true},
    {"info", "the slave's info text; its 0xFF bytes are line breaks", "", ITEMS_PLAIN, true},
    {"version_string", "the version string found in the file", "", ITEMS_PLAIN, true},
    {"cut", "the fields cut short by the bounds", " ", ITEMS_PLAIN, true},
};

/// The most bytes of one text of the slave that a record holds, before UTF-8.
inline constexpr std::size_t TEXT_BOUND = 4096;

/// The most kickstart table entries that a record holds.
inline constexpr std::size_t KICKSTART_ENTRY_BOUND = 64;

/// What a file turned out to be.
enum Outcome {
    OUTCOME_SLAVE,
    OUTCOME_NOT_A_SLAVE,
    OUTCOME_UNREADABLE,
};

/// The field outcome's texts, by Outcome.
inline constexpr const char* OUTCOME_NAMES[] = {"slave", "not-a-slave", "unreadable"};

enum ValueKind {
    VALUE_ABSENT,   ///< a field this file or its header's version does not have
    VALUE_NULL,     ///< a text the header gives as absent
    VALUE_NUMBER,   ///< `number`
    VALUE_BOOLEAN,  ///< `number`, 0 or 1
    VALUE_TEXT,     ///< `text`, UTF-8
    VALUE_PATH,     ///< `text`, the path's bytes as they are, which need not be UTF-8
    VALUE_TEXTS,    ///< `items`, each UTF-8
    VALUE_NUMBERS,  ///< `numbers`
};

struct Value {
    ValueKind kind = VALUE_ABSENT;
    std::uint64_t number = 0;
    Text text;
    List<Text> items;
    List<std::uint64_t> numbers;
};

/// The record of one file: its outcome and the value of every field.
struct SlaveRecord {
    Outcome outcome = OUTCOME_UNREADABLE;
    Value values[FIELD_COUNT];
};

/// Which checksums of the file's bytes a record holds. Each is a pass over every byte, so a
/// record takes only those its output shows; the others are absent.
struct RecordChecksums {
    bool crc32 = false;
    bool sha1 = false;
};

/// The field named by the `n` bytes at `name`, or FIELD_COUNT when no field has that name.
FieldId field_named(const char* name, std::size_t n);

/// Makes `record` the empty record of a new file, keeping the memory its values had.
void clear_record(SlaveRecord* record);

/// Each record_of_ function below has a fill_ form, which makes the record in `record`, empty as
/// made or as clear_record leaves it, rather than giving it back: the Amiga's stack has no room
/// for a record.
void fill_record_of_inspection(SlaveRecord* record, const Text& path, const Inspection& inspection);
void fill_record_of_failure(SlaveRecord* record, const Text& path, LoadResult result,
                            const SlaveFile& slave);
void fill_record_of_folder_failure(SlaveRecord* record, const Text& path, bool loop, int error);
void fill_record_of_loaded(SlaveRecord* record, const Text& path, unsigned char* buffer,
                           std::size_t size, RecordChecksums checksums);
void fill_record_of_reason(SlaveRecord* record, const Text& path, Outcome outcome,
                           const Text& reason);
void fill_record_of_opened(SlaveRecord* record, const Text& path, std::FILE* file,
                           RecordChecksums checksums);

/// The record of the file `path` rendered from its inspection, within the record's bounds.
SlaveRecord record_of_inspection(const Text& path, const Inspection& inspection);

/// The record of the file `path` that could not be loaded: `result` says why, and `slave` holds
/// its size when it was measured.
SlaveRecord record_of_failure(const Text& path, LoadResult result, const SlaveFile& slave);

/// The record of the folder `path` that a walk passed over: unreadable, with no size, its reason
/// "folder loop" where it is already on the way down to it (`loop`), else "Couldn't read folder: "
/// and the system's words for `error`.
SlaveRecord record_of_folder_failure(const Text& path, bool loop, int error);

/// The record of the file `path` whose `size` bytes are loaded at `buffer`, a zero byte after
/// them, as the loader leaves them: its `checksums` taken of those bytes, inspected and
/// rendered. The inspection may change the bytes.
SlaveRecord record_of_loaded(const Text& path, unsigned char* buffer, std::size_t size,
                             RecordChecksums checksums = {});

/// The record of the file `path` listed with `outcome` for `reason` alone, without a size.
SlaveRecord record_of_reason(const Text& path, Outcome outcome, const Text& reason);

/// The record of the file `path` just opened as `file` (null where it could not be opened,
/// errno saying why): loaded with the loader the report uses, its `checksums` taken of the
/// loaded bytes, inspected and rendered; the file and its buffer are given back.
SlaveRecord record_of_opened(const Text& path, std::FILE* file, RecordChecksums checksums = {});

/// Opens and loads the file at `path` with the loader the report uses, makes its record with
/// `checksums` and gives the file and its buffer back.
SlaveRecord record_of_file(const Text& path, RecordChecksums checksums = {});

#endif
