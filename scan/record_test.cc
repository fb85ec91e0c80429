// record_test.cc - the record of a file: each field from the header's version, its texts, keys
// and kickstart table, the bounds on crafted slaves, and what a file that is no slave or cannot
// be read gives.
#include "scan/record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "byteorder/byteorder.h"
#include "scan/checksums.h"
#include "scan/writers.h"
#include "slave/inspect.h"
#include "slave_builder/files.h"
#include "slave_builder/slave_builder.h"
#include "tests/capture.h"
#include "tests/scratch.h"

namespace {

// The slave `f` describes, padded to at least 64 bytes from the header on, so that a small
// header has the room a header needs.
Bytes slave_of(const SlaveFixture& f) {
    // The header follows the prefix, so the room is counted from the prefix's end. A fixture that
    // is already long enough is left as built.
    Bytes b = build_slave(f);
    if (b.size() < f.prefix.size() + 64)
        b.resize(f.prefix.size() + 64, 0);
    return b;
}

// Takes the bytes by value because the inspection may change them, so a caller can compare or
// reuse its own copy afterwards.
SlaveRecord record_of_bytes(Bytes file, const std::string& path = "t.slave") {
    // The size is taken before the zero byte is added: that byte has to stand after the file, as
    // the loader leaves it, but is not part of it.
    const std::size_t size = file.size();
    file.push_back(0);
    return record_of_inspection(path, inspect(file.data(), size));
}

// The record as one JSON line, without its size, which each case's builder decides.
std::string json_without_size(const SlaveRecord& record) {
    // Goes through the real JSON writer, so the expected lines also fix the fields' order, the
    // escapes and the leaving out of absent fields.
    std::string json = capture_output([&](std::FILE* out) {
        Writer w = make_writer(out, FORMAT_JSONL, {}, DISPLAY_BYTES, 0);
        write_record(&w, record);
    });
    const std::size_t at = json.find(", \"size\": ");
    // The search for the end starts at `at + 2`, past the comma that opens the match, or it would
    // stop there and erase nothing. It stops at the next comma or at the closing brace, so the
    // line stays well formed whether or not fields follow the size.
    if (at != std::string::npos)
        json.erase(at, json.find_first_of(",}", at + 2) - at);
    return json;
}

struct RecordCase {
    const char* name;
    SlaveFixture fixture;
    std::string json;  // the record's JSON line without its size
};

// A header with the same values whatever the version says. The later fields are filled even for
// version 1, so a case for an old version shows that the record goes by the version and not by
// what the bytes hold.
SlaveFixture version(std::uint16_t v) {
    SlaveFixture f;
    f.header.version = v;
    // Two bits are set, 0x0002 and 0x0004, hence the two flag texts in the expected lines.
    f.header.flags = 0x0006;
    f.header.base_memory = 0x80000;
    f.header.game_loader = 0x40;
    // The expected lines give the codes in decimal beside the names: 0x5F is 95, Help, and 0x59 is
    // 89, F10.
    f.header.debug_key = 0x5F;
    f.header.exit_key = 0x59;
    // A negative size marks the memory as optional. The record splits it in two: expansion_memory
    // 262144, the magnitude of -0x40000, and expansion_optional true.
    f.header.expansion_memory = -0x40000;
    f.header.kickstart_size = 0x40000;
    // A plain checksum, 63715 in decimal, gives one kickstart image; cases that want a table
    // replace it with KICKSTART_CRC_TABLE.
    f.header.kickstart_crc = 0xF8E3;
    return f;
}

// Adds texts to a copy of the fixture. The bytes 0xE9 and 0xC6 are ISO-8859-1 letters that take
// two bytes each in UTF-8, and 0xFF in the info text is a line break, so both conversions show in
// the expected line.
SlaveFixture with_texts(SlaveFixture f) {
    f.subdir_text = "data";
    f.title_text = "Caf\xE9 \xC6gir";
    f.copyright_text = "1990 Someone";
    f.info_text = "Installed\xFFPress F10";
    f.kickstart_name_text = "kick34005.A500";
    return f;
}

// Ends just before the version's number, which each case appends before the fields that follow it.
const std::string COMMON = R"({"path": "t.slave", "outcome": "slave", "quandel_version": )";
// Ends in the two digits of game_loader_offset, with no comma after them, so that a case whose
// header is not at the start of the file can cut those digits off and put its own.
const std::string FIELDS_OF_EVERY_VERSION =
    R"(, "flags": 6, "flag_texts": ["All errors quit Quandel", "Traps are emulated like )"
    R"(autovectors"], "base_memory": 524288, "fake_exec": 0, "game_loader": 64, )"
    R"("game_loader_offset": 64)";

std::vector<RecordCase> record_cases() {
    std::vector<RecordCase> cases;
    cases.push_back({"version 1: no keys, no expansion, no texts, no kickstart", version(1),
                     COMMON + "1" + FIELDS_OF_EVERY_VERSION +
                         R"(, "subdir": null, "files_not_cached": null, )"
                         R"("kickstart_needed": [], "version_string": null, "cut": []})"});
    cases.push_back({"version 4: the keys", version(4),
                     COMMON + "4" + FIELDS_OF_EVERY_VERSION +
                         R"(, "subdir": null, "files_not_cached": null, "debug_key": "Help", )"
                         R"("debug_key_code": 95, "exit_key": "F10", "exit_key_code": 89, )"
                         R"("kickstart_needed": [], "version_string": null, "cut": []})"});
    cases.push_back({"version 8: optional expansion memory as its magnitude", version(8),
                     COMMON + "8" + FIELDS_OF_EVERY_VERSION +
                         R"(, "subdir": null, "files_not_cached": null, "debug_key": "Help", )"
                         R"("debug_key_code": 95, "exit_key": "F10", "exit_key_code": 89, )"
                         R"("expansion_memory": 262144, "expansion_optional": true, )"
                         R"("kickstart_needed": [], "version_string": null, "cut": []})"});
    {
        // Zero is neither negative nor a size asked for, so the field is present with 0 and the
        // optional flag is false, not absent.
        SlaveFixture f = version(8);
        f.header.expansion_memory = 0;
        cases.push_back({"version 8: no expansion memory, which is not optional", f,
                         COMMON + "8" + FIELDS_OF_EVERY_VERSION +
                             R"(, "subdir": null, "files_not_cached": null, "debug_key": "Help", )"
                             R"("debug_key_code": 95, "exit_key": "F10", "exit_key_code": 89, )"
                             R"("expansion_memory": 0, "expansion_optional": false, )"
                             R"("kickstart_needed": [], "version_string": null, "cut": []})"});
    }
    {
        SlaveFixture f = version(10);
        f.title_text = "";
        f.header.exit_key = 0x33;
        f.header.expansion_memory = 0x100000;
        // The unknown key's text stands in an ordinary literal because its closing parenthesis and
        // quote would end a raw one. The code 0x33 is still given as 51, so an unnamed key is not
        // lost.
        cases.push_back({"version 10: an empty text, an absent one, an unknown key", f,
                         COMMON + "10" + FIELDS_OF_EVERY_VERSION +
                             R"(, "subdir": null, "files_not_cached": null, "debug_key": )"
                             R"("Help", "debug_key_code": 95, "exit_key": )"
                             "\"Unknown key! ($33)\", "
                             R"("exit_key_code": 51, "expansion_memory": 1048576, )"
                             R"("expansion_optional": false, "kickstart_needed": [], "title": )"
                             R"("", "copyright": null, "info": null, "version_string": null, )"
                             R"("cut": []})"});
    }
    {
        SlaveFixture f = with_texts(version(16));
        // The prefix moves the header 32 bytes into the file. The loader's offset from the header
        // stays 64 while its offset from the file's start becomes 96, which is why the expected
        // line replaces the last two digits of the shared part.
        f.prefix = load_file_prefix(400);
        // The length 19 is given because the text begins with a zero byte, at which a string made
        // from the literal alone would end. The version string is expected without its $VER: mark,
        // and the numbers 34005 and 40068 are markers for releases 1.3 and 3.1.
        f.tail = std::string("\0$VER: t.slave 1.0 ", 19) + "34005 40068";
        cases.push_back(
            {"version 16: Latin-1 texts in UTF-8, the info's line breaks, one kickstart image", f,
             COMMON + "16" + FIELDS_OF_EVERY_VERSION.substr(0, FIELDS_OF_EVERY_VERSION.size() - 2) +
                 R"(96, "subdir": "data", "files_not_cached": null, "debug_key": "Help", )"
                 R"("debug_key_code": 95, "exit_key": "F10", "exit_key_code": 89, )"
                 R"("expansion_memory": 262144, "expansion_optional": true, "kickstart_size": )"
                 R"(262144, "kickstart_names": ["kick34005.A500"], "kickstart_releases": ["1.3"], )"
                 R"("kickstart_crcs": [63715], )"
                 R"("kickstart_needed": ["1.3", "3.1"], "title": "Café Ægir", "copyright": )"
                 R"("1990 Someone", "info": "Installed\nPress F10", "version_string": )"
                 R"("t.slave 1.0 34005 40068", "cut": []})"});
    }
    {
        SlaveFixture f = version(16);
        // This value in the checksum's place makes the header point to a table of checksum and
        // name pairs, so the names and checksums become lists of equal length. No tail is set
        // here: the 3.1 in kickstart_needed comes from the 40068 within the names.
        f.header.kickstart_crc = KICKSTART_CRC_TABLE;
        f.kickstart_table = {{0x9FF5, "kick40068.A1200"}, {0x75D3, "kick40068.A4000"}};
        cases.push_back({"version 16: a kickstart table, whose names hold a marker", f,
                         COMMON + "16" + FIELDS_OF_EVERY_VERSION +
                             R"(, "subdir": null, "files_not_cached": null, "debug_key": )"
                             R"("Help", "debug_key_code": 95, "exit_key": "F10", )"
                             R"("exit_key_code": 89, "expansion_memory": 262144, )"
                             R"("expansion_optional": true, "kickstart_size": 262144, )"
                             R"("kickstart_names": ["kick40068.A1200", "kick40068.A4000"], )"
                             R"("kickstart_releases": ["3.1", "3.1"], )"
                             R"("kickstart_crcs": [40949, 30163], "kickstart_needed": ["3.1"], )"
                             R"("title": null, "copyright": null, "info": null, )"
                             R"("version_string": null, "cut": []})"});
    }
    {
        SlaveFixture f = version(16);
        f.header.kickstart_crc = KICKSTART_CRC_TABLE;
        // The releases stay in step with the names, one item for one name, so a name without a
        // release gives an empty text and not a shorter list. The number 40063 gives release 3.1
        // by its name but is no marker, so kickstart_needed stays empty.
        f.kickstart_table = {{0x1111, "kick37350.A600"},
                             {0x2222, "A600.rom"},
                             {0x3333, "kick45057.A1200"},
                             {0x4444, "kick40063.A600"}};
        cases.push_back({"version 16: releases, empty for a name of another form or no ROM", f,
                         COMMON + "16" + FIELDS_OF_EVERY_VERSION +
                             R"(, "subdir": null, "files_not_cached": null, "debug_key": )"
                             R"("Help", "debug_key_code": 95, "exit_key": "F10", )"
                             R"("exit_key_code": 89, "expansion_memory": 262144, )"
                             R"("expansion_optional": true, "kickstart_size": 262144, )"
                             R"("kickstart_names": ["kick37350.A600", "A600.rom", )"
                             R"("kick45057.A1200", "kick40063.A600"], )"
                             R"("kickstart_releases": ["2.05", "", "", "3.1"], )"
                             R"("kickstart_crcs": [4369, 8738, 13107, 17476], )"
                             R"("kickstart_needed": [], "title": null, "copyright": null, )"
                             R"("info": null, "version_string": null, "cut": []})"});
    }
    {
        SlaveFixture f = version(16);
        // Without a name the two text fields are null, while the checksum is still a number in the
        // header and gives a list of one item, 0.
        f.header.kickstart_crc = 0;
        cases.push_back({"version 16: no kickstart name", f,
                         COMMON + "16" + FIELDS_OF_EVERY_VERSION +
                             R"(, "subdir": null, "files_not_cached": null, "debug_key": )"
                             R"("Help", "debug_key_code": 95, "exit_key": "F10", )"
                             R"("exit_key_code": 89, "expansion_memory": 262144, )"
                             R"("expansion_optional": true, "kickstart_size": 262144, )"
                             R"("kickstart_names": null, "kickstart_releases": null, )"
                             R"("kickstart_crcs": [0], )"
                             R"("kickstart_needed": [], "title": null, "copyright": null, )"
                             R"("info": null, "version_string": null, "cut": []})"});
    }
    return cases;
}

TEST(Record, HoldsEachFieldOfTheHeadersVersionAsTheReportReadsIt) {
    for (const RecordCase& c : record_cases()) {
        const Bytes file = slave_of(c.fixture);
        const SlaveRecord record = record_of_bytes(file);
        EXPECT_EQ(record.outcome, OUTCOME_SLAVE) << c.name;
        // Checked apart from the JSON, from which the size has been taken out.
        EXPECT_EQ(record.values[FIELD_SIZE].number, file.size()) << c.name;
        // The line break is part of what the writer gives for a record.
        EXPECT_EQ(json_without_size(record), c.json + "\n") << c.name;
    }
}

// Whatever order the host was left in, each decoding finds it itself.
// The info text's line breaks are made once, before any text is read: a title that runs into
// the info text shows them in the report and in the record alike.
TEST(Record, ReadsTheTextsAsTheReportShowsThem) {
    SlaveFixture f = version(10);
    f.info_text = "one\xFFtwo";
    // Built a first time only to learn where the builder puts the info text. There is no prefix,
    // so the header is at the start and AT_INFO can be counted from the first byte.
    Bytes file = slave_of(f);
    // The title's offset is made the info text's own, so both fields read the same bytes. The
    // second build then has to place the info text where the first one did, which holds because
    // nothing else in the fixture changed.
    f.header.title = get_u16(file.data() + AT_INFO, SLAVE_BIG_ENDIAN);
    file = slave_of(f);
    EXPECT_EQ(record_of_bytes(file).values[FIELD_TITLE].text, "one\ntwo");
    // The report needs a buffer of its own with the zero byte after it: the record worked on a
    // copy, so `file` still holds the 0xFF.
    Bytes buffer = file;
    buffer.push_back(0);
    const std::string report = capture_output(
        [&](std::FILE* out) { inspect_buffer(out, buffer.data(), file.size(), "t.slave"); });
    // The 18 bytes are the title's line, in which a space follows the title, then the info text
    // and a blank line. A break in both places shows that the title was not read before the 0xFF
    // was turned into a line feed.
    EXPECT_EQ(report.substr(0, 18), "one\ntwo \none\ntwo\n\n");
}

TEST(Record, SetsTheHostsByteOrderItself) {
    const Bytes file = slave_of(version(16));
    // Both orders and a value that is neither 0 nor 1 are left behind. Read the wrong way round,
    // version 16, 0x0010, would come out as 4096.
    for (const unsigned char left : {0, 1, 0xFF}) {
        host_is_big_endian = left;
        EXPECT_EQ(record_of_bytes(file).values[FIELD_QUANDEL_VERSION].number, 16u) << +left;
        // Set again because making the record may have changed it; otherwise the report would be
        // tested only with what the record left.
        host_is_big_endian = left;
        Bytes buffer = file;
        buffer.push_back(0);
        const std::string report = capture_output(
            [&](std::FILE* out) { inspect_buffer(out, buffer.data(), file.size(), "t.slave"); });
        EXPECT_NE(report.find("    Quandel Version: 16\n"), std::string::npos) << +left;
    }
    // The variable is shared by the whole program, so the last value forced on it must not be left
    // for the tests that follow.
    detect_host_order();
}

struct BoundCase {
    const char* name;
    SlaveFixture fixture;
    FieldId field;
    // Zero stands for a field that is one text, which the loop checks by its length alone.
    std::size_t items;   // the items the field keeps, for a list
    std::size_t length;  // the bytes its text, or its last item, keeps
    std::string cut;
};

TEST(Record, CutsCraftedTextsAndTablesAndNamesWhatItCut) {
    SlaveFixture long_title = version(10);
    // One byte over the bound for the title and exactly the bound for the info text: only the
    // title may be named in the cut field.
    long_title.title_text = std::string(TEXT_BOUND + 1, 'x');
    long_title.info_text = std::string(TEXT_BOUND, 'y');
    SlaveFixture long_table = version(16);
    long_table.header.kickstart_crc = KICKSTART_CRC_TABLE;
    // The loop runs to the bound itself and so makes 65 entries, one more than a record keeps.
    // Names and checksums both lose the last one, so both are named as cut.
    for (std::size_t i = 0; i <= KICKSTART_ENTRY_BOUND; ++i)
        long_table.kickstart_table.push_back({static_cast<std::uint16_t>(i + 1), "k"});
    SlaveFixture long_name = version(16);
    // The bound counts bytes before the conversion: 4096 letters are kept, and each takes two
    // bytes in UTF-8, so the item is 8192 bytes long.
    long_name.kickstart_name_text = std::string(TEXT_BOUND + 100, '\xE9');
    SlaveFixture long_names = version(16);
    long_names.header.kickstart_crc = KICKSTART_CRC_TABLE;
    // Two names are cut and the short one after them is kept whole: a long name shortens itself
    // but does not end the table. The field is named once although two of its items were cut.
    for (std::size_t i = 0; i < 2; ++i)
        long_names.kickstart_table.push_back({0x1234, std::string(TEXT_BOUND + 1, 'n')});
    long_names.kickstart_table.push_back({0x1234, "k"});
    SlaveFixture long_names_too_many = long_names;
    // Fills the table up to 65 entries, so the names are cut both in length and in number. The
    // expected text still has kickstart_names only once.
    while (long_names_too_many.kickstart_table.size() <= KICKSTART_ENTRY_BOUND)
        long_names_too_many.kickstart_table.push_back({0x1234, "k"});
    SlaveFixture full_table = version(16);
    full_table.header.kickstart_crc = KICKSTART_CRC_TABLE;
    // Exactly 64 entries, the most that fit, so nothing is cut.
    for (std::size_t i = 0; i < KICKSTART_ENTRY_BOUND; ++i)
        full_table.kickstart_table.push_back({0x1234, "k"});
    const BoundCase cases[] = {
        {"a title one byte too long; an info text just short enough", long_title, FIELD_TITLE, 0,
         TEXT_BOUND, "title"},
        {"a table one entry too long", long_table, FIELD_KICKSTART_CRCS, KICKSTART_ENTRY_BOUND, 0,
         "kickstart_names kickstart_crcs"},
        {"a table just short enough", full_table, FIELD_KICKSTART_NAMES, KICKSTART_ENTRY_BOUND, 1,
         ""},
        {"a long name of Latin-1 letters, cut before UTF-8", long_name, FIELD_KICKSTART_NAMES, 1,
         2 * TEXT_BOUND, "kickstart_names"},
        {"a table whose first names are cut", long_names, FIELD_KICKSTART_NAMES, 3, 1,
         "kickstart_names"},
        {"a table of long names one entry too long", long_names_too_many, FIELD_KICKSTART_NAMES,
         KICKSTART_ENTRY_BOUND, 1, "kickstart_names kickstart_crcs"},
    };
    for (const BoundCase& c : cases) {
        const SlaveRecord record = record_of_bytes(slave_of(c.fixture));
        const Value& v = record.values[c.field];
        if (c.items == 0) {
            EXPECT_EQ(v.text.size(), c.length) << c.name;
        } else {
            // A field fills only one of the two lists, so the sum is the length of the one in use.
            EXPECT_EQ(v.items.size() + v.numbers.size(), c.items) << c.name;
            // A list of checksums leaves `items` empty, and back() must not be called on an empty
            // vector; the length in that case is not checked.
            if (!v.items.empty()) {
                EXPECT_EQ(v.items.back().size(), c.length) << c.name;
            }
        }
        // flat_value joins the names with the field's separator, a space, and gives an empty text
        // where nothing was cut.
        EXPECT_EQ(flat_value(record, FIELD_CUT), c.cut) << c.name;
    }
}

struct OtherCase {
    const char* name;
    Bytes content;
};

TEST(Record, AFileThatIsNoSlaveHasItsPathOutcomeAndSizeAlone) {
    Bytes too_near_the_end = slave_of(version(16));
    // The header is left whole at the start of the file, but with just HEADER_SPAN bytes in all
    // there is too little room for it to count as a slave.
    too_near_the_end.resize(HEADER_SPAN);
    // In the last case the word stands at offset 2 and 64 bytes remain from it on, the same room
    // slave_of gives a header, so its place alone rules it out.
    const OtherCase cases[] = {
        {"three bytes", bytes_of("abc")},
        {"a magic word too near the end", too_near_the_end},
        {"a magic word off a multiple of four",
         bytes_of(std::string("xx\x70\xFF\x4E\x75") + std::string(60, '\0'))},
    };
    for (const OtherCase& c : cases) {
        EXPECT_EQ(json_without_size(record_of_bytes(c.content)),
                  R"({"path": "t.slave", "outcome": "not-a-slave"})"
                  "\n")
            << c.name;
    }
}

struct FailureCase {
    const char* name;
    std::string path;
    std::string reason;
    // Signed, to have room for the -1, and 64 bits wide, because one case is 4294967296 bytes
    // long.
    std::int64_t size;  // -1: not measured
};

TEST(Record, AFileThatCannotBeReadGivesTheStepAndTheCauseInTheProgramsWords) {
    const std::string empty = scratch_path("empty.slave");
    // An empty file can be opened and measured, so its record has the size 0 although the read
    // fails.
    ASSERT_TRUE(write_file(empty, {}));
    const std::string folder = scratch_path("folder.slave");
    std::filesystem::create_directory(folder);
    // The reasons are the failed step followed by the system's words for the error. The size is
    // there only if the loader got as far as measuring: not for a file that did not open.
    std::vector<FailureCase> cases = {
        {"a missing file", scratch_path("absent.slave"),
         "Couldn't open file: No such file or directory", -1},
        {"an empty file", empty, "Couldn't read file: Unexpected end of file", 0},
        {"a folder", folder, "Couldn't open file: Is a directory", -1},
        {"a name too long for the host", scratch_path(std::string(5000, 'n')),
         "Couldn't open file: File name too long", -1},
    };
    // A sparse file past the loader's limit is refused before any of it is read.
    const std::string huge = scratch_path("huge.slave");
    // resize_file needs a file that exists, so an empty one is made first. If that fails, the case
    // is left out and the others still run.
    if (std::FILE* f = std::fopen(huge.c_str(), "wb")) {
        std::fclose(f);
        std::error_code error;
        // The overload with an error code does not throw, so a file system that cannot hold such a
        // file skips the case instead of failing the test.
        std::filesystem::resize_file(huge, std::uintmax_t{1} << 32, error);
        if (!error)
            cases.push_back({"a file of 4 GiB", huge,
                             "Couldn't allocate enough memory: File too large",
                             std::int64_t{1} << 32});
    }
    for (const FailureCase& c : cases) {
        const SlaveRecord record = record_of_file(c.path);
        EXPECT_EQ(record.outcome, OUTCOME_UNREADABLE) << c.name;
        EXPECT_EQ(record.values[FIELD_REASON].text, c.reason) << c.name;
        EXPECT_EQ(record.values[FIELD_PATH].text, c.path) << c.name;
        // The kind is what tells a size never measured from a measured 0; `number` is 0 in both.
        EXPECT_EQ(record.values[FIELD_SIZE].kind, c.size < 0 ? VALUE_ABSENT : VALUE_NUMBER)
            << c.name;
        if (c.size >= 0) {
            EXPECT_EQ(record.values[FIELD_SIZE].number, static_cast<std::uint64_t>(c.size))
                << c.name;
        }
    }
    // Removed by hand because of its nominal 4 GiB. The result is ignored, as the file may never
    // have been made.
    std::remove(huge.c_str());
}

struct ChecksumCase {
    const char* name;
    RecordChecksums wanted;
};

// The two flags in their four combinations, so that neither checksum can depend on the other being
// asked for.
constexpr ChecksumCase CHECKSUM_CASES[] = {
    {"neither", {false, false}},
    {"the CRC-32 alone", {true, false}},
    {"the SHA-1 alone", {false, true}},
    {"both", {true, true}},
};

// Each checksum is of the file's bytes as they are on disk, for a slave whose info text holds
// the 0xFF bytes the inspection turns into line feeds and for a file that is no slave; a record
// holds only those asked for, and a file that cannot be read none.
TEST(Record, HoldsTheChecksumsAskedForOfTheFilesOwnBytes) {
    SlaveFixture f = with_texts(version(16));
    // With 0xFF at the start, in the middle and at the end, a checksum taken after the inspection
    // would cover line feeds in their place and come out different.
    f.info_text = "\xFF\xFFone\xFFtwo\xFF";
    const Bytes files[] = {slave_of(f), bytes_of("no slave at all, but bytes all the same")};
    const std::string path = scratch_path("checksums.slave");
    for (const Bytes& file : files) {
        ASSERT_TRUE(write_file(path, file));
        char crc32[CRC32_TEXT_SIZE];
        // The expected values come from the same checksum functions, run over the bytes as
        // written. The test is thus about which bytes the record sums and when, not about the
        // algorithms.
        crc32_text(crc32_of(file.data(), file.size()), crc32);
        char sha1[SHA1_TEXT_SIZE];
        sha1_text(sha1_of(file.data(), file.size()), sha1);
        for (const ChecksumCase& c : CHECKSUM_CASES) {
            const SlaveRecord record = record_of_file(path, c.wanted);
            // The outcome in the name tells which of the two files a failure belongs to.
            const std::string name = std::string(c.name) + ", " + OUTCOME_NAMES[record.outcome];
            EXPECT_EQ(record.values[FIELD_CRC32].kind, c.wanted.crc32 ? VALUE_TEXT : VALUE_ABSENT)
                << name;
            EXPECT_EQ(record.values[FIELD_SHA1].kind, c.wanted.sha1 ? VALUE_TEXT : VALUE_ABSENT)
                << name;
            // An absent value keeps the empty text it was made with, so nothing may be stored in
            // it when the checksum was not asked for.
            EXPECT_EQ(record.values[FIELD_CRC32].text, c.wanted.crc32 ? crc32 : "") << name;
            EXPECT_EQ(record.values[FIELD_SHA1].text, c.wanted.sha1 ? sha1 : "") << name;
        }
    }
    // The slave's record shows that its inspection did make line feeds of those bytes.
    ASSERT_TRUE(write_file(path, files[0]));
    // The file is written again first because the loop left the one that is no slave at this path.
    EXPECT_EQ(record_of_file(path).values[FIELD_INFO].text, "\n\none\ntwo\n");
    // Both checksums are asked for and both stay absent, as no bytes were loaded to take them of.
    const SlaveRecord unreadable = record_of_file(scratch_path("absent.slave"), {true, true});
    EXPECT_EQ(unreadable.outcome, OUTCOME_UNREADABLE);
    EXPECT_EQ(unreadable.values[FIELD_CRC32].kind, VALUE_ABSENT);
    EXPECT_EQ(unreadable.values[FIELD_SHA1].kind, VALUE_ABSENT);
}

TEST(Record, FieldsAreFoundByTheirNamesAlone) {
    // Walks the table by index, so it also shows that the rows of FIELDS stand in the order of
    // FieldId.
    for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
        const std::string name = FIELDS[f].name;
        EXPECT_EQ(field_named(name.data(), name.size()), static_cast<FieldId>(f)) << name;
        // The pointer still leads to the whole name and only the length is one less. A lookup that
        // read on past `n` would find the field, and one that accepted a beginning would too.
        EXPECT_EQ(field_named(name.data(), name.size() - 1), FIELD_COUNT) << name;
    }
    // Letter case counts: the field is "path", and its name in capitals is unknown.
    EXPECT_EQ(field_named("PATH", 4), FIELD_COUNT);
}

}  // namespace
