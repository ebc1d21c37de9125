#pragma once

#include <cstdint>

#include "core/model/Document.h"

namespace kv {

// One row table seen as bytes: `stride` bytes a stored row, the row image in
// its first `rowBytes`. The two maps (kinds 5 and 6) have no such view.
struct TableView {
    const unsigned char* data;
    uint32_t count;
    uint32_t stride;
};

// False for the maps and for kinds outside 1..31.
bool tableView(const Document& doc, uint32_t kind, TableView* out);

template <class T>
int32_t findRow(const Array<T>& table, RowIndex& index, uint32_t key) {
    return index.find(key, table.count, [&table](uint32_t i) { return rowKey(&table.data[i]); });
}

template <class T>
const T* rowById(const Array<T>& table, RowIndex& index, uint32_t id) {
    int32_t at = findRow(table, index, id);
    return at < 0 ? nullptr : &table.data[at];
}

// Positions in the two maps: the tempo point whose tick's low 32 bits are the
// key, the meter at that bar; -1 when none.
int32_t findTempoPoint(const TempoMap& map, uint32_t key);
int32_t findMeter(const MeterMap& map, uint32_t bar);

}  // namespace kv
