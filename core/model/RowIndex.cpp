#include "core/model/RowIndex.h"

#include <algorithm>

namespace kv {

void RowIndex::init(Allocator* allocator) {
    slots.init(allocator);
    stale = false;
    lastKey = 0;
    lastAt = 0;
    forget();
}

void RowIndex::free() { slots.free(); }

uint32_t RowIndex::lowerBound(uint32_t key) const {
    // Ids grow: a new row's key mostly sorts after every other.
    if (slots.count == 0 || slots.data[slots.count - 1].key < key) return slots.count;
    uint32_t lo = 0, hi = slots.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (slots.data[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void RowIndex::inserted(uint32_t key, uint32_t at, uint32_t countBefore) {
    forget();
    if (stale || slots.count != countBefore) {
        stale = true;  // the next find rebuilds
        return;
    }
    if (at < countBefore)
        for (RowSlot& s : slots)
            if (s.at >= at) ++s.at;
    // Among equal keys the earlier row comes first.
    uint32_t i = lowerBound(key);
    while (i < slots.count && slots.data[i].key == key && slots.data[i].at < at) ++i;
    slots.insert(i, RowSlot{key, at});
}

void RowIndex::removed(uint32_t key, uint32_t at) {
    forget();
    uint32_t i = lowerBound(key);
    while (i < slots.count && slots.data[i].key == key && slots.data[i].at != at) ++i;
    if (stale || i >= slots.count || slots.data[i].key != key) {
        stale = true;  // out of step: rebuilt on the next find
        return;
    }
    slots.remove(i);
    // Removing the last row moves no other: the editor deletes from the end.
    if (at < slots.count)
        for (RowSlot& s : slots)
            if (s.at > at) --s.at;
}

void RowIndex::sortSlots() {
    std::sort(slots.begin(), slots.end(), [](const RowSlot& a, const RowSlot& b) {
        return a.key != b.key ? a.key < b.key : a.at < b.at;
    });
}

}  // namespace kv
