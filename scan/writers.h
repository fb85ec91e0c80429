// writers.h - writing records as a table, TSV, CSV, JSON or JSON lines.
//
// A caller starts the output, writes one record at a time as records come in, and ends it; each
// step writes to the writer's stream at once, so that a long walk streams, but for the table's
// first rows, which it holds back within a bound to fit its columns to their values. Through a pipe
// or into a file every byte is as the format says. On a terminal (a Display other than
// DISPLAY_BYTES) every value is shown by the display rules' table-cell form, so that no value
// forges a line, a column or a command to the terminal; JSON, whose escapes already keep every
// control out, is then written in ASCII where the terminal's locale is not UTF-8.
#ifndef PELLMOR_SCAN_WRITERS_H
#define PELLMOR_SCAN_WRITERS_H

#include <cstddef>
#include <cstdio>
#include "display/terminal.h"
#include "scan/record.h"
#include "scan/text.h"

enum Format {
    FORMAT_TABLE,  ///< aligned columns as wide as their values, cut to the terminal's width
    FORMAT_TSV,    ///< a line of field names, then one line per record, tab between fields
    FORMAT_CSV,    ///< RFC 4180: the same lines, comma between fields, CR LF at each line's end
    FORMAT_JSON,   ///< one JSON array, one object per record on its own line
    FORMAT_JSONL,  ///< one JSON object per line and nothing else
};

struct FormatName {
    const char* name;
    Format format;
};

/// The names of the formats, as --format takes them.
inline constexpr FormatName FORMATS[] = {
    {"table", FORMAT_TABLE}, {"tsv", FORMAT_TSV},     {"csv", FORMAT_CSV},
    {"json", FORMAT_JSON},   {"jsonl", FORMAT_JSONL},
};

/// The columns of the table, TSV and CSV when none are chosen.
inline constexpr FieldId DEFAULT_COLUMNS[] = {
    FIELD_PATH,  FIELD_MEMBER,         FIELD_OUTCOME,         FIELD_EXIT_KEY,
    FIELD_TITLE, FIELD_VERSION_STRING, FIELD_QUANDEL_VERSION, FIELD_KICKSTART_NAMES,
};

/// The table's width where the terminal does not say it.
inline constexpr std::size_t DEFAULT_TABLE_WIDTH = 80;

/// The most bytes of shown cells that the table holds back to measure its columns, and the
/// most rows: once the rows held reach either, or the output ends, the table is laid out by
/// them and they are written; every later row is written as it comes, in those widths. A real
/// record takes well under 1 KB, so that the rows bound a real walk's hold; a crafted one of
/// half a megabyte is written at once, with the rows held before it.
/// On the Amiga, whose 512 KB must hold the program and the walk too, the rows held take at most
/// 64 KB of shown cells: a crafted slave's row of every bound's length is about half of that.
#if defined(PELLMOR_AMIGA)
inline constexpr std::size_t TABLE_HOLD_BYTES = 64 * 1024;
#else
inline constexpr std::size_t TABLE_HOLD_BYTES = 256 * 1024;
#endif
inline constexpr std::size_t TABLE_HOLD_ROWS = 100;

/// One output being written: its stream, format and columns, how its values are shown, whether
/// it has its heading, and for the table the rows held back, the widest cell of each column so
/// far and, once laid out, its widths.
struct Writer {
    std::FILE* out = nullptr;
    Format format = FORMAT_TSV;
    List<FieldId> columns;
    /// JSON holds every field a record has, whatever the columns; false: only the columns, in
    /// their order.
    bool json_every_field = true;
    /// The table, TSV and CSV begin with the line of field names.
    bool heading = true;
    Display display = DISPLAY_BYTES;
    std::size_t width = DEFAULT_TABLE_WIDTH;
    bool laid_out = false;
    List<std::size_t> wanted;
    List<std::size_t> widths;
    List<List<Text>> held;
    std::size_t held_bytes = 0;
    std::size_t records = 0;
};

/// A writer of `format` to `out` with `columns`. `display` is how `out` shows values
/// (DISPLAY_BYTES through a pipe); the table shows them by the cell form of DISPLAY_UTF8 even
/// then. `width` is the width in columns the table is laid out in (output_width); 0 for
/// DEFAULT_TABLE_WIDTH.
Writer make_writer(std::FILE* out, Format format, const List<FieldId>& columns, Display display,
                   std::size_t width);

/// The checksums that `writer` writes: those among its columns, and both where JSON holds every
/// field.
RecordChecksums checksums_written(const Writer& writer);

/// Writes what comes before the first record: the field names' line, or the JSON array's '['
/// (the table's heading waits for the rows held back).
void write_start(Writer* writer);

/// Writes one record: its line, or its object with the ",\n" that parts it from the one before.
void write_record(Writer* writer, const SlaveRecord& record);

/// Writes what comes after the last record: the table's rows still held back, or the JSON
/// array's closing ']'.
void write_end(Writer* writer);

/// The value of `field` as one text, as TSV holds it before its escapes: lists joined, numbers
/// in decimal, null and absent values empty.
Text flat_value(const SlaveRecord& record, FieldId field);

/// The same value as a table cell shows it under `display`: a tab, a line feed or another
/// control shown (^I, ^J, ^[), never sent; a path by the path's rules, a slave's text by the
/// rules of its letters in the report (show_slave_cell).
Text cell_value(const SlaveRecord& record, FieldId field, Display display);

#endif
