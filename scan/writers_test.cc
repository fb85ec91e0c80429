// writers_test.cc - each format's bytes for hostile paths and texts, through a pipe and on a
// terminal, the JSON array's framing, and the table's widths and cut values.
#include "scan/writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/capture.h"
#include "tests/scratch.h"

namespace {

// A record with a path, an outcome, a title and a kickstart table, and nothing else.
SlaveRecord record_with(const std::string& path, const std::string& title) {
    SlaveRecord r;
    r.outcome = OUTCOME_SLAVE;
    r.values[FIELD_PATH].kind = VALUE_PATH;
    r.values[FIELD_PATH].text = path;
    r.values[FIELD_OUTCOME].kind = VALUE_TEXT;
    r.values[FIELD_OUTCOME].text = "slave";
    r.values[FIELD_TITLE].kind = VALUE_TEXT;
    r.values[FIELD_TITLE].text = title;
    r.values[FIELD_KICKSTART_NAMES].kind = VALUE_TEXTS;
    r.values[FIELD_KICKSTART_NAMES].items = {"a b", "c"};
    r.values[FIELD_KICKSTART_CRCS].kind = VALUE_NUMBERS;
    r.values[FIELD_KICKSTART_CRCS].numbers = {0x9FF5, 0x75D3};
    r.values[FIELD_COPYRIGHT].kind = VALUE_NULL;
    return r;
}

const std::vector<FieldId> COLUMNS = {FIELD_PATH,           FIELD_TITLE,     FIELD_KICKSTART_NAMES,
                                      FIELD_KICKSTART_CRCS, FIELD_COPYRIGHT, FIELD_EXIT_KEY};

std::string written(Format format, Display display, const std::vector<SlaveRecord>& records,
                    std::size_t width = 0, const std::vector<FieldId>& columns = COLUMNS) {
    return capture_output([&](std::FILE* out) {
        Writer w = make_writer(out, format, columns, display, width);
        write_start(&w);
        for (const SlaveRecord& r : records)
            write_record(&w, r);
        write_end(&w);
    });
}

// A name with a tab, a line feed, a quote, a backslash, an ESC and a byte that is no UTF-8.
const std::string HOSTILE_PATH = "a\tb\nc\"d\\e\x1B[2Jf\xFFg.slave";
// A slave text with a carriage return, DEL, a C1 control (U+0085), a comma and a Latin-1 letter.
const std::string HOSTILE_TITLE = "x\ry\x7F\xC2\x85z,\xC3\xA9";

struct FormatCase {
    const char* name;
    Format format;
    Display display;
    std::string expected;
};

TEST(Writers, KeepEveryByteThroughAPipeAndShowNoControlOnATerminal) {
    const std::vector<SlaveRecord> records = {record_with(HOSTILE_PATH, HOSTILE_TITLE)};
    const FormatCase cases[] = {
        {"tsv through a pipe", FORMAT_TSV, DISPLAY_BYTES,
         "path\ttitle\tkickstart_names\tkickstart_crcs\tcopyright\texit_key\n"
         "a\\tb\\nc\"d\\\\e\x1B[2Jf\xFFg.slave\tx\\ry\x7F\xC2\x85z,\xC3\xA9\t'a b' 'c'\t"
         "$9ff5 $75d3\t\t\n"},
        {"tsv on a UTF-8 terminal", FORMAT_TSV, DISPLAY_UTF8,
         "path\ttitle\tkickstart_names\tkickstart_crcs\tcopyright\texit_key\n"
         "a\\tb\\nc\"d\\\\e^[[2Jf<FF>g.slave\tx\\ry^?<C2><85>z,\xC3\xA9\t'a b' 'c'\t"
         "$9ff5 $75d3\t\t\n"},
        {"csv through a pipe", FORMAT_CSV, DISPLAY_BYTES,
         "path,title,kickstart_names,kickstart_crcs,copyright,exit_key\r\n"
         "\"a\tb\nc\"\"d\\e\x1B[2Jf\xFFg.slave\",\"x\ry\x7F\xC2\x85z,\xC3\xA9\",'a b' 'c',"
         "$9ff5 $75d3,,\r\n"},
        {"csv on a UTF-8 terminal", FORMAT_CSV, DISPLAY_UTF8,
         "path,title,kickstart_names,kickstart_crcs,copyright,exit_key\r\n"
         "\"a^Ib^Jc\"\"d\\e^[[2Jf<FF>g.slave\",\"x^My^?<C2><85>z,\xC3\xA9\",'a b' 'c',"
         "$9ff5 $75d3,,\r\n"},
        {"json lines through a pipe", FORMAT_JSONL, DISPLAY_BYTES,
         "{\"path\": {\"bytes\": \"YQliCmMiZFxlG1sySmb/Zy5zbGF2ZQ==\"}, \"outcome\": \"slave\", "
         "\"kickstart_names\": [\"a b\", \"c\"], \"kickstart_crcs\": [40949, 30163], "
         "\"title\": \"x\\ry\\u007f\\u0085z,\xC3\xA9\", \"copyright\": null}\n"},
        {"json lines on a UTF-8 terminal: letters stay letters", FORMAT_JSONL, DISPLAY_UTF8,
         "{\"path\": {\"bytes\": \"YQliCmMiZFxlG1sySmb/Zy5zbGF2ZQ==\"}, \"outcome\": \"slave\", "
         "\"kickstart_names\": [\"a b\", \"c\"], \"kickstart_crcs\": [40949, 30163], "
         "\"title\": \"x\\ry\\u007f\\u0085z,\xC3\xA9\", \"copyright\": null}\n"},
        {"json lines on a terminal that is not UTF-8: ASCII alone", FORMAT_JSONL, DISPLAY_TERMINAL,
         "{\"path\": {\"bytes\": \"YQliCmMiZFxlG1sySmb/Zy5zbGF2ZQ==\"}, \"outcome\": \"slave\", "
         "\"kickstart_names\": [\"a b\", \"c\"], \"kickstart_crcs\": [40949, 30163], "
         "\"title\": \"x\\ry\\u007f\\u0085z,\\u00e9\", \"copyright\": null}\n"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(written(c.format, c.display, records), c.expected) << c.name;
}

struct JsonPathCase {
    const char* name;
    std::string path;
    std::string utf8;   // the JSON string through a pipe and on a UTF-8 terminal
    std::string ascii;  // the JSON string on a terminal that is not UTF-8
};

// U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069, and the code points around
// them, which are letters or marks of no direction.
const std::string BIDI_CONTROLS_UTF8 =
    "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE"
    "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9";
const std::string BIDI_CONTROLS_ESCAPED =
    "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068\\u2069";
const std::string BESIDE_BIDI_CONTROLS_UTF8 =
    "\xD8\x9B\xD8\x9D\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA";

TEST(Writers, JsonPathsStayTextsWithTheSeparatorsAndTheBidiControlsEscaped) {
    const JsonPathCase cases[] = {
        {"a letter beyond 16 bits pairs, the line separator",
         "Spiel/\xF0\xA0\xAE\xB7\xE2\x80\xA8.slave", "Spiel/\xF0\xA0\xAE\xB7\\u2028.slave",
         "Spiel/\\ud842\\udfb7\\u2028.slave"},
        {"the paragraph separator", "a\xE2\x80\xA9z.slave", "a\\u2029z.slave", "a\\u2029z.slave"},
        {"every bidirectional control", BIDI_CONTROLS_UTF8, BIDI_CONTROLS_ESCAPED,
         BIDI_CONTROLS_ESCAPED},
        {"the code points beside them stay letters", BESIDE_BIDI_CONTROLS_UTF8,
         BESIDE_BIDI_CONTROLS_UTF8, "\\u061b\\u061d\\u200d\\u2010\\u202f\\u2065\\u206a"},
    };
    for (const JsonPathCase& c : cases) {
        const std::vector<SlaveRecord> records = {record_with(c.path, "")};
        for (const Display display : {DISPLAY_BYTES, DISPLAY_UTF8, DISPLAY_TERMINAL}) {
            const std::string& expected = display == DISPLAY_TERMINAL ? c.ascii : c.utf8;
            const std::string line = written(FORMAT_JSONL, display, records);
            EXPECT_EQ(line.rfind("{\"path\": \"" + expected + "\", ", 0), 0u)
                << c.name << " in display " << display << ": " << line;
        }
    }
}

TEST(Writers, JsonIsOneArrayWithOneObjectALine) {
    const SlaveRecord a = record_with("a", "");
    const SlaveRecord b = record_with("b", "");
    const std::string object_a = written(FORMAT_JSONL, DISPLAY_BYTES, {a});
    const std::string object_b = written(FORMAT_JSONL, DISPLAY_BYTES, {b});
    const std::string line_a = object_a.substr(0, object_a.size() - 1);
    const std::string line_b = object_b.substr(0, object_b.size() - 1);
    EXPECT_EQ(written(FORMAT_JSON, DISPLAY_BYTES, {}), "[\n]\n");
    EXPECT_EQ(written(FORMAT_JSON, DISPLAY_BYTES, {a}), "[\n" + line_a + "\n]\n");
    EXPECT_EQ(written(FORMAT_JSON, DISPLAY_BYTES, {a, b}),
              "[\n" + line_a + ",\n" + line_b + "\n]\n");
    EXPECT_EQ(written(FORMAT_JSONL, DISPLAY_BYTES, {a, b}), object_a + object_b);
    EXPECT_EQ(written(FORMAT_JSONL, DISPLAY_BYTES, {}), "");
}

struct TableCase {
    const char* name;
    Display display;
    std::size_t width;
    std::string path;
    std::string title;
    std::string expected;
};

TEST(Writers, TheTableCutsEachValueToItsShareOfTheWidth) {
    // Shares 8 and 3 of the 21 columns the gap leaves: 16 and 5.
    const std::vector<FieldId> columns = {FIELD_PATH, FIELD_TITLE};
    const std::string header = "path" + std::string(14, ' ') + "title\n";
    const TableCase cases[] = {
        {"values that fit are padded, but for the last", DISPLAY_UTF8, 23, "a.slave", "T",
         header + "a.slave" + std::string(11, ' ') + "T\n"},
        {"a long value ends in an ellipsis", DISPLAY_UTF8, 23, "abcdefghijklmnopq", "T",
         header + "abcdefghijklmno\xE2\x80\xA6  T\n"},
        {"a value as wide as its column is whole", DISPLAY_UTF8, 23, "abcdefghijklmnop", "T",
         header + "abcdefghijklmnop  T\n"},
        {"a wide letter takes two columns and is never split", DISPLAY_UTF8, 23,
         "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"
         "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",
         "T",
         header +
             "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\xB2"
             "\xE2\x80\xA6   T\n"},
        {"controls are shown, and count as what is shown", DISPLAY_UTF8, 23, "a\tb\nc", "x\x1By",
         header + "a^Ib^Jc" + std::string(11, ' ') + "x^[y\n"},
        {"a terminal that is not UTF-8 gets ASCII marks", DISPLAY_TERMINAL, 23, "abcdefghijklmnopq",
         "T", header + "abcdefghijklmno~  T\n"},
        {"through a pipe, as a UTF-8 terminal shows it", DISPLAY_BYTES, 23, "a\tb", "T",
         header + "a^Ib" + std::string(14, ' ') + "T\n"},
    };
    for (const TableCase& c : cases) {
        EXPECT_EQ(
            written(FORMAT_TABLE, c.display, {record_with(c.path, c.title)}, c.width, columns),
            c.expected)
            << c.name;
    }
}

TEST(Writers, TheTableFillsTheTerminalsWidth) {
    std::vector<FieldId> every_field;
    for (std::size_t f = 0; f < FIELD_COUNT; ++f)
        every_field.push_back(static_cast<FieldId>(f));
    const std::vector<FieldId> defaults(std::begin(DEFAULT_COLUMNS), std::end(DEFAULT_COLUMNS));
    struct WidthCase {
        const std::vector<FieldId>& columns;
        std::size_t width;
        std::size_t shown;  // the columns that fit at one letter each or more
    };
    const WidthCase cases[] = {
        {COLUMNS, 40, COLUMNS.size()},
        {COLUMNS, 80, COLUMNS.size()},
        {COLUMNS, 133, COLUMNS.size()},
        {every_field, 133, FIELD_COUNT},
        {every_field, 80, 27},
        {every_field, 100, FIELD_COUNT},
        {defaults, 10, 4},
        {defaults, 1, 1},
    };
    for (const WidthCase& c : cases) {
        const Writer w = make_writer(nullptr, FORMAT_TABLE, c.columns, DISPLAY_UTF8, c.width);
        ASSERT_EQ(w.columns.size(), c.shown) << c.width;
        std::size_t total = 2 * (w.columns.size() - 1);
        for (const std::size_t column : w.widths) {
            EXPECT_GE(column, 1u) << c.width;
            total += column;
        }
        EXPECT_EQ(total, c.width) << c.columns.size() << " columns";
    }
    const Writer unknown = make_writer(nullptr, FORMAT_TABLE, COLUMNS, DISPLAY_UTF8, 0);
    std::size_t total = 2 * (COLUMNS.size() - 1);
    for (const std::size_t column : unknown.widths)
        total += column;
    EXPECT_EQ(total, DEFAULT_TABLE_WIDTH);
}

struct LayoutCase {
    std::size_t width;
    std::string header;
    std::string row;
};

// The default columns at widths of every kind: where no column is bounded, where the outcome's
// is, and where the Quandel version's is too; each column's share, and what the rounding leaves
// given to the first.
TEST(Writers, TheTableSharesEachWidthAmongTheDefaultColumns) {
    SlaveRecord r = record_with("Games/Glimmerfrost/Glimmerfrost.slave", "Glimmerfrost");
    r.values[FIELD_EXIT_KEY].kind = VALUE_TEXT;
    r.values[FIELD_EXIT_KEY].text = "F10";
    r.values[FIELD_VERSION_STRING].kind = VALUE_TEXT;
    r.values[FIELD_VERSION_STRING].text = "Glimmerfrost 1.2 (20.12.2026)";
    r.values[FIELD_QUANDEL_VERSION].kind = VALUE_NUMBER;
    r.values[FIELD_QUANDEL_VERSION].number = 17;
    const std::vector<FieldId> defaults(std::begin(DEFAULT_COLUMNS), std::end(DEFAULT_COLUMNS));
    const LayoutCase cases[] = {
        // 12, 3, 3, 3, 3, 1 and 3 columns: no bound is reached.
        {40,
         "path          ou\xE2\x80\xA6  ex\xE2\x80\xA6  ti\xE2\x80\xA6  ve\xE2\x80\xA6  "
         "\xE2\x80\xA6  ki\xE2\x80\xA6\n",
         "Games/Glimm\xE2\x80\xA6  sl\xE2\x80\xA6  F10  Gl\xE2\x80\xA6  Gl\xE2\x80\xA6  "
         "\xE2\x80\xA6  'a\xE2\x80\xA6\n"},
        // 30, 11, 11, 11, 11, 3 and 11: the outcome at its 11.
        {100,
         "path                            outcome      exit_key     title        "
         "version_st\xE2\x80\xA6  qu\xE2\x80\xA6  kickstart_\xE2\x80\xA6\n",
         "Games/Glimmerfrost/Glimmerfro\xE2\x80\xA6  slave        F10          "
         "Glimmerfro\xE2\x80\xA6  Glimmerfro\xE2\x80\xA6  17   'a b' 'c'\n"},
        // 72, 11, 25, 25, 25, 5 and 25: the Quandel version at its 5 too.
        {200,
         "path                                                                      outcome      "
         "exit_key                   title                      version_string             "
         "quan\xE2\x80\xA6  kickstart_names\n",
         "Games/Glimmerfrost/Glimmerfrost.slave                                     slave        "
         "F10                        Glimmerfrost               Glimmerfrost 1.2 "
         "(20.12.\xE2\x80\xA6  17     'a b' 'c'\n"},
    };
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(written(FORMAT_TABLE, DISPLAY_UTF8, {r}, c.width, defaults), c.header + c.row)
            << c.width;
    }
}

TEST(Writers, FlatValuesJoinListsInTheReportsForm) {
    SlaveRecord r = record_with("p", "t");
    r.values[FIELD_FLAG_TEXTS].kind = VALUE_TEXTS;
    r.values[FIELD_FLAG_TEXTS].items = {"One", "Two"};
    r.values[FIELD_EXPANSION_OPTIONAL].kind = VALUE_BOOLEAN;
    r.values[FIELD_EXPANSION_OPTIONAL].number = 1;
    r.values[FIELD_SIZE].kind = VALUE_NUMBER;
    r.values[FIELD_SIZE].number = 4294967296;
    EXPECT_EQ(flat_value(r, FIELD_FLAG_TEXTS), "One; Two");
    EXPECT_EQ(flat_value(r, FIELD_KICKSTART_NAMES), "'a b' 'c'");
    EXPECT_EQ(flat_value(r, FIELD_KICKSTART_CRCS), "$9ff5 $75d3");
    r.values[FIELD_KICKSTART_RELEASES].kind = VALUE_TEXTS;
    r.values[FIELD_KICKSTART_RELEASES].items = {"3.1", "", "2.05"};
    EXPECT_EQ(flat_value(r, FIELD_KICKSTART_RELEASES), "'3.1' '' '2.05'");
    EXPECT_EQ(flat_value(r, FIELD_EXPANSION_OPTIONAL), "true");
    EXPECT_EQ(flat_value(r, FIELD_SIZE), "4294967296");
    EXPECT_EQ(flat_value(r, FIELD_COPYRIGHT), "");
    EXPECT_EQ(flat_value(r, FIELD_EXIT_KEY), "");
}

// The checksums are texts in every format, JSON's strings included, of the file's bytes: here
// the CRC-32's check value and the SHA-1 of the same nine digits.
TEST(Writers, ChecksumsAreTextsInEveryFormat) {
    const std::string path = scratch_path("digits");
    ASSERT_TRUE(write_file(path, bytes_of("123456789")));
    const SlaveRecord record = record_of_file(path, {true, true});
    const std::string crc32 = "cbf43926";
    const std::string sha1 = "f7c3bc1d808e04732adf679965ccc34ca7ae3441";
    const std::vector<FieldId> columns = {FIELD_CRC32, FIELD_SHA1};
    const FormatCase cases[] = {
        {"tsv", FORMAT_TSV, DISPLAY_BYTES, "crc32\tsha1\n" + crc32 + "\t" + sha1 + "\n"},
        {"csv", FORMAT_CSV, DISPLAY_BYTES, "crc32,sha1\r\n" + crc32 + "," + sha1 + "\r\n"},
        {"table", FORMAT_TABLE, DISPLAY_UTF8, "crc32     sha1\n" + crc32 + "  " + sha1 + "\n"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(written(c.format, c.display, {record}, 60, columns), c.expected) << c.name;
    const std::string json = written(FORMAT_JSONL, DISPLAY_BYTES, {record});
    EXPECT_NE(json.find(", \"crc32\": \"" + crc32 + "\", \"sha1\": \"" + sha1 + "\"}\n"),
              std::string::npos)
        << json;
}

struct WrittenChecksumsCase {
    const char* name;
    Format format;
    std::vector<FieldId> columns;
    bool crc32;
    bool sha1;
};

// A record takes a checksum only where its writer writes it.
TEST(Writers, AskForTheChecksumsTheyWriteAndNoOthers) {
    const std::vector<FieldId> defaults(std::begin(DEFAULT_COLUMNS), std::end(DEFAULT_COLUMNS));
    const WrittenChecksumsCase cases[] = {
        {"tsv, default columns", FORMAT_TSV, defaults, false, false},
        {"table, default columns", FORMAT_TABLE, defaults, false, false},
        {"csv, crc32", FORMAT_CSV, {FIELD_PATH, FIELD_CRC32}, true, false},
        {"tsv, sha1", FORMAT_TSV, {FIELD_SHA1, FIELD_PATH}, false, true},
        {"table, both", FORMAT_TABLE, {FIELD_SHA1, FIELD_CRC32}, true, true},
        {"json, which holds every field", FORMAT_JSON, defaults, true, true},
        {"json lines, likewise", FORMAT_JSONL, defaults, true, true},
    };
    for (const WrittenChecksumsCase& c : cases) {
        const RecordChecksums wanted =
            checksums_written(make_writer(nullptr, c.format, c.columns, DISPLAY_BYTES, 0));
        EXPECT_EQ(wanted.crc32, c.crc32) << c.name;
        EXPECT_EQ(wanted.sha1, c.sha1) << c.name;
    }
}

}  // namespace
