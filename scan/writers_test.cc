// writers_test.cc - each format's bytes for hostile paths and texts, through a pipe and on a
// terminal, the JSON array's framing, and the table's widths and cut values.
#include "scan/writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/capture.h"
#include "tests/scratch.h"

namespace {

// A record with a path and an outcome, and nothing else.
SlaveRecord record_of(const std::string& path, Outcome outcome) {
    // A field left unset here is absent, which is not the same as null: JSON leaves its name out
    // of the object, while TSV and CSV write an empty value for it.
    SlaveRecord r;
    r.outcome = outcome;
    r.values[FIELD_PATH].kind = VALUE_PATH;
    r.values[FIELD_PATH].text = path;
    r.values[FIELD_OUTCOME].kind = VALUE_TEXT;
    r.values[FIELD_OUTCOME].text = OUTCOME_NAMES[outcome];
    return r;
}

// A slave's record with a path, a title and a kickstart table, and nothing else.
SlaveRecord record_with(const std::string& path, const std::string& title) {
    SlaveRecord r = record_of(path, OUTCOME_SLAVE);
    r.values[FIELD_TITLE].kind = VALUE_TEXT;
    r.values[FIELD_TITLE].text = title;
    r.values[FIELD_KICKSTART_NAMES].kind = VALUE_TEXTS;
    // The space inside the first name shows why the flat form quotes each name: the pair is
    // written 'a b' 'c', which still reads as two names.
    r.values[FIELD_KICKSTART_NAMES].items = {"a b", "c"};
    r.values[FIELD_KICKSTART_CRCS].kind = VALUE_NUMBERS;
    // The flat formats write these in hexadecimal as $9ff5 $75d3, while JSON writes the same
    // numbers in decimal, 40949 and 30163.
    r.values[FIELD_KICKSTART_CRCS].numbers = {0x9FF5, 0x75D3};
    r.values[FIELD_COPYRIGHT].kind = VALUE_NULL;
    return r;
}

// One column for each kind of value a record_with record holds: a path, a text, a list of texts, a
// list of numbers, a null and an absent field. The last two are empty, so a TSV line ends in two
// tabs and its line feed.
const std::vector<FieldId> COLUMNS = {FIELD_PATH,           FIELD_TITLE,     FIELD_KICKSTART_NAMES,
                                      FIELD_KICKSTART_CRCS, FIELD_COPYRIGHT, FIELD_EXIT_KEY};

// Runs one output from start to end and returns its bytes. A width of 0 makes the table use
// DEFAULT_TABLE_WIDTH. `columns` has no effect on the JSON formats here, because the writer's
// json_every_field stays true.
std::string written(Format format, Display display, const std::vector<SlaveRecord>& records,
                    std::size_t width = 0, const std::vector<FieldId>& columns = COLUMNS) {
    return capture_output([&](std::FILE* out) {
        Writer w = make_writer(out, format, columns, display, width);
        write_start(&w);
        for (const SlaveRecord& r : records)
            write_record(&w, r);
        // Needed for every format, not only for JSON's closing bracket: a table of a few rows is
        // still held back at this point and comes out only here.
        write_end(&w);
    });
}

// A name with a tab, a line feed, a quote, a backslash, an ESC and a byte that is no UTF-8.
const std::string HOSTILE_PATH = "a\tb\nc\"d\\e\x1B[2Jf\xFFg.slave";
// A slave text with a carriage return, DEL, a C1 control (U+0085), a comma and a Latin-1 letter.
const std::string HOSTILE_TITLE = "x\ry\x7F\xC2\x85z,\xC3\xA9";

// One output of a record: `expected` is every byte of it, heading included, so that a stray
// separator or line end fails the case too.
struct FormatCase {
    const char* name;
    Format format;
    Display display;
    std::string expected;
};

TEST(Writers, KeepEveryByteThroughAPipeAndShowNoControlOnATerminal) {
    // The path and the title part ways on a terminal that is not UTF-8: the path's byte FF goes
    // out as it is, while the title's letter goes from the two bytes C3 A9 to the single byte E9.
    // The C1 control is shown as <85> on both kinds of terminal.
    const std::vector<SlaveRecord> records = {record_with(HOSTILE_PATH, HOSTILE_TITLE)};
    const FormatCase cases[] = {
        {"tsv through a pipe", FORMAT_TSV, DISPLAY_BYTES,
         "path\ttitle\tkickstart_names\tkickstart_crcs\tcopyright\texit_key\n"
         "a\\tb\\nc\"d\\\\e\x1B[2Jf\xFFg.slave\tx\\ry\x7F\xC2\x85z,\xC3\xA9\t'a b' 'c'\t"
         "$9ff5 $75d3\t\t\n"},
        {"tsv on a UTF-8 terminal", FORMAT_TSV, DISPLAY_UTF8,
         "path\ttitle\tkickstart_names\tkickstart_crcs\tcopyright\texit_key\n"
         "a\\tb\\nc\"d\\\\e^[[2Jf<FF>g.slave\tx\\ry^?<85>z,\xC3\xA9\t'a b' 'c'\t"
         "$9ff5 $75d3\t\t\n"},
        {"tsv on a terminal that is not UTF-8: the slave's letters as the report shows them",
         FORMAT_TSV, DISPLAY_TERMINAL,
         "path\ttitle\tkickstart_names\tkickstart_crcs\tcopyright\texit_key\n"
         "a\\tb\\nc\"d\\\\e^[[2Jf\xFFg.slave\tx\\ry^?<85>z,\xE9\t'a b' 'c'\t"
         "$9ff5 $75d3\t\t\n"},
        {"csv through a pipe", FORMAT_CSV, DISPLAY_BYTES,
         "path,title,kickstart_names,kickstart_crcs,copyright,exit_key\r\n"
         "\"a\tb\nc\"\"d\\e\x1B[2Jf\xFFg.slave\",\"x\ry\x7F\xC2\x85z,\xC3\xA9\",'a b' 'c',"
         "$9ff5 $75d3,,\r\n"},
        {"csv on a UTF-8 terminal", FORMAT_CSV, DISPLAY_UTF8,
         "path,title,kickstart_names,kickstart_crcs,copyright,exit_key\r\n"
         "\"a^Ib^Jc\"\"d\\e^[[2Jf<FF>g.slave\",\"x^My^?<85>z,\xC3\xA9\",'a b' 'c',"
         "$9ff5 $75d3,,\r\n"},
        {"csv on a terminal that is not UTF-8", FORMAT_CSV, DISPLAY_TERMINAL,
         "path,title,kickstart_names,kickstart_crcs,copyright,exit_key\r\n"
         "\"a^Ib^Jc\"\"d\\e^[[2Jf\xFFg.slave\",\"x^My^?<85>z,\xE9\",'a b' 'c',"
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
    // The JSON cases hold an outcome, though it is not in COLUMNS, and put the title after the
    // kickstart lists: with json_every_field the object follows the fields' own order. This path
    // is no valid UTF-8, so JSON holds it as an object with "bytes" in place of a string.
    for (const FormatCase& c : cases)
        EXPECT_EQ(written(c.format, c.display, records), c.expected) << c.name;
}

// The two expected strings are what stands between the JSON quotes, with each escape spelled out
// as it is written.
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
// The twelve controls in the order of BIDI_CONTROLS_UTF8. The escapes are ASCII already, so the
// same string is expected through a pipe and on either terminal.
const std::string BIDI_CONTROLS_ESCAPED =
    "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068\\u2069";
// Each of these seven stands directly before or after a range of controls, so a range one code
// point too wide escapes a letter here and fails. The code point before U+202A is missing because
// it is U+2029, the paragraph separator, which is escaped for its own sake and has its own case.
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
            // A pipe and a UTF-8 terminal must agree byte for byte on a path; only the terminal
            // that is not UTF-8 gets the ASCII form.
            const std::string& expected = display == DISPLAY_TERMINAL ? c.ascii : c.utf8;
            const std::string line = written(FORMAT_JSONL, display, records);
            // With a start position of 0, rfind can match only at the beginning of the line, so
            // this is a prefix test. The prefix includes the closing quote and the comma, so that
            // nothing may follow the expected path inside its string.
            EXPECT_EQ(line.rfind("{\"path\": \"" + expected + "\", ", 0), 0u)
                << c.name << " in display " << display << ": " << line;
        }
    }
}

// The expected arrays are built from the JSON lines output, so this test checks the framing alone
// and also holds the two formats to the same object for the same record.
TEST(Writers, JsonIsOneArrayWithOneObjectALine) {
    const SlaveRecord a = record_with("a", "");
    const SlaveRecord b = record_with("b", "");
    const std::string object_a = written(FORMAT_JSONL, DISPLAY_BYTES, {a});
    const std::string object_b = written(FORMAT_JSONL, DISPLAY_BYTES, {b});
    // Drops the line feed that ends a JSON line, because in the array a comma may have to come
    // between the object and its line end.
    const std::string line_a = object_a.substr(0, object_a.size() - 1);
    const std::string line_b = object_b.substr(0, object_b.size() - 1);
    // An array without records is still valid JSON, and has one line break between its brackets,
    // not an empty line.
    EXPECT_EQ(written(FORMAT_JSON, DISPLAY_BYTES, {}), "[\n]\n");
    EXPECT_EQ(written(FORMAT_JSON, DISPLAY_BYTES, {a}), "[\n" + line_a + "\n]\n");
    // The comma stands between two objects and never after the last. The writer can't know whether
    // another record will come, so the comma goes out together with the later record.
    EXPECT_EQ(written(FORMAT_JSON, DISPLAY_BYTES, {a, b}),
              "[\n" + line_a + ",\n" + line_b + "\n]\n");
    EXPECT_EQ(written(FORMAT_JSONL, DISPLAY_BYTES, {a, b}), object_a + object_b);
    // JSON lines have no framing, so no records means no bytes at all.
    EXPECT_EQ(written(FORMAT_JSONL, DISPLAY_BYTES, {}), "");
}

// A table of one record with two columns, path and title. `expected` holds the heading line as
// well, since the heading takes part in choosing the widths.
struct TableCase {
    const char* name;
    Display display;
    std::size_t width;
    std::string path;
    std::string title;
    std::string expected;
};

// At width 23 the title takes 5 columns and the gap 2, which leaves 16 for the path: 16 letters
// are whole, and 17 become 15 and an ellipsis. Nine wide letters need 18 columns; beside the
// ellipsis there is room for 15, so seven letters take 14, and the column left over is padded,
// which makes three spaces before the title.
TEST(Writers, TheTableFitsEachColumnToItsValuesAndCutsOnlyWhatDoesNotFit) {
    const std::vector<FieldId> columns = {FIELD_PATH, FIELD_TITLE};
    const TableCase cases[] = {
        {"a column as wide as its widest value, the last one unpadded", DISPLAY_UTF8, 80, "a.slave",
         "T", "path     title\na.slave  T\n"},
        {"a column as wide as its heading where its values are narrower", DISPLAY_UTF8, 80, "a",
         "T", "path  title\na     T\n"},
        {"a value as wide as the room left is whole", DISPLAY_UTF8, 23, "abcdefghijklmnop", "Title",
         "path              title\nabcdefghijklmnop  Title\n"},
        {"a longer value ends in an ellipsis", DISPLAY_UTF8, 23, "abcdefghijklmnopq", "Title",
         "path              title\nabcdefghijklmno\xE2\x80\xA6  Title\n"},
        {"a wide letter takes two columns and is never split", DISPLAY_UTF8, 23,
         "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"
         "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",
         "Title",
         "path              title\n"
         "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\xB2"
         "\xE2\x80\xA6   Title\n"},
        {"controls are shown, and count as what is shown", DISPLAY_UTF8, 80, "a\tb\nc", "x\x1By",
         "path     title\na^Ib^Jc  x^[y\n"},
        {"a terminal that is not UTF-8 gets ASCII marks", DISPLAY_TERMINAL, 23, "abcdefghijklmnopq",
         "Title", "path              title\nabcdefghijklmno~  Title\n"},
        {"a terminal that is not UTF-8 gets the slave's letters as the report does",
         DISPLAY_TERMINAL, 80, "a", "Cr\xC3\xA8me", "path  title\na     Cr\xE8me\n"},
        {"through a pipe, as a UTF-8 terminal shows it", DISPLAY_BYTES, 80, "a\tb", "T",
         "path  title\na^Ib  T\n"},
    };
    // Widths are counted in shown columns, not in bytes: the path a, tab, b, line feed, c is five
    // bytes but shows as a^Ib^Jc, seven columns, so its heading is padded to seven before the gap.
    for (const TableCase& c : cases) {
        EXPECT_EQ(
            written(FORMAT_TABLE, c.display, {record_with(c.path, c.title)}, c.width, columns),
            c.expected)
            << c.name;
    }
}

// A slave's record with the default columns' fields.
SlaveRecord slave_row(const std::string& path, const std::string& exit_key,
                      const std::string& title, const std::string& version, std::uint64_t quandel,
                      const std::vector<std::string>& kickstarts) {
    SlaveRecord r = record_with(path, title);
    r.values[FIELD_EXIT_KEY].kind = VALUE_TEXT;
    r.values[FIELD_EXIT_KEY].text = exit_key;
    r.values[FIELD_VERSION_STRING].kind = VALUE_TEXT;
    r.values[FIELD_VERSION_STRING].text = version;
    r.values[FIELD_QUANDEL_VERSION].kind = VALUE_NUMBER;
    r.values[FIELD_QUANDEL_VERSION].number = quandel;
    // Replaces the names that record_with put there and keeps the list's kind. An empty list is a
    // present value that shows as an empty cell.
    r.values[FIELD_KICKSTART_NAMES].items = kickstarts;
    return r;
}

// A small walk's records: a long path and version, wide letters in a path and a title, an
// ISO-8859-1 title, and a file that is no slave.
std::vector<SlaveRecord> walk_rows() {
    // The last e of the third title is spelled \x65 because a plain e directly after \xA9 would be
    // read as another digit of that escape. The fourth record has only a path and an outcome, so
    // its table line ends after the outcome, without trailing spaces.
    return {
        slave_row("Games/G/Glimmerfrost/Glimmerfrost.slave", "F10", "Glimmerfrost",
                  "Glimmerfrost 1.2 (20.12.2026)", 17, {"kick40068.A1200"}),
        slave_row("Games/T/\xE6\x9D\xB1\xE6\xB5\xB7\xE9\x81\x93/Tokaido.slave", "Del",
                  "\xE6\x9D\xB1\xE6\xB5\xB7\xE9\x81\x93 Racer", "Tokaido 1.0", 10, {}),
        slave_row("Games/C/Creme/Creme.slave", "Escape", "Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9\x65",
                  "Creme 2.01", 19, {"kick34005.A500", "kick40063.A600"}),
        record_of("Games/C/Creme/Creme.info", OUTCOME_NOT_A_SLAVE),
    };
}

// Taken from the header's own list, so a change to the default columns reaches the layout tests
// and shows up in their expected lines.
const std::vector<FieldId> DEFAULTS(std::begin(DEFAULT_COLUMNS), std::end(DEFAULT_COLUMNS));

// The lines are held without their line feeds, which the test adds to each one, the last included.
struct LayoutCase {
    std::size_t width;
    std::vector<std::string> lines;
};

// The default columns over a small walk at the widths people use: every column whole where the
// terminal has room; else the text columns give up width, the widest first, and the narrow ones
// keep theirs and their headings; where even that does not fit, the last columns are left out.
TEST(Writers, TheTableOfTheDefaultColumnsAtEachWidth) {
    // At 100 the four columns that are never cut take 6, 11, 8 and 15, and the seven gaps 14,
    // which leaves 46 for the four text columns: 12, 12, 11 and 11. At 80 the last column is left
    // out and the rest add up to 80; at 40 four are left out and the path gets 9. A wide letter
    // that does not fit before the ellipsis leaves its cell a column short, as in the second path
    // at 80.
    const LayoutCase cases[] = {
        {40,
         {"path       member  outcome      exit_key",
          "Games/G/\xE2\x80\xA6          slave        F10",
          "Games/T/\xE2\x80\xA6          slave        Del",
          "Games/C/\xE2\x80\xA6          slave        Escape",
          "Games/C/\xE2\x80\xA6          not-a-slave"}},
        {80,
         {"path        member  outcome      exit_key  title      version_\xE2\x80\xA6  "
          "quandel_version",
          "Games/G/G\xE2\x80\xA6          slave        F10       Glimmerf\xE2\x80\xA6  "
          "Glimmerf\xE2\x80\xA6  17",
          "Games/T/\xE2\x80\xA6           slave        Del       "
          "\xE6\x9D\xB1\xE6\xB5\xB7\xE9\x81\x93 R\xE2\x80\xA6  Tokaido \xE2\x80\xA6  10",
          "Games/C/C\xE2\x80\xA6          slave        Escape    Cr\xC3\xA8me Br\xE2\x80\xA6  "
          "Creme 2.\xE2\x80\xA6  19",
          "Games/C/C\xE2\x80\xA6          not-a-slave"}},
        {100,
         {"path          member  outcome      exit_key  title         version_st\xE2\x80\xA6  "
          "quandel_version  kickstart_\xE2\x80\xA6",
          "Games/G/Gli\xE2\x80\xA6          slave        F10       Glimmerfrost  "
          "Glimmerfro\xE2\x80\xA6  17               'kick40068\xE2\x80\xA6",
          "Games/T/\xE6\x9D\xB1\xE2\x80\xA6           slave        Del       "
          "\xE6\x9D\xB1\xE6\xB5\xB7\xE9\x81\x93 Racer  Tokaido 1.0  10",
          "Games/C/Cre\xE2\x80\xA6          slave        Escape    Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
          "e  Creme 2.01   19               'kick34005\xE2\x80\xA6",
          "Games/C/Cre\xE2\x80\xA6          not-a-slave"}},
        {200,
         {"path                                     member  outcome      exit_key  title         "
          "version_string                 quandel_version  kickstart_names",
          "Games/G/Glimmerfrost/Glimmerfrost.slave          slave        F10       Glimmerfrost  "
          "Glimmerfrost 1.2 (20.12.2026)  17               'kick40068.A1200'",
          "Games/T/\xE6\x9D\xB1\xE6\xB5\xB7\xE9\x81\x93/Tokaido.slave                     slave    "
          "    Del       \xE6\x9D\xB1\xE6\xB5\xB7\xE9\x81\x93 Racer  Tokaido 1.0                   "
          " 10",
          "Games/C/Creme/Creme.slave                        slave        Escape    Cr\xC3\xA8me "
          "Br\xC3\xBBl\xC3\xA9"
          "e  Creme 2.01                     19               'kick34005.A500' 'kick40063.A600'",
          "Games/C/Creme/Creme.info                         not-a-slave"}},
    };
    for (const LayoutCase& c : cases) {
        std::string expected;
        for (const std::string& line : c.lines)
            expected += line + "\n";
        EXPECT_EQ(written(FORMAT_TABLE, DISPLAY_UTF8, walk_rows(), c.width, DEFAULTS), expected)
            << c.width;
    }
}

// The columns `line` takes on a UTF-8 terminal.
std::size_t columns_of(const std::string& line) {
    // The limit given is twice the line's bytes, more than these rows can take: their wide letters
    // are three bytes for two columns. Nothing is cut, so `used` ends up as the width of the whole
    // line.
    std::size_t used = 0;
    fit_columns(line.data(), line.size(), DISPLAY_UTF8, line.size() * 2, &used);
    return used;
}

// At every width from one to well past the widest row, over every field and over the default
// columns: no line is wider than the terminal, a column that may not be cut holds every value
// whole, and a column wide enough for its values has its heading whole too.
TEST(Writers, NoLineIsWiderThanTheTerminalAndNoNarrowColumnIsCut) {
    // Every field makes a table far wider than the default columns do, so many more columns have
    // to be left out at the small widths.
    std::vector<FieldId> every_field;
    for (std::size_t f = 0; f < FIELD_COUNT; ++f)
        every_field.push_back(static_cast<FieldId>(f));
    const std::vector<SlaveRecord> rows = walk_rows();
    const std::vector<FieldId>* const column_sets[] = {&DEFAULTS, &every_field};
    for (const std::vector<FieldId>* columns : column_sets) {
        // Starts at 1 because a width of 0 stands for DEFAULT_TABLE_WIDTH and would not test a
        // narrow terminal.
        for (std::size_t width = 1; width <= 300; ++width) {
            const std::string where =
                std::to_string(columns->size()) + " columns at " + std::to_string(width);
            // Declared outside the capture so that the columns kept and the widths chosen can
            // still be read once the output has ended.
            Writer w;
            const std::string out = capture_output([&](std::FILE* stream) {
                w = make_writer(stream, FORMAT_TABLE, *columns, DISPLAY_UTF8, width);
                write_start(&w);
                for (const SlaveRecord& r : rows)
                    write_record(&w, r);
                write_end(&w);
            });
            // The layout takes the columns it leaves out off w.columns, but has to keep one even
            // at width 1. From here on the checks go by this list and not by the one passed in.
            ASSERT_FALSE(w.columns.empty()) << where;
            std::size_t start = 0;
            // Each line is measured without its line feed, the heading's line among them.
            for (std::size_t end; (end = out.find('\n', start)) != std::string::npos;
                 start = end + 1)
                EXPECT_LE(columns_of(out.substr(start, end - start)), width) << where;
            for (std::size_t c = 0; c < w.columns.size(); ++c) {
                const FieldId f = w.columns[c];
                std::size_t widest = 0;
                // The widest value is measured anew from the records, so the check does not lean
                // on the writer's own measurements.
                for (const SlaveRecord& r : rows)
                    widest = std::max(widest, columns_of(cell_value(r, f, DISPLAY_UTF8)));
                const std::size_t heading = std::string(FIELDS[f].name).size();
                // A lone column is exempt: with nothing left to leave out, it has to be cut where
                // the terminal is narrower than its values.
                if (!FIELDS[f].may_cut && w.columns.size() > 1) {
                    EXPECT_GE(w.widths[c], std::max(widest, heading)) << where << FIELDS[f].name;
                }
                // The member column is the telling case: it is empty in all four rows, so its
                // widest value is 0, and it must still get the six columns of its heading.
                if (w.widths[c] >= widest) {
                    EXPECT_GE(w.widths[c], heading) << where << " " << FIELDS[f].name;
                }
            }
        }
    }
}

// With its heading the title column would be five wide. Without it the widest value, Ab, makes it
// two, so A is followed by one space of padding and the gap of two. The last column is not padded.
TEST(Writers, TheTableWithoutItsHeadingIsAsWideAsItsValues) {
    const std::string out = capture_output([](std::FILE* stream) {
        Writer w = make_writer(stream, FORMAT_TABLE, {FIELD_TITLE, FIELD_QUANDEL_VERSION},
                               DISPLAY_UTF8, 80);
        w.heading = false;
        write_start(&w);
        write_record(&w, slave_row("a", "F10", "Ab", "", 17, {}));
        write_record(&w, slave_row("b", "F10", "A", "", 9, {}));
        write_end(&w);
    });
    EXPECT_EQ(out, "Ab  17\nA   9\n");
}

// The bytes of `out` so far.
std::size_t written_so_far(std::FILE* out) {
    // The stream's position equals the number of bytes written only while nothing has moved it
    // back, so this has to be called before a rewind.
    std::fflush(out);
    return static_cast<std::size_t>(std::ftell(out));
}

// The table holds its first rows back to measure them, but no more than its bound: a row past
// TABLE_HOLD_ROWS, or one that takes the rows held past TABLE_HOLD_BYTES, sends them out before
// the output ends, and every later row goes out as it comes, cut to the widths chosen.
TEST(Writers, TheTableHoldsBackRowsWithinItsBoundAndThenStreams) {
    // Uses a file of its own and not capture_output, because the test has to see how much has been
    // written between two records.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    Writer w = make_writer(out, FORMAT_TABLE, {FIELD_TITLE, FIELD_OUTCOME}, DISPLAY_UTF8, 80);
    write_start(&w);
    // Stops one row short of the bound, at 99 rows. Not even the heading may be out by then, since
    // its padding depends on the widths.
    for (std::size_t i = 1; i < TABLE_HOLD_ROWS; ++i) {
        write_record(&w, record_with("p", "Short"));
        ASSERT_EQ(written_so_far(out), 0u) << "row " << i << " is held back";
    }
    // This row brings the rows held to TABLE_HOLD_ROWS, which lays the table out and writes the
    // heading and all 100 rows: 15 bytes and 100 times 13, 1315 in all.
    write_record(&w, record_with("p", "Short"));
    const std::size_t first = written_so_far(out);
    const std::string heading = "title  outcome\n", row = "Short  slave\n";
    EXPECT_EQ(first, heading.size() + TABLE_HOLD_ROWS * row.size());
    // The title column was fixed at five by the rows before, so this longer title is cut to four
    // letters and an ellipsis although the terminal is 80 wide.
    write_record(&w, record_with("p", "Much longer"));
    // No row is held any more, so this must add nothing: the text after `first` is compared whole
    // and has to be the one late row.
    write_end(&w);
    // The size is taken before the rewind below, which sets the position back to 0.
    std::string text(written_so_far(out), '\0');
    std::rewind(out);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    EXPECT_EQ(text.substr(0, heading.size() + row.size()), heading + row);
    EXPECT_EQ(text.substr(first), "Much\xE2\x80\xA6  slave\n");

    // A crafted record larger than the bound goes out at once, with the rows held before it.
    out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Assigning a new writer also clears the layout, the held rows and the counts of the first
    // output, so the second one begins by holding rows back again.
    w = make_writer(out, FORMAT_TABLE, {FIELD_OUTCOME, FIELD_TITLE}, DISPLAY_UTF8, 40);
    write_start(&w);
    write_record(&w, record_with("p", "Small"));
    EXPECT_EQ(written_so_far(out), 0u);
    // One byte over the bound in a single cell, so the bytes and not the number of rows end the
    // hold, at the second row. The cell itself is cut to 31 columns, 40 less 7 and 2: 30 letters
    // and the ellipsis.
    write_record(&w, record_with("p", std::string(TABLE_HOLD_BYTES + 1, 'x')));
    // The outcome's seven columns, the gap, and the rest of the 40 for the title.
    const std::string held =
        "outcome  title\nslave    Small\nslave    " + std::string(30, 'x') + "\xE2\x80\xA6\n";
    // Compares sizes in bytes, in which the ellipsis counts as three though it takes one column.
    EXPECT_EQ(written_so_far(out), held.size());
    // The rows must be let go once written; if they stayed, they would keep their memory for the
    // rest of the walk.
    EXPECT_TRUE(w.held.empty());
    write_record(&w, record_with("p", "Next"));
    EXPECT_EQ(written_so_far(out), held.size() + std::string("slave    Next\n").size());
    std::fclose(out);
}

// Both kinds of list here are VALUE_TEXTS, yet the flags are joined by "; " and the kickstart
// names are quoted and parted by spaces: the field decides the form, not the kind of value.
TEST(Writers, FlatValuesJoinListsInTheReportsForm) {
    SlaveRecord r = record_with("p", "t");
    r.values[FIELD_FLAG_TEXTS].kind = VALUE_TEXTS;
    r.values[FIELD_FLAG_TEXTS].items = {"One", "Two"};
    r.values[FIELD_EXPANSION_OPTIONAL].kind = VALUE_BOOLEAN;
    // A boolean is kept in `number`, where 1 is written as true.
    r.values[FIELD_EXPANSION_OPTIONAL].number = 1;
    r.values[FIELD_SIZE].kind = VALUE_NUMBER;
    // This is 2 to the 32nd, the first size that 32 bits can't hold, so a number cut to 32 bits on
    // its way would come out as 0.
    r.values[FIELD_SIZE].number = 4294967296;
    EXPECT_EQ(flat_value(r, FIELD_FLAG_TEXTS), "One; Two");
    EXPECT_EQ(flat_value(r, FIELD_KICKSTART_NAMES), "'a b' 'c'");
    EXPECT_EQ(flat_value(r, FIELD_KICKSTART_CRCS), "$9ff5 $75d3");
    r.values[FIELD_KICKSTART_RELEASES].kind = VALUE_TEXTS;
    // The empty release in the middle must keep its quotes, or the list would read as two releases
    // and lose the place of the third.
    r.values[FIELD_KICKSTART_RELEASES].items = {"3.1", "", "2.05"};
    EXPECT_EQ(flat_value(r, FIELD_KICKSTART_RELEASES), "'3.1' '' '2.05'");
    EXPECT_EQ(flat_value(r, FIELD_EXPANSION_OPTIONAL), "true");
    EXPECT_EQ(flat_value(r, FIELD_SIZE), "4294967296");
    // Null and absent come out alike in the flat form; only JSON tells them apart.
    EXPECT_EQ(flat_value(r, FIELD_COPYRIGHT), "");
    EXPECT_EQ(flat_value(r, FIELD_EXIT_KEY), "");
}

// A writer told to leave out the heading, or to hold only its columns in JSON.
struct OptionCase {
    const char* name;
    Format format;
    bool heading;
    // Matters to the JSON formats alone: the TSV and CSV cases leave it true and still write just
    // their columns.
    bool json_every_field;
    std::string expected;
};

TEST(Writers, LeaveOutTheHeadingAndHoldOnlyTheColumnsInJsonWhenTold) {
    const SlaveRecord r = record_with("G.slave", "Glimmerfrost");
    // The exit key is absent, the copyright null; the title named twice.
    const std::vector<FieldId> columns = {FIELD_TITLE, FIELD_EXIT_KEY, FIELD_PATH, FIELD_COPYRIGHT,
                                          FIELD_TITLE};
    // A title named twice is written twice in TSV and CSV, where each column has its place, but
    // once in JSON, where a name must not come twice in one object. In the same way the absent
    // exit key is an empty column in the one and left out in the other.
    const OptionCase cases[] = {
        {"tsv without its heading", FORMAT_TSV, false, true,
         "Glimmerfrost\t\tG.slave\t\tGlimmerfrost\n"},
        {"csv without its heading", FORMAT_CSV, false, true,
         "Glimmerfrost,,G.slave,,Glimmerfrost\r\n"},
        {"json of the columns: those the record has, each once, in their order", FORMAT_JSONL, true,
         false, "{\"title\": \"Glimmerfrost\", \"path\": \"G.slave\", \"copyright\": null}\n"},
        {"json of the columns, its heading left out: there is none", FORMAT_JSON, false, false,
         "[\n{\"title\": \"Glimmerfrost\", \"path\": \"G.slave\", \"copyright\": null}\n]\n"},
    };
    const auto output = [&](Format format, bool heading, bool json_every_field) {
        return capture_output([&](std::FILE* stream) {
            Writer w = make_writer(stream, format, columns, DISPLAY_BYTES, 80);
            // The options have to be set between make_writer and write_start, because write_start
            // already writes the heading of TSV and CSV.
            w.heading = heading;
            w.json_every_field = json_every_field;
            write_start(&w);
            write_record(&w, r);
            write_end(&w);
        });
    };
    for (const OptionCase& c : cases)
        EXPECT_EQ(output(c.format, c.heading, c.json_every_field), c.expected) << c.name;
    // Without its heading the table is laid out by its values alone: an absent or null value
    // is an empty column between two gaps.
    EXPECT_EQ(output(FORMAT_TABLE, true, true).substr(0, 6), "title ");
    // The exit key's column is 0 wide, so the four spaces after the title are the gap before it
    // and the gap after it.
    EXPECT_EQ(output(FORMAT_TABLE, false, true), "Glimmerfrost    G.slave    Glimmerfrost\n");
}

// The checksums are texts in every format, JSON's strings included, of the file's bytes: here
// the CRC-32's check value and the SHA-1 of the same nine digits.
TEST(Writers, ChecksumsAreTextsInEveryFormat) {
    const std::string path = scratch_path("digits");
    ASSERT_TRUE(write_file(path, bytes_of("123456789")));
    // Unlike the other tests, this one takes its record from a real file, so the checksums are
    // computed from bytes on disk and then written. Both are asked for here.
    const SlaveRecord record = record_of_file(path, {true, true});
    const std::string crc32 = "cbf43926";
    const std::string sha1 = "f7c3bc1d808e04732adf679965ccc34ca7ae3441";
    const std::vector<FieldId> columns = {FIELD_CRC32, FIELD_SHA1};
    // The CRC-32 is a text of eight digits, so its heading is padded to eight. With the gap and
    // the forty digits of the SHA-1 a line takes 50 columns, which fits the width of 60 without a
    // cut.
    const FormatCase cases[] = {
        {"tsv", FORMAT_TSV, DISPLAY_BYTES, "crc32\tsha1\n" + crc32 + "\t" + sha1 + "\n"},
        {"csv", FORMAT_CSV, DISPLAY_BYTES, "crc32,sha1\r\n" + crc32 + "," + sha1 + "\r\n"},
        {"table", FORMAT_TABLE, DISPLAY_UTF8, "crc32     sha1\n" + crc32 + "  " + sha1 + "\n"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(written(c.format, c.display, {record}, 60, columns), c.expected) << c.name;
    const std::string json = written(FORMAT_JSONL, DISPLAY_BYTES, {record});
    // The quotes are part of what is searched for, because a checksum written as a JSON number
    // would be wrong. The closing brace and line feed also pin the two down as the object's last
    // fields, in this order.
    EXPECT_NE(json.find(", \"crc32\": \"" + crc32 + "\", \"sha1\": \"" + sha1 + "\"}\n"),
              std::string::npos)
        << json;
}

// `crc32` and `sha1` are the answers expected. `json_every_field` has the writer's own default, so
// only the cases that turn it off name it.
struct WrittenChecksumsCase {
    const char* name;
    Format format;
    std::vector<FieldId> columns;
    bool crc32;
    bool sha1;
    bool json_every_field = true;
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
        {"json of the fields named, crc32 among them",
         FORMAT_JSON,
         {FIELD_PATH, FIELD_CRC32},
         true,
         false,
         false},
        {"json lines of the default fields named", FORMAT_JSONL, defaults, false, false, false},
    };
    for (const WrittenChecksumsCase& c : cases) {
        // No stream is needed, since the writer is only asked and never started.
        Writer writer = make_writer(nullptr, c.format, c.columns, DISPLAY_BYTES, 0);
        // Set before the question because the answer turns on it: JSON lines with the default
        // columns want both checksums while it is true and neither once it is false.
        writer.json_every_field = c.json_every_field;
        const RecordChecksums wanted = checksums_written(writer);
        EXPECT_EQ(wanted.crc32, c.crc32) << c.name;
        EXPECT_EQ(wanted.sha1, c.sha1) << c.name;
    }
}

}  // namespace
