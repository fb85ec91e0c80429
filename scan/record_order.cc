// record_order.cc - the order of records that --sort asks for.
#include "scan/record_order.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename T>
int compare_values(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// Texts by their bytes, as unsigned: UTF-8 so sorts by code point, and a path's bytes as the
// system holds them.
int compare_bytes(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return c != 0 ? (c < 0 ? -1 : 1) : compare_values(a.size(), b.size());
}

// Item by item; a list that is the start of the other comes first.
template <typename T, typename Compare>
int compare_lists(const std::vector<T>& a, const std::vector<T>& b, Compare compare) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int c = compare(a[i], b[i]);
        if (c != 0)
            return c;
    }
    return compare_values(a.size(), b.size());
}

// Where a value stands before its own: null below every text, as an empty cell; each kind of
// its own, though one field holds one kind besides null and absent.
int kind_rank(ValueKind kind) {
    return kind == VALUE_ABSENT ? 2 : kind == VALUE_NULL ? 0 : 1;
}

}  // namespace

int compare_field(const SlaveRecord& a, const SlaveRecord& b, FieldId field) {
    const Value& x = a.values[field];
    const Value& y = b.values[field];
    const int ranks = compare_values(kind_rank(x.kind), kind_rank(y.kind));
    if (ranks != 0 || x.kind == VALUE_ABSENT || x.kind == VALUE_NULL)
        return ranks;
    if (x.kind != y.kind)
        return compare_values(x.kind, y.kind);
    switch (x.kind) {
        case VALUE_NUMBER:
        case VALUE_BOOLEAN:
            return compare_values(x.number, y.number);
        case VALUE_TEXT:
        case VALUE_PATH:
            return compare_bytes(x.text, y.text);
        case VALUE_TEXTS:
            return compare_lists(x.items, y.items, compare_bytes);
        case VALUE_NUMBERS:
            return compare_lists(x.numbers, y.numbers, compare_values<std::uint64_t>);
        case VALUE_ABSENT:
        case VALUE_NULL:
            break;
    }
    return 0;
}

bool record_before(const SlaveRecord& a, const SlaveRecord& b, const std::vector<SortKey>& keys) {
    for (const SortKey& key : keys) {
        const int c = compare_field(a, b, key.field);
        if (c == 0)
            continue;
        // An absent field stays last when the key sorts down.
        const bool absent =
            a.values[key.field].kind == VALUE_ABSENT || b.values[key.field].kind == VALUE_ABSENT;
        return key.descending && !absent ? c > 0 : c < 0;
    }
    return false;
}

void sort_records(std::vector<SlaveRecord>* records, const std::vector<SortKey>& keys) {
    std::stable_sort(
        records->begin(), records->end(),
        [&](const SlaveRecord& a, const SlaveRecord& b) { return record_before(a, b, keys); });
}
