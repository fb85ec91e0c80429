// writers.cc - writing records as a table, TSV, CSV, JSON or JSON lines.
#include "scan/writers.h"

#include <cinttypes>
#include <cstring>
#include <utility>

#include "display/display.h"

namespace {

// The blanks between two columns of the table.
constexpr std::size_t COLUMN_GAP_WIDTH = 2;

// The fewest columns a cut column keeps, its ellipsis included: enough to tell most paths and
// titles apart by their start.
constexpr std::size_t CUT_FLOOR = 8;

// What ends a value cut to its column: one column wide on any terminal.
constexpr char ELLIPSIS_UTF8[] = "\xE2\x80\xA6";
constexpr char ELLIPSIS_ASCII[] = "~";

constexpr char HEX_DIGITS[] = "0123456789abcdef";

constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void append_number(Text* to, std::uint64_t number, bool hex) {
    char digits[24];
    std::snprintf(digits, sizeof digits, hex ? "$%" PRIx64 : "%" PRIu64, number);
    *to += digits;
}

// What a value's bytes are: a path's own, or a slave's text (or the program's) in UTF-8.
enum CellText { PATH_VALUE, SLAVE_TEXT };

// A value as `display` shows it in a table cell, by the rules of what it is.
Text shown_cell(const Text& text, Display display, CellText what) {
    Text shown(MOST_SHOWN_PER_BYTE * text.size(), '\0');
    shown.resize(what == PATH_VALUE
                     ? show_cell(text.data(), text.size(), display, shown.data())
                     : show_slave_cell(text.data(), text.size(), display, shown.data()));
    return shown;
}

CellText cell_text_of(const SlaveRecord& record, FieldId field) {
    return record.values[field].kind == VALUE_PATH ? PATH_VALUE : SLAVE_TEXT;
}

Text tsv_escaped(const Text& value) {
    Text escaped;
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
Text csv_quoted(const Text& value) {
    bool needs_quotes = false;
    for (const char c : value)
        needs_quotes = needs_quotes || c == ',' || c == '"' || c == '\r' || c == '\n';
    if (!needs_quotes)
        return value;
    Text quoted = "\"";
    for (const char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool is_utf8(const Text& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(bytes + i, text.size() - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void append_base64(Text* encoded, const Text& bytes) {
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                    static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            *encoded += BASE64_DIGITS[(group >> shift) & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left == 2)
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        *encoded += BASE64_DIGITS[(group >> 18) & 0x3F];
        *encoded += BASE64_DIGITS[(group >> 12) & 0x3F];
        *encoded += left == 2 ? BASE64_DIGITS[(group >> 6) & 0x3F] : '=';
        *encoded += '=';
    }
}

// \uXXXX for one UTF-16 unit.
void append_unicode_escape(Text* to, std::uint32_t unit) {
    *to += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        *to += HEX_DIGITS[(unit >> shift) & 0xF];
}

// A JSON string of the valid UTF-8 `text`. Every control, DEL and the C1 controls U+0080 to
// U+009F are escaped, and the line and paragraph separators and the bidirectional controls too,
// so that the JSON is safe on a terminal and in a script; with `ascii`, every letter beyond
// ASCII as well.
void append_json_string(Text* to, const Text& text, bool ascii) {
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
            to->append(text.data() + i, length);
        }
        i += length;
    }
    *to += '"';
}

void append_json_value(Text* to, const Value& v, bool ascii) {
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
                *to += "{\"bytes\": \"";
                append_base64(to, v.text);
                *to += "\"}";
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

// The fields of `fields` that the record has, in that order, each once, since a JSON object's
// names must differ; every field in the table's order where `fields` is null.
void put_json_object(std::FILE* out, const SlaveRecord& record, const List<FieldId>* fields,
                     bool ascii) {
    Text object = "{";
    bool written[FIELD_COUNT] = {};
    const std::size_t count = fields != nullptr ? fields->size() : std::size_t{FIELD_COUNT};
    for (std::size_t i = 0; i < count; ++i) {
        const FieldId f = fields != nullptr ? (*fields)[i] : static_cast<FieldId>(i);
        const Value& v = record.values[f];
        if (v.kind == VALUE_ABSENT || written[f])
            continue;
        written[f] = true;
        if (object.size() > 1)
            object += ", ";
        object += '"';
        object += FIELDS[f].name;
        object += "\": ";
        append_json_value(&object, v, ascii);
    }
    object += '}';
    std::fwrite(object.data(), 1, object.size(), out);
}

// How the table shows its cells: as a UTF-8 terminal would, where its stream is no terminal.
Display table_display(const Writer& w) {
    return w.display == DISPLAY_BYTES ? DISPLAY_UTF8 : w.display;
}

// The columns that `shown`, a cell made for `display`, takes on the terminal.
std::size_t shown_width(const Text& shown, Display display) {
    std::size_t used = 0;
    fit_columns(shown.data(), shown.size(), display, static_cast<std::size_t>(-1), &used);
    return used;
}

// One cell of the table, cut with an ellipsis when it is wider than its column; `blanks` are
// the blanks owed to the cells before it, written only before a cell that shows something, so
// that no line ends in blanks. Gives back the blanks this cell owes to the next.
std::size_t put_cell(const Writer& w, const Text& shown, std::size_t width, std::size_t blanks) {
    const Display display = table_display(w);
    std::size_t used = 0;
    // A column of no width, all of whose values were empty, has no room for an ellipsis either.
    if (width > 0 && !shown.empty()) {
        for (; blanks > 0; --blanks)
            std::fputc(' ', w.out);
        std::size_t fits = fit_columns(shown.data(), shown.size(), display, width, &used);
        const bool cut = fits < shown.size();
        if (cut)
            fits = fit_columns(shown.data(), shown.size(), display, width - 1, &used);
        std::fwrite(shown.data(), 1, fits, w.out);
        if (cut) {
            std::fputs(display == DISPLAY_UTF8 ? ELLIPSIS_UTF8 : ELLIPSIS_ASCII, w.out);
            ++used;
        }
    }
    return blanks + width - used + COLUMN_GAP_WIDTH;
}

void put_table_row(const Writer& w, const List<Text>& cells) {
    std::size_t blanks = 0;
    for (std::size_t c = 0; c < w.widths.size(); ++c)
        blanks = put_cell(w, cells[c], w.widths[c], blanks);
    std::fputc('\n', w.out);
}

// The widths of the table's columns, from the widest value each column has held and its
// heading: each as wide as both where the terminal has room. Where it has not, the columns that
// may cut their values give up width, the widest first, down to CUT_FLOOR; the others stay
// whole, and a heading is cut only in a column whose values are cut too. Columns that still do
// not fit are left out from the right, so that no line wraps.
void lay_out_table(Writer* w) {
    const std::size_t n = w->columns.size();
    List<std::size_t> values(w->wanted), want(n), floor(n);
    std::size_t widest = 0;
    for (std::size_t c = 0; c < n; ++c) {
        const Field& f = FIELDS[w->columns[c]];
        const std::size_t heading = w->heading ? std::strlen(f.name) : 0;
        want[c] = values[c] > heading ? values[c] : heading;
        floor[c] = f.may_cut && values[c] > CUT_FLOOR ? CUT_FLOOR : want[c];
        widest = want[c] > widest ? want[c] : widest;
    }
    std::size_t shown = n;
    for (; shown > 1; --shown) {
        std::size_t least = COLUMN_GAP_WIDTH * (shown - 1);
        for (std::size_t c = 0; c < shown; ++c)
            least += floor[c];
        if (least <= w->width)
            break;
    }
    w->columns.resize(shown);
    const std::size_t gaps = shown > 0 ? COLUMN_GAP_WIDTH * (shown - 1) : 0;
    const std::size_t room = w->width > gaps ? w->width - gaps : 0;
    // The columns at `level`: each that may be cut no wider than it, nor narrower than its
    // floor, and whole, heading and all, where its values are.
    const auto width_at = [&](std::size_t c, std::size_t level) {
        if (!FIELDS[w->columns[c]].may_cut)
            return want[c];
        const std::size_t kept = want[c] < level ? want[c] : level;
        return kept >= values[c] ? want[c] : kept > floor[c] ? kept : floor[c];
    };
    const auto used_at = [&](std::size_t level) {
        std::size_t used = 0;
        for (std::size_t c = 0; c < shown; ++c)
            used += width_at(c, level);
        return used;
    };
    w->widths.assign(shown, 0);
    if (shown == 1 && want[0] > room) {
        // A lone column wider than the terminal is cut, whatever it holds.
        w->widths[0] = room;
        return;
    }
    // The highest level at which the columns fit; what it leaves goes to the cut columns, one
    // each from the left.
    std::size_t low = 0, high = widest;
    while (low < high) {
        const std::size_t mid = low + (high - low + 1) / 2;
        if (used_at(mid) <= room) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    std::size_t spare = room - used_at(low);
    for (std::size_t c = 0; c < shown; ++c) {
        w->widths[c] = width_at(c, low);
        if (w->widths[c] == want[c])
            continue;
        const std::size_t next = w->widths[c] + 1 >= values[c] ? want[c] : w->widths[c] + 1;
        if (next - w->widths[c] <= spare) {
            spare -= next - w->widths[c];
            w->widths[c] = next;
        }
    }
}

// Lays the table out by the rows held back, writes its heading and those rows, and lets every
// later row go out as it comes.
void write_held_rows(Writer* w) {
    lay_out_table(w);
    w->laid_out = true;
    if (w->heading) {
        List<Text> headings;
        for (const FieldId f : w->columns)
            headings.emplace_back(FIELDS[f].name);
        put_table_row(*w, headings);
    }
    for (const List<Text>& row : w->held)
        put_table_row(*w, row);
    w->held.clear();
    w->held.shrink_to_fit();
    w->held_bytes = 0;
}

// One row of the table: held back to measure it until the table is laid out, then written.
void write_table_row(Writer* w, const SlaveRecord& record) {
    List<Text> cells;
    for (const FieldId f : w->columns)
        cells.push_back(cell_value(record, f, table_display(*w)));
    if (w->laid_out) {
        put_table_row(*w, cells);
        return;
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::size_t width = shown_width(cells[c], table_display(*w));
        w->wanted[c] = width > w->wanted[c] ? width : w->wanted[c];
        w->held_bytes += cells[c].size();
    }
    w->held.push_back(std::move(cells));
    if (w->held_bytes >= TABLE_HOLD_BYTES || w->held.size() >= TABLE_HOLD_ROWS)
        write_held_rows(w);
}

// One line of TSV or CSV, from the text of each column.
template <typename TextOf>
void put_line(const Writer& w, TextOf text_of) {
    const char* separator = w.format == FORMAT_CSV ? "," : "\t";
    for (std::size_t c = 0; c < w.columns.size(); ++c) {
        const Text text = text_of(w.columns[c]);
        std::fwrite(text.data(), 1, text.size(), w.out);
        if (c + 1 < w.columns.size())
            std::fputs(separator, w.out);
    }
    std::fputs(w.format == FORMAT_CSV ? "\r\n" : "\n", w.out);
}

}  // namespace

Writer make_writer(std::FILE* out, Format format, const List<FieldId>& columns, Display display,
                   std::size_t width) {
    Writer w;
    w.out = out;
    w.format = format;
    w.columns = columns;
    w.display = display;
    w.width = width != 0 ? width : DEFAULT_TABLE_WIDTH;
    w.wanted.assign(columns.size(), 0);
    return w;
}

RecordChecksums checksums_written(const Writer& w) {
    RecordChecksums checksums;
    if ((w.format == FORMAT_JSON || w.format == FORMAT_JSONL) && w.json_every_field) {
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
            break;  // the heading comes with the first rows, laid out by them
        case FORMAT_TSV:
        case FORMAT_CSV:
            if (w->heading)
                put_line(*w, [&](FieldId f) { return Text(FIELDS[f].name); });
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
            write_table_row(w, record);
            break;
        case FORMAT_TSV:
            put_line(*w, [&](FieldId f) {
                const Text escaped = tsv_escaped(flat_value(record, f));
                return on_terminal ? shown_cell(escaped, w->display, cell_text_of(record, f))
                                   : escaped;
            });
            break;
        case FORMAT_CSV:
            put_line(*w, [&](FieldId f) {
                const Text value = flat_value(record, f);
                return csv_quoted(
                    on_terminal ? shown_cell(value, w->display, cell_text_of(record, f)) : value);
            });
            break;
        case FORMAT_JSON:
        case FORMAT_JSONL: {
            if (w->format == FORMAT_JSON)
                std::fputs(w->records == 0 ? "\n" : ",\n", w->out);
            put_json_object(w->out, record, w->json_every_field ? nullptr : &w->columns,
                            w->display == DISPLAY_TERMINAL);
            if (w->format == FORMAT_JSONL)
                std::fputc('\n', w->out);
            break;
        }
    }
    ++w->records;
}

void write_end(Writer* w) {
    if (w->format == FORMAT_TABLE && !w->laid_out)
        write_held_rows(w);
    if (w->format == FORMAT_JSON)
        std::fputs("\n]\n", w->out);
}

Text flat_value(const SlaveRecord& record, FieldId field) {
    const Value& v = record.values[field];
    const Field& f = FIELDS[field];
    Text flat;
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
                    flat += '\'';
                    flat += v.items[i];
                    flat += '\'';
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

Text cell_value(const SlaveRecord& record, FieldId field, Display display) {
    return shown_cell(flat_value(record, field), display, cell_text_of(record, field));
}
