// record_order.h - the order of records that --sort asks for: two records compared by their
// fields, the rule the program and the page sort by.
//
// Numbers compare by value, texts and paths by their bytes, lists item by item; a null text
// comes before every text, the empty one too. A field the record does not have (an older
// header lacks it) comes after every value, whichever way its key sorts.
#ifndef PELLMOR_SCAN_RECORD_ORDER_H
#define PELLMOR_SCAN_RECORD_ORDER_H

#include <vector>

#include "scan/record.h"

/// One field to sort by, and whether it sorts from the largest down.
struct SortKey {
    FieldId field;
    bool descending;
};

/// Less than 0 when `a` comes before `b` by `field` going up, 0 when they tie, more than 0 after;
/// a field absent from one record puts that record after the other.
int compare_field(const SlaveRecord& a, const SlaveRecord& b, FieldId field);

/// Whether `a` comes before `b` by the first of `keys` they do not tie on. An absent field
/// comes last in either direction.
bool record_before(const SlaveRecord& a, const SlaveRecord& b, const std::vector<SortKey>& keys);

/// Sorts `records` by `keys`, records that tie on every key in the order they came.
void sort_records(std::vector<SlaveRecord>* records, const std::vector<SortKey>& keys);

#endif
