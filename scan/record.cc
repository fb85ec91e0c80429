// record.cc - the record of one file that pellmor-scan lists, made by the decoding the report
// uses.
//
// It takes the same steps as the report, in the same order: the header located and decoded,
// the info text's line breaks made in the buffer, the version string and markers searched, the
// texts read in place through the header's offsets, the kickstart table walked. Only the form
// differs: values instead of lines, each text converted to UTF-8 and bounded.
#include "scan/record.h"

#include <cstring>

#include "byteorder/byteorder.h"
#include "host/system_errors.h"
#include "slave/embedded_texts.h"
#include "slave/inspect.h"
#include "slave/key_names.h"
#include "slave/slave_header.h"

namespace {

// A record under construction, and the fields it cut.
struct Maker {
    SlaveRecord record;
    std::vector<std::string> cut;
};

void set_number(Maker* m, FieldId field, std::uint64_t number) {
    Value& v = m->record.values[field];
    v.kind = VALUE_NUMBER;
    v.number = number;
}

void set_word(Maker* m, FieldId field, const char* word) {
    Value& v = m->record.values[field];
    v.kind = VALUE_TEXT;
    v.text = word;
}

// The ISO-8859-1 text at `text` in UTF-8, at most TEXT_BOUND of its bytes; `cut` tells whether
// it was longer.
std::string utf8_of_latin1(const char* text, bool* cut) {
    const std::size_t n = strnlen(text, TEXT_BOUND + 1);
    *cut = n > TEXT_BOUND;
    const std::size_t kept = *cut ? TEXT_BOUND : n;
    std::string utf8;
    utf8.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

void note_cut(Maker* m, FieldId field) {
    const char* name = FIELDS[field].name;
    if (m->cut.empty() || m->cut.back() != name)
        m->cut.push_back(name);
}

// A text of the slave, or null for a text the header gives as absent.
void set_text(Maker* m, FieldId field, const char* text) {
    Value& v = m->record.values[field];
    if (text == nullptr) {
        v.kind = VALUE_NULL;
        return;
    }
    bool cut = false;
    v.kind = VALUE_TEXT;
    v.text = utf8_of_latin1(text, &cut);
    if (cut)
        note_cut(m, field);
}

void set_key(Maker* m, FieldId name_field, FieldId code_field, std::uint8_t code) {
    char room[KEY_NAME_SIZE];
    set_word(m, name_field, key_name(code, room));
    set_number(m, code_field, code);
}

void set_kickstart(Maker* m, unsigned char* buffer, std::size_t size, std::size_t header_offset,
                   const SlaveHeader& header) {
    set_number(m, FIELD_KICKSTART_SIZE, header.kickstart_size);
    Value& names = m->record.values[FIELD_KICKSTART_NAMES];
    Value& crcs = m->record.values[FIELD_KICKSTART_CRCS];
    crcs.kind = VALUE_NUMBERS;
    if (header.kickstart_crc != KICKSTART_CRC_TABLE) {
        crcs.numbers.push_back(header.kickstart_crc);
        if (header.kickstart_name == 0) {
            names.kind = VALUE_NULL;
            return;
        }
        names.kind = VALUE_TEXTS;
        bool cut = false;
        names.items.push_back(
            utf8_of_latin1(header_text(buffer, size, header_offset, header.kickstart_name), &cut));
        if (cut)
            note_cut(m, FIELD_KICKSTART_NAMES);
        return;
    }
    // A crafted table can be as long as the file allows; one entry past the bound tells that
    // it was cut.
    names.kind = VALUE_TEXTS;
    bool table_cut = false;
    kickstart_entries(buffer, size, header_offset, header, [&](KickstartEntry e) {
        if (crcs.numbers.size() == KICKSTART_ENTRY_BOUND) {
            table_cut = true;
            return false;
        }
        bool cut = false;
        names.items.push_back(
            utf8_of_latin1(header_text(buffer, size, header_offset, e.name), &cut));
        crcs.numbers.push_back(e.crc);
        if (cut)
            note_cut(m, FIELD_KICKSTART_NAMES);
        return true;
    });
    if (table_cut) {
        note_cut(m, FIELD_KICKSTART_NAMES);
        note_cut(m, FIELD_KICKSTART_CRCS);
    }
}

const char* header_text_or_null(unsigned char* buffer, std::size_t size, std::size_t header_offset,
                                std::uint16_t rel_offset) {
    return rel_offset == 0 ? nullptr : header_text(buffer, size, header_offset, rel_offset);
}

void start(Maker* m, const std::string& path, Outcome outcome) {
    m->record.outcome = outcome;
    Value& p = m->record.values[FIELD_PATH];
    p.kind = VALUE_PATH;
    p.text = path;
    set_word(m, FIELD_OUTCOME, OUTCOME_NAMES[outcome]);
}

}  // namespace

FieldId field_named(const char* name, std::size_t n) {
    for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
        if (std::strlen(FIELDS[f].name) == n && std::memcmp(FIELDS[f].name, name, n) == 0)
            return static_cast<FieldId>(f);
    }
    return FIELD_COUNT;
}

SlaveRecord record_of_buffer(const std::string& path, unsigned char* buffer, std::size_t size) {
    detect_host_order();
    const HeaderLocation found = locate_header(buffer, size);
    Maker m;
    start(&m, path, found.outcome == HEADER_FOUND ? OUTCOME_SLAVE : OUTCOME_NOT_A_SLAVE);
    set_number(&m, FIELD_SIZE, size);
    if (found.outcome != HEADER_FOUND)
        return m.record;

    const std::size_t at = found.offset;
    const SlaveHeader header = decode_header(buffer, at);
    // The info text's line breaks first, as the report makes them before it searches the file.
    char* info = expanded_info_text(buffer, size, at, header);
    const VersionAndKickstarts searched = find_version_and_kickstarts(buffer, size);

    set_number(&m, FIELD_QUANDEL_VERSION, header.version);
    set_number(&m, FIELD_FLAGS, header.flags);
    Value& flag_texts = m.record.values[FIELD_FLAG_TEXTS];
    flag_texts.kind = VALUE_TEXTS;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (header.flags & (1u << bit))
            flag_texts.items.push_back(FLAG_TEXTS[bit]);
    }
    set_number(&m, FIELD_BASE_MEMORY, header.base_memory);
    set_number(&m, FIELD_FAKE_EXEC, header.fake_exec);
    set_number(&m, FIELD_GAME_LOADER, header.game_loader);
    set_number(&m, FIELD_GAME_LOADER_OFFSET, at + header.game_loader);
    set_text(&m, FIELD_SUBDIR, header_text_or_null(buffer, size, at, header.subdir));
    set_text(&m, FIELD_FILES_NOT_CACHED, header_text_or_null(buffer, size, at, header.no_cache));
    if (header.version >= VERSION_KEYS) {
        set_key(&m, FIELD_DEBUG_KEY, FIELD_DEBUG_KEY_CODE, header.debug_key);
        set_key(&m, FIELD_EXIT_KEY, FIELD_EXIT_KEY_CODE, header.exit_key);
    }
    if (header.version >= VERSION_EXPANSION) {
        // Negated in unsigned arithmetic, so the most negative value has a magnitude too.
        const auto raw = static_cast<std::uint32_t>(header.expansion_memory);
        const bool optional = header.expansion_memory < 0;
        set_number(&m, FIELD_EXPANSION_MEMORY, optional ? 0u - raw : raw);
        set_number(&m, FIELD_EXPANSION_OPTIONAL, optional);
        m.record.values[FIELD_EXPANSION_OPTIONAL].kind = VALUE_BOOLEAN;
    }
    if (header.version >= VERSION_KICKSTART)
        set_kickstart(&m, buffer, size, at, header);
    Value& needed = m.record.values[FIELD_KICKSTART_NEEDED];
    needed.kind = VALUE_TEXTS;
    for (std::size_t k = 0; k < KICKSTART_MARKER_COUNT; ++k) {
        if (searched.kickstart[k])
            needed.items.push_back(KICKSTART_MARKERS[k].version);
    }
    if (header.version >= VERSION_TEXTS) {
        set_text(&m, FIELD_TITLE, header_text_or_null(buffer, size, at, header.title));
        set_text(&m, FIELD_COPYRIGHT, header_text_or_null(buffer, size, at, header.copyright));
        set_text(&m, FIELD_INFO, info);
    }
    set_text(&m, FIELD_VERSION_STRING, searched.version_text);

    Value& cut = m.record.values[FIELD_CUT];
    cut.kind = VALUE_TEXTS;
    // Named in the order of the field table, whatever order they were cut in.
    for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
        for (const std::string& name : m.cut) {
            if (name == FIELDS[f].name)
                cut.items.push_back(name);
        }
    }
    return m.record;
}

SlaveRecord record_of_failure(const std::string& path, LoadResult result, const SlaveFile& slave) {
    Maker m;
    start(&m, path, OUTCOME_UNREADABLE);
    Value& reason = m.record.values[FIELD_REASON];
    reason.kind = VALUE_TEXT;
    reason.text =
        std::string(load_failure_text(result.failure)) + ": " + system_error_text(result.error);
    if (slave.measured >= 0)
        set_number(&m, FIELD_SIZE, static_cast<std::uint64_t>(slave.measured));
    return m.record;
}

SlaveRecord record_of_file(const std::string& path) {
    SlaveFile slave;
    const LoadResult loaded = load_slave(path.c_str(), &slave);
    SlaveRecord record = loaded.failure == LOAD_DONE
                             ? record_of_buffer(path, slave.buffer, slave.size)
                             : record_of_failure(path, loaded, slave);
    release_slave(&slave);
    return record;
}
