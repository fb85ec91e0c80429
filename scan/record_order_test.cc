// record_order_test.cc - --sort's order: numbers by value, texts by their bytes, lists item by
// item, an absent field last both ways, a null text first, ties in the order they came.
#include "scan/record_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A record named by its path, with a size, a title and kickstart names where given: size -1
// and a title or names of "-" leave the field absent, a title of "~" makes it null.
struct Row {
    // The path is the row's identity: the test compares the order of the paths alone, so the paths
    // within one case have to differ.
    const char* path;
    long long size;
    const char* title;
    // An empty list is a present field with no items and sorts before a list that has some; only
    // the single item "-" leaves the field out.
    std::vector<std::string> names;
};

// Sets a kind together with the member that kind reads. A field that is not touched keeps
// VALUE_ABSENT, the kind a new Value starts with, so the markers for an absent field work by
// assigning nothing.
SlaveRecord record_of(const Row& row) {
    SlaveRecord r;
    r.values[FIELD_PATH].kind = VALUE_PATH;
    r.values[FIELD_PATH].text = row.path;
    if (row.size >= 0) {
        r.values[FIELD_SIZE].kind = VALUE_NUMBER;
        r.values[FIELD_SIZE].number = static_cast<std::uint64_t>(row.size);
    }
    const std::string title = row.title;
    // A null needs its kind alone: compare_field returns on the ranks before it looks at the text.
    if (title == "~") {
        r.values[FIELD_TITLE].kind = VALUE_NULL;
    } else if (title != "-") {
        // An empty title comes here too and is a present text of no bytes. Its rank is 1 where a
        // null's is 0, so the two stay apart in the order.
        r.values[FIELD_TITLE].kind = VALUE_TEXT;
        r.values[FIELD_TITLE].text = title;
    }
    if (row.names != std::vector<std::string>{"-"}) {
        r.values[FIELD_KICKSTART_NAMES].kind = VALUE_TEXTS;
        r.values[FIELD_KICKSTART_NAMES].items = row.names;
    }
    return r;
}

struct OrderCase {
    const char* name;
    std::vector<SortKey> keys;
    std::vector<Row> rows;
    std::vector<std::string> order;  // the paths, sorted
};

// Rows are sorted through sort_records, so a case exercises compare_field, the direction and
// absent rules of record_before and the stability of the sort at once.
TEST(RecordOrder, SortsByEachKeyInTurnAndKeepsTiesInTheirOrder) {
    const SortKey SIZE_UP = {FIELD_SIZE, false};
    const SortKey SIZE_DOWN = {FIELD_SIZE, true};
    const SortKey TITLE_UP = {FIELD_TITLE, false};
    const SortKey TITLE_DOWN = {FIELD_TITLE, true};
    const SortKey NAMES_UP = {FIELD_KICKSTART_NAMES, false};
    // With two keys, sizes going up put b and d (1) before a and c (2), and titles going down then
    // put q before p within each pair: d, b, c, a. Where an absent size sorts down, compare_field
    // still gives more than 0 for the absent side, and record_before does not turn that sign
    // round.
    const OrderCase cases[] = {
        {"numbers by value, not by their digits",
         {SIZE_UP},
         {{"a", 10, "", {}}, {"b", 9, "", {}}, {"c", 100, "", {}}},
         {"b", "a", "c"}},
        {"numbers from the largest down",
         {SIZE_DOWN},
         {{"a", 10, "", {}}, {"b", 9, "", {}}, {"c", 100, "", {}}},
         {"c", "a", "b"}},
        {"texts by their bytes: capitals before small letters, UTF-8 after ASCII",
         {TITLE_UP},
         {{"a", 0, "b", {}}, {"b", 0, "\xC3\xA9", {}}, {"c", 0, "B", {}}, {"d", 0, "ba", {}}},
         {"c", "a", "d", "b"}},
        {"a text that begins another comes first",
         {TITLE_UP},
         {{"a", 0, "Ab", {}}, {"b", 0, "A", {}}, {"c", 0, "", {}}},
         {"c", "b", "a"}},
        {"an absent field last going up",
         {SIZE_UP},
         {{"a", -1, "", {}}, {"b", 5, "", {}}, {"c", 1, "", {}}},
         {"c", "b", "a"}},
        {"an absent field last going down too",
         {SIZE_DOWN},
         {{"a", -1, "", {}}, {"b", 5, "", {}}, {"c", -1, "", {}}, {"d", 1, "", {}}},
         {"b", "d", "a", "c"}},
        {"an absent title last both ways, a null one before the empty text",
         {TITLE_UP},
         {{"a", 0, "-", {}}, {"b", 0, "x", {}}, {"c", 0, "", {}}, {"d", 0, "~", {}}},
         {"d", "c", "b", "a"}},
        {"a null title after every text going down, an absent one after it",
         {TITLE_DOWN},
         {{"a", 0, "-", {}}, {"b", 0, "x", {}}, {"c", 0, "", {}}, {"d", 0, "~", {}}},
         {"b", "c", "d", "a"}},
        {"ties keep the order they came in, going up",
         {SIZE_UP},
         {{"a", 2, "", {}}, {"b", 1, "", {}}, {"c", 2, "", {}}, {"d", 1, "", {}}},
         {"b", "d", "a", "c"}},
        {"ties keep the order they came in, going down",
         {SIZE_DOWN},
         {{"a", 2, "", {}}, {"b", 1, "", {}}, {"c", 2, "", {}}, {"d", 1, "", {}}},
         {"a", "c", "b", "d"}},
        {"the second key orders the ties of the first, each its own way",
         {SIZE_UP, TITLE_DOWN},
         {{"a", 2, "p", {}}, {"b", 1, "p", {}}, {"c", 2, "q", {}}, {"d", 1, "q", {}}},
         {"d", "b", "c", "a"}},
        {"lists item by item, one that begins another first, absent last",
         {NAMES_UP},
         {{"a", 0, "", {"b"}},
          {"b", 0, "", {"a", "b"}},
          {"c", 0, "", {"-"}},
          {"d", 0, "", {"a"}},
          {"e", 0, "", {}}},
         {"e", "d", "b", "a", "c"}},
        {"no key: the order they came in", {}, {{"b", 2, "", {}}, {"a", 1, "", {}}}, {"b", "a"}},
    };
    for (const OrderCase& c : cases) {
        std::vector<SlaveRecord> records;
        for (const Row& row : c.rows)
            records.push_back(record_of(row));
        // The sort is in place, so the paths read back below are in the sorted order.
        sort_records(&records, c.keys);
        std::vector<std::string> order;
        for (const SlaveRecord& r : records)
            order.push_back(r.values[FIELD_PATH].text);
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST(RecordOrder, ComparesNumbersListsAsNumbersAndBooleansFalseFirst) {
    SlaveRecord small;
    SlaveRecord large;
    small.values[FIELD_KICKSTART_CRCS].kind = VALUE_NUMBERS;
    // The first items settle it: 9 is below 16, so the longer list comes first and 0xFFFF is not
    // reached. Compared as hexadecimal digits, 10 would come before 9.
    small.values[FIELD_KICKSTART_CRCS].numbers = {0x9, 0xFFFF};
    large.values[FIELD_KICKSTART_CRCS].kind = VALUE_NUMBERS;
    large.values[FIELD_KICKSTART_CRCS].numbers = {0x10};
    small.values[FIELD_EXPANSION_OPTIONAL].kind = VALUE_BOOLEAN;
    small.values[FIELD_EXPANSION_OPTIONAL].number = 0;
    large.values[FIELD_EXPANSION_OPTIONAL].kind = VALUE_BOOLEAN;
    large.values[FIELD_EXPANSION_OPTIONAL].number = 1;
    // Compared both ways round and with itself, so that a comparison giving one sign whatever its
    // arguments fails.
    for (const FieldId field : {FIELD_KICKSTART_CRCS, FIELD_EXPANSION_OPTIONAL}) {
        EXPECT_LT(compare_field(small, large, field), 0) << FIELDS[field].name;
        EXPECT_GT(compare_field(large, small, field), 0) << FIELDS[field].name;
        EXPECT_EQ(compare_field(large, large, field), 0) << FIELDS[field].name;
    }
}

}  // namespace
