// record.cc - the record of one file that pellmor-scan lists, rendered from the inspection that
// the report renders.
//
// Only the form differs from the report: values instead of lines, each text converted to UTF-8
// and bounded, the kickstart table cut at its bound.
#include "scan/record.h"

#include <cerrno>
#include <cstring>

#include "host/system_errors.h"
#include "scan/checksums.h"
#include "slave/break_check.h"
#include "slave/file_access.h"
#include "slave/key_names.h"
#include "slave/kickstart_releases.h"

namespace {

// A record being filled in, and which of its fields were cut by a bound.
struct RecordDraft {
    SlaveRecord& record;
    bool cut[FIELD_COUNT] = {};
};

void set_number(RecordDraft* d, FieldId field, std::uint64_t number) {
    Value& v = d->record.values[field];
    v.kind = VALUE_NUMBER;
    v.number = number;
}

void set_word(RecordDraft* d, FieldId field, const char* word) {
    Value& v = d->record.values[field];
    v.kind = VALUE_TEXT;
    v.text = word;
}

// `utf8` made the ISO-8859-1 text at `text` in UTF-8, at most TEXT_BOUND of its bytes; `cut` tells
// whether it was longer.
void set_utf8_of_latin1(Text* utf8, const char* text, bool* cut) {
    const std::size_t n = strnlen(text, TEXT_BOUND + 1);
    *cut = n > TEXT_BOUND;
    const std::size_t kept = *cut ? TEXT_BOUND : n;
    utf8->clear();
    utf8->reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            *utf8 += static_cast<char>(c);
        } else {
            *utf8 += static_cast<char>(0xC0 | (c >> 6));
            *utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

// A text of the slave: absent where the header's version lacks it, null where the header gives
// it as absent.
void set_text(RecordDraft* d, FieldId field, SlaveText text) {
    // A text of 4 KiB takes a 68000 a good part of a second; once a Ctrl-C has come the record
    // is never written.
    if (!text.present || break_requested())
        return;
    Value& v = d->record.values[field];
    if (text.text == nullptr) {
        v.kind = VALUE_NULL;
        return;
    }
    bool cut = false;
    v.kind = VALUE_TEXT;
    set_utf8_of_latin1(&v.text, text.text, &cut);
    d->cut[field] = d->cut[field] || cut;
}

void set_key(RecordDraft* d, FieldId name_field, FieldId code_field, std::uint8_t code) {
    char room[KEY_NAME_SIZE];
    set_word(d, name_field, key_name(code, room));
    set_number(d, code_field, code);
}

void set_kickstart(RecordDraft* d, const Inspection& inspection) {
    set_number(d, FIELD_KICKSTART_SIZE, inspection.header.kickstart_size);
    Value& names = d->record.values[FIELD_KICKSTART_NAMES];
    Value& releases = d->record.values[FIELD_KICKSTART_RELEASES];
    Value& crcs = d->record.values[FIELD_KICKSTART_CRCS];
    names.kind = VALUE_TEXTS;
    releases.kind = VALUE_TEXTS;
    crcs.kind = VALUE_NUMBERS;
    // A crafted table can be as long as the file allows; one entry past the bound tells that
    // it was cut.
    kickstart_images(inspection, [&](KickstartImage image) {
        // On the Amiga a crafted table's names take the 68000 seconds; a Ctrl-C ends them, and
        // the record is then never written.
        if (break_requested())
            return false;
        if (crcs.numbers.size() == KICKSTART_ENTRY_BOUND) {
            d->cut[FIELD_KICKSTART_NAMES] = true;
            d->cut[FIELD_KICKSTART_CRCS] = true;
            return false;
        }
        crcs.numbers.push_back(image.crc);
        // Only the one image the header names itself can be unnamed.
        if (image.name == nullptr) {
            names.kind = VALUE_NULL;
            releases.kind = VALUE_NULL;
            return true;
        }
        bool cut = false;
        names.items.emplace_back();
        set_utf8_of_latin1(&names.items[names.items.size() - 1], image.name, &cut);
        releases.items.push_back(kickstart_release(image.name));
        d->cut[FIELD_KICKSTART_NAMES] = d->cut[FIELD_KICKSTART_NAMES] || cut;
        return true;
    });
}

void begin_record(RecordDraft* d, const Text& path, Outcome outcome) {
    d->record.outcome = outcome;
    Value& p = d->record.values[FIELD_PATH];
    p.kind = VALUE_PATH;
    p.text = path;
    set_word(d, FIELD_OUTCOME, OUTCOME_NAMES[outcome]);
}

}  // namespace

FieldId field_named(const char* name, std::size_t n) {
    for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
        if (std::strlen(FIELDS[f].name) == n && std::memcmp(FIELDS[f].name, name, n) == 0)
            return static_cast<FieldId>(f);
    }
    return FIELD_COUNT;
}

void clear_record(SlaveRecord* record) {
    record->outcome = OUTCOME_UNREADABLE;
    for (Value& v : record->values) {
        v.kind = VALUE_ABSENT;
        v.number = 0;
        v.text.clear();
        v.items.clear();
        v.numbers.clear();
    }
}

void fill_record_of_inspection(SlaveRecord* record, const Text& path,
                               const Inspection& inspection) {
    RecordDraft d{*record};
    const bool slave = inspection.outcome == HEADER_FOUND;
    begin_record(&d, path, slave ? OUTCOME_SLAVE : OUTCOME_NOT_A_SLAVE);
    set_number(&d, FIELD_SIZE, inspection.size);
    if (!slave)
        return;

    const SlaveHeader& header = inspection.header;
    set_number(&d, FIELD_QUANDEL_VERSION, header.version);
    set_number(&d, FIELD_FLAGS, header.flags);
    Value& flag_texts = d.record.values[FIELD_FLAG_TEXTS];
    flag_texts.kind = VALUE_TEXTS;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (header.flags & (1u << bit))
            flag_texts.items.push_back(FLAG_TEXTS[bit]);
    }
    set_number(&d, FIELD_BASE_MEMORY, header.base_memory);
    set_number(&d, FIELD_FAKE_EXEC, header.fake_exec);
    set_number(&d, FIELD_GAME_LOADER, header.game_loader);
    set_number(&d, FIELD_GAME_LOADER_OFFSET, inspection.game_loader_offset);
    set_text(&d, FIELD_SUBDIR, inspection.subdir);
    set_text(&d, FIELD_FILES_NOT_CACHED, inspection.no_cache);
    if (header.has_keys) {
        set_key(&d, FIELD_DEBUG_KEY, FIELD_DEBUG_KEY_CODE, header.debug_key);
        set_key(&d, FIELD_EXIT_KEY, FIELD_EXIT_KEY_CODE, header.exit_key);
    }
    if (header.has_expansion) {
        set_number(&d, FIELD_EXPANSION_MEMORY, inspection.expansion_size);
        set_number(&d, FIELD_EXPANSION_OPTIONAL, inspection.expansion == EXPANSION_OPTIONAL);
        d.record.values[FIELD_EXPANSION_OPTIONAL].kind = VALUE_BOOLEAN;
    }
    if (header.has_kickstart)
        set_kickstart(&d, inspection);
    Value& needed = d.record.values[FIELD_KICKSTART_NEEDED];
    needed.kind = VALUE_TEXTS;
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k) {
        if (inspection.kickstart_marker[k])
            needed.items.push_back(KICKSTART_MARKERS[k].version);
    }
    set_text(&d, FIELD_TITLE, inspection.title);
    set_text(&d, FIELD_COPYRIGHT, inspection.copyright);
    set_text(&d, FIELD_INFO, inspection.info);
    set_text(&d, FIELD_VERSION_STRING, SlaveText{true, inspection.version_text});

    // Named in the order of the field table.
    Value& cut = d.record.values[FIELD_CUT];
    cut.kind = VALUE_TEXTS;
    for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
        if (d.cut[f])
            cut.items.push_back(FIELDS[f].name);
    }
}

void fill_record_of_reason(SlaveRecord* record, const Text& path, Outcome outcome,
                           const Text& reason) {
    RecordDraft d{*record};
    begin_record(&d, path, outcome);
    Value& v = d.record.values[FIELD_REASON];
    v.kind = VALUE_TEXT;
    v.text = reason;
}

void fill_record_of_failure(SlaveRecord* record, const Text& path, LoadResult result,
                            const SlaveFile& slave) {
    Text reason = load_failure_text(result.failure);
    reason += ": ";
    reason += system_error_text(result.error);
    fill_record_of_reason(record, path, OUTCOME_UNREADABLE, reason);
    if (slave.measured >= 0) {
        Value& size = record->values[FIELD_SIZE];
        size.kind = VALUE_NUMBER;
        size.number = static_cast<std::uint64_t>(slave.measured);
    }
}

void fill_record_of_folder_failure(SlaveRecord* record, const Text& path, bool loop, int error) {
    Text reason = loop ? "folder loop" : "Couldn't read folder: ";
    if (!loop)
        reason += system_error_text(error);
    fill_record_of_reason(record, path, OUTCOME_UNREADABLE, reason);
}

void fill_record_of_loaded(SlaveRecord* record, const Text& path, unsigned char* buffer,
                           std::size_t size, RecordChecksums checksums) {
    // Taken before the inspection, which makes the info text's 0xFF bytes line feeds in the
    // buffer.
    char crc32[CRC32_TEXT_SIZE];
    char sha1[SHA1_TEXT_SIZE];
    if (checksums.crc32)
        crc32_text(crc32_of(buffer, size), crc32);
    if (checksums.sha1)
        sha1_text(sha1_of(buffer, size), sha1);
    fill_record_of_inspection(record, path, inspect(buffer, size));
    if (checksums.crc32) {
        record->values[FIELD_CRC32].kind = VALUE_TEXT;
        record->values[FIELD_CRC32].text = crc32;
    }
    if (checksums.sha1) {
        record->values[FIELD_SHA1].kind = VALUE_TEXT;
        record->values[FIELD_SHA1].text = sha1;
    }
}

void fill_record_of_opened(SlaveRecord* record, const Text& path, std::FILE* file,
                           RecordChecksums checksums) {
    SlaveFile slave;
    const LoadResult loaded = load_opened_slave(file, &slave);
    if (loaded.failure != LOAD_DONE) {
        fill_record_of_failure(record, path, loaded, slave);
        return;
    }
    fill_record_of_loaded(record, path, slave.buffer, slave.size, checksums);
}

SlaveRecord record_of_inspection(const Text& path, const Inspection& inspection) {
    SlaveRecord record;
    fill_record_of_inspection(&record, path, inspection);
    return record;
}

SlaveRecord record_of_reason(const Text& path, Outcome outcome, const Text& reason) {
    SlaveRecord record;
    fill_record_of_reason(&record, path, outcome, reason);
    return record;
}

SlaveRecord record_of_failure(const Text& path, LoadResult result, const SlaveFile& slave) {
    SlaveRecord record;
    fill_record_of_failure(&record, path, result, slave);
    return record;
}

SlaveRecord record_of_folder_failure(const Text& path, bool loop, int error) {
    SlaveRecord record;
    fill_record_of_folder_failure(&record, path, loop, error);
    return record;
}

SlaveRecord record_of_loaded(const Text& path, unsigned char* buffer, std::size_t size,
                             RecordChecksums checksums) {
    SlaveRecord record;
    fill_record_of_loaded(&record, path, buffer, size, checksums);
    return record;
}

SlaveRecord record_of_opened(const Text& path, std::FILE* file, RecordChecksums checksums) {
    SlaveRecord record;
    fill_record_of_opened(&record, path, file, checksums);
    return record;
}

SlaveRecord record_of_file(const Text& path, RecordChecksums checksums) {
    errno = 0;
    return record_of_opened(path, open_slave_file(path.c_str()), checksums);
}
