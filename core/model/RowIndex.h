#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// Where the row with a key sits in its table.
struct RowSlot {
    uint32_t key;
    uint32_t at;
};

// Keys of one table sorted for binary search, each with its row's position.
// Tables keep their own order (insertion order, or the order their kind asks
// for), so the index maps key to position. Appending is cheap when keys grow
// (ids do); an insert or removal in the middle of a table shifts the later
// positions, a linear pass like the table's own memmove.
//
// The index rebuilds itself when the table's count no longer matches, so a
// table changed behind its back (a direct append) still answers right.
struct RowIndex {
    Array<RowSlot> slots;
    bool stale;  // out of step with its table: rebuilt on the next find
    // The last answer, for runs of lookups of one row (each note of a clip
    // looks its clip and track up many times). Trusted only while the table
    // has the count it had then, no insert or removal came since, and the row
    // there still has the key.
    uint32_t lastKey;
    uint32_t lastAt;
    uint32_t lastCount;

    void init(Allocator* allocator);
    void free();

    // Position of the first row (in table order) with that key, or -1. `keyOf`
    // reads the key of row i of the table (count rows).
    template <class KeyOf>
    int32_t find(uint32_t key, uint32_t count, const KeyOf& keyOf) {
        if (!stale && lastCount == count && lastKey == key && lastAt < count && keyOf(lastAt) == key)
            return static_cast<int32_t>(lastAt);
        if (stale || slots.count != count) rebuild(count, keyOf);
        uint32_t i = lowerBound(key);
        if (i < slots.count && slots.data[i].key == key) {
            uint32_t at = slots.data[i].at;
            if (at < count && keyOf(at) == key) return remember(key, at, count);
            // Stale (a row changed in place behind the index): start over once.
            rebuild(count, keyOf);
            i = lowerBound(key);
            if (i < slots.count && slots.data[i].key == key) return remember(key, slots.data[i].at, count);
        }
        return -1;
    }

    // Keeps the index in step with the table: call after the table changed.
    void inserted(uint32_t key, uint32_t at, uint32_t countBefore);
    void removed(uint32_t key, uint32_t at);

    template <class KeyOf>
    void rebuild(uint32_t count, const KeyOf& keyOf) {
        slots.clear();
        slots.grow(count);
        for (uint32_t i = 0; i < count; ++i) slots.data[i] = RowSlot{keyOf(i), i};
        slots.count = count;
        sortSlots();
        stale = false;
        forget();
    }

    // First slot whose key is not below key (ties ordered by position).
    uint32_t lowerBound(uint32_t key) const;

private:
    void sortSlots();
    void forget() { lastCount = UINT32_MAX; }
    int32_t remember(uint32_t key, uint32_t at, uint32_t count) {
        lastKey = key;
        lastAt = at;
        lastCount = count;
        return static_cast<int32_t>(at);
    }
};

}  // namespace kv
