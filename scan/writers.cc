// writers.cc - writing records as a table, TSV, CSV, JSON or JSON lines.
#include "scan/writers.h"

#include <cinttypes>
#include <cstring>

#include "display/display.h"

namespace {

// Between two columns of the table.
constexpr char COLUMN_GAP[] = "  ";
constexpr std::size_t COLUMN_GAP_WIDTH = 2;

// What ends a value cut to its column: one column wide on any terminal.
constexpr char ELLIPSIS_UTF8[] = "\xE2\x80\xA6";
constexpr char ELLIPSIS_ASCII[] = "~";

constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void append_number(std::string* to, std::uint64_t number, bool hex) {
    char digits[24];
    std::snprintf(digits, sizeof digits, hex ? "$%" PRIx64 : "%" PRIu64, number);
    *to += digits;
}

// A text as `display` shows it in a table cell.
std::string shown_cell(const std::string& text, Display display) {
    std::string shown(MOST_SHOWN_PER_BYTE * text.size(), '\0');
    shown.resize(show_cell(text.data(), text.size(), display, shown.data()));
    return shown;
}

std::string tsv_escaped(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\t':
                escaped += "\\t";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// A field of RFC 4180: quoted when it holds a comma, a quote or a line break, its quotes doubled.
std::string csv_quoted(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool is_utf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(bytes + i, text.size() - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string base64_of(const std::string& bytes) {
    std::string encoded;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                    static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            encoded += BASE64_DIGITS[(group >> shift) & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left == 2)
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        encoded += BASE64_DIGITS[(group >> 18) & 0x3F];
        encoded += BASE64_DIGITS[(group >> 12) & 0x3F];
        encoded += left == 2 ? BASE64_DIGITS[(group >> 6) & 0x3F] : '=';
        encoded += '=';
    }
    return encoded;
}

// \uXXXX for one UTF-16 unit.
void append_unicode_escape(std::string* to, std::uint32_t unit) {
    constexpr char HEX[] = "0123456789abcdef";
    *to += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        *to += HEX[(unit >> shift) & 0xF];
}

// A JSON string of the valid UTF-8 `text`. Every control, DEL and the C1 controls U+0080 to
// U+009F are escaped, and the line and paragraph separators and the bidirectional controls too,
// so that the JSON is safe on a terminal and in a script; with `ascii`, every letter beyond
// ASCII as well.
void append_json_string(std::string* to, const std::string& text, bool ascii) {
    *to += '"';
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            switch (c) {
                case '"':
                    *to += "\\\"";
                    break;
                case '\\':
                    *to += "\\\\";
                    break;
                case '\n':
                    *to += "\\n";
                    break;
                case '\r':
                    *to += "\\r";
                    break;
                case '\t':
                    *to += "\\t";
                    break;
                case '\b':
                    *to += "\\b";
                    break;
                case '\f':
                    *to += "\\f";
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        append_unicode_escape(to, c);
                    } else {
                        *to += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        std::size_t length = utf8_sequence_length(bytes + i, text.size() - i);
        if (length == 0)
            length = 1;  // no record holds such a text; kept as it is rather than lost
        const char32_t point = utf8_code_point(bytes + i, length);
        if (ascii || point <= 0x9F || point == 0x2028 || point == 0x2029 ||
            is_bidi_control(point)) {
            if (point >= 0x10000) {
                append_unicode_escape(to, 0xD800 + ((point - 0x10000) >> 10));
                append_unicode_escape(to, 0xDC00 + ((point - 0x10000) & 0x3FF));
            } else {
                append_unicode_escape(to, point);
            }
        } else {
            to->append(text, i, length);
        }
        i += length;
    }
    *to += '"';
}

void append_json_value(std::string* to, const Value& v, bool ascii) {
    switch (v.kind) {
        case VALUE_ABSENT:
        case VALUE_NULL:
            *to += "null";
            break;
        case VALUE_NUMBER:
            append_number(to, v.number, false);
            break;
        case VALUE_BOOLEAN:
            *to += v.number != 0 ? "true" : "false";
            break;
        case VALUE_TEXT:
            append_json_string(to, v.text, ascii);
            break;
        case VALUE_PATH:
            // A name that is not UTF-8 cannot be a JSON string; its bytes are kept instead.
            if (is_utf8(v.text)) {
                append_json_string(to, v.text, ascii);
            } else {
                *to += "{\"bytes\": \"" + base64_of(v.text) + "\"}";
            }
            break;
        case VALUE_TEXTS:
            *to += '[';
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if (i > 0)
                    *to += ", ";
                append_json_string(to, v.items[i], ascii);
            }
            *to += ']';
            break;
        case VALUE_NUMBERS:
            *to += '[';
            for (std::size_t i = 0; i < v.numbers.size(); ++i) {
                if (i > 0)
                    *to += ", ";
                append_number(to, v.numbers[i], false);
            }
            *to += ']';
            break;
    }
}

std::string json_object(const SlaveRecord& record, bool ascii) {
    std::string object = "{";
    for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
        const Value& v = record.values[f];
        if (v.kind == VALUE_ABSENT)
            continue;
        if (object.size() > 1)
            object += ", ";
        object += '"';
        object += FIELDS[f].name;
        object += "\": ";
        append_json_value(&object, v, ascii);
    }
    return object + "}";
}

// How the table shows its cells: as a UTF-8 terminal would, where its stream is no terminal.
Display table_display(const Writer& w) {
    return w.display == DISPLAY_BYTES ? DISPLAY_UTF8 : w.display;
}

// One cell of the table: cut with an ellipsis when it is wider than its column, padded with
// blanks to the column's width unless it is the last.
void put_cell(const Writer& w, const std::string& shown, std::size_t width, bool last) {
    const Display display = table_display(w);
    std::size_t used = 0;
    std::size_t fits = fit_columns(shown.data(), shown.size(), display, width, &used);
    const bool cut = fits < shown.size();
    if (cut)
        fits = fit_columns(shown.data(), shown.size(), display, width > 0 ? width - 1 : 0, &used);
    std::fwrite(shown.data(), 1, fits, w.out);
    if (cut) {
        std::fputs(display == DISPLAY_UTF8 ? ELLIPSIS_UTF8 : ELLIPSIS_ASCII, w.out);
        ++used;
    }
    if (!last) {
        for (; used < width; ++used)
            std::fputc(' ', w.out);
        std::fputs(COLUMN_GAP, w.out);
    }
}

// One line of the table, TSV or CSV, from the text of each column.
template <typename TextOf>
void put_line(const Writer& w, TextOf text_of) {
    const char* separator = w.format == FORMAT_CSV ? "," : "\t";
    for (std::size_t c = 0; c < w.columns.size(); ++c) {
        const bool last = c + 1 == w.columns.size();
        const std::string text = text_of(w.columns[c]);
        if (w.format == FORMAT_TABLE) {
            put_cell(w, text, w.widths[c], last);
            continue;
        }
        std::fwrite(text.data(), 1, text.size(), w.out);
        if (!last)
            std::fputs(separator, w.out);
    }
    std::fputs(w.format == FORMAT_CSV ? "\r\n" : "\n", w.out);
}

}  // namespace

Writer make_writer(std::FILE* out, Format format, const std::vector<FieldId>& columns,
                   Display display, std::size_t width) {
    Writer w;
    w.out = out;
    w.format = format;
    w.columns = columns;
    w.display = display;
    if (format != FORMAT_TABLE || columns.empty())
        return w;
    // Each column its share of what the gaps leave, but no more than its values can take; what
    // a bounded column leaves is shared again among the others, and what the rounding leaves
    // goes to the first column still open.
    const std::size_t total = width != 0 ? width : DEFAULT_TABLE_WIDTH;
    // The columns past those that get one letter each are left out, so that no line is wider
    // than the terminal and wraps.
    const std::size_t fit = (total + COLUMN_GAP_WIDTH) / (1 + COLUMN_GAP_WIDTH);
    if (w.columns.size() > fit)
        w.columns.resize(fit);
    const std::vector<FieldId>& shown = w.columns;
    const std::size_t gaps = COLUMN_GAP_WIDTH * (shown.size() - 1);
    std::size_t room = total > gaps + shown.size() ? total - gaps : shown.size();
    w.widths.assign(shown.size(), 0);
    for (bool bounded = true; bounded;) {
        bounded = false;
        std::size_t shares = 0;
        for (std::size_t c = 0; c < shown.size(); ++c)
            shares += w.widths[c] == 0 ? FIELDS[shown[c]].share : 0;
        for (std::size_t c = 0; c < shown.size() && !bounded; ++c) {
            const Field& f = FIELDS[shown[c]];
            if (w.widths[c] == 0 && f.most != 0 && room * f.share / shares >= f.most) {
                w.widths[c] = f.most;
                room -= f.most;
                bounded = true;
            }
        }
        if (bounded || shares == 0)
            continue;
        std::size_t given = 0;
        std::vector<std::size_t> open;
        for (std::size_t c = 0; c < shown.size(); ++c) {
            if (w.widths[c] != 0)
                continue;
            open.push_back(c);
            w.widths[c] = room * FIELDS[shown[c]].share / shares;
            if (w.widths[c] == 0)
                w.widths[c] = 1;
            given += w.widths[c];
        }
        if (given < room)
            w.widths[open.front()] += room - given;
        // The letters that columns raised to one took from the room come back from the widest.
        for (; given > room; --given) {
            std::size_t widest = open.front();
            for (const std::size_t c : open)
                widest = w.widths[c] > w.widths[widest] ? c : widest;
            if (w.widths[widest] == 1)
                break;
            --w.widths[widest];
        }
    }
    return w;
}

RecordChecksums checksums_written(const Writer& w) {
    RecordChecksums checksums;
    if (w.format == FORMAT_JSON || w.format == FORMAT_JSONL) {
        checksums.crc32 = true;
        checksums.sha1 = true;
    }
    for (const FieldId f : w.columns) {
        checksums.crc32 = checksums.crc32 || f == FIELD_CRC32;
        checksums.sha1 = checksums.sha1 || f == FIELD_SHA1;
    }
    return checksums;
}

void write_start(Writer* w) {
    switch (w->format) {
        case FORMAT_TABLE:
        case FORMAT_TSV:
        case FORMAT_CSV:
            put_line(*w, [&](FieldId f) { return std::string(FIELDS[f].name); });
            break;
        case FORMAT_JSON:
            std::fputc('[', w->out);
            break;
        case FORMAT_JSONL:
            break;
    }
}

void write_record(Writer* w, const SlaveRecord& record) {
    const bool on_terminal = w->display != DISPLAY_BYTES;
    switch (w->format) {
        case FORMAT_TABLE:
            put_line(*w, [&](FieldId f) { return cell_value(record, f, table_display(*w)); });
            break;
        case FORMAT_TSV:
            put_line(*w, [&](FieldId f) {
                const std::string escaped = tsv_escaped(flat_value(record, f));
                return on_terminal ? shown_cell(escaped, w->display) : escaped;
            });
            break;
        case FORMAT_CSV:
            put_line(*w, [&](FieldId f) {
                const std::string value = flat_value(record, f);
                return csv_quoted(on_terminal ? shown_cell(value, w->display) : value);
            });
            break;
        case FORMAT_JSON:
        case FORMAT_JSONL: {
            const std::string object = json_object(record, w->display == DISPLAY_TERMINAL);
            if (w->format == FORMAT_JSON)
                std::fputs(w->records == 0 ? "\n" : ",\n", w->out);
            std::fwrite(object.data(), 1, object.size(), w->out);
            if (w->format == FORMAT_JSONL)
                std::fputc('\n', w->out);
            break;
        }
    }
    ++w->records;
}

void write_end(Writer* w) {
    if (w->format == FORMAT_JSON)
        std::fputs("\n]\n", w->out);
}

std::string flat_value(const SlaveRecord& record, FieldId field) {
    const Value& v = record.values[field];
    const Field& f = FIELDS[field];
    std::string flat;
    switch (v.kind) {
        case VALUE_ABSENT:
        case VALUE_NULL:
            break;
        case VALUE_NUMBER:
            append_number(&flat, v.number, false);
            break;
        case VALUE_BOOLEAN:
            flat = v.number != 0 ? "true" : "false";
            break;
        case VALUE_TEXT:
        case VALUE_PATH:
            flat = v.text;
            break;
        case VALUE_TEXTS:
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if (i > 0)
                    flat += f.separator;
                if (f.items == ITEMS_QUOTED) {
                    flat += '\'' + v.items[i] + '\'';
                } else {
                    flat += v.items[i];
                }
            }
            break;
        case VALUE_NUMBERS:
            for (std::size_t i = 0; i < v.numbers.size(); ++i) {
                if (i > 0)
                    flat += f.separator;
                append_number(&flat, v.numbers[i], f.items == ITEMS_HEX);
            }
            break;
    }
    return flat;
}

std::string cell_value(const SlaveRecord& record, FieldId field, Display display) {
    return shown_cell(flat_value(record, field), display);
}
