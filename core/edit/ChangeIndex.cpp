#include "core/edit/ChangeIndex.h"

#include "core/base/Hash.h"

#include <cstring>

namespace kv {

namespace {

constexpr uint32_t kSmallTable = 1024;

// Entity handles are a slot index and a generation. Runs of 64 neighbouring
// slots keep their order in the table, so notes made one after another are
// looked up in neighbouring places; the runs themselves are scattered, so no
// pattern of handles piles up into long probe chains.

constexpr uint32_t kRun = 64;  // the table never has fewer slots

uint32_t hashOf(uint64_t entity) {
    const uint32_t slot = uint32_t(entity);
    const uint64_t run = uint64_t(slot / kRun) << 32 | (entity >> 32);
    return (uint32_t(mix64(run)) & ~(kRun - 1)) | (slot & (kRun - 1));
}

}  // namespace

void ChangeIndex::init(Allocator* allocator) {
    table.init(allocator);
    previous.init(allocator);
    dead.init(allocator);
    rows.init(allocator);
    used = 0;
    deadCount = 0;
}

void ChangeIndex::free() {
    table.free();
    previous.free();
    dead.free();
    rows.free();
    used = 0;
    deadCount = 0;
}

void ChangeIndex::reset() {
    if (!used && !previous.count) return;  // nothing recorded since the last reset
    // Clearing the table costs its size: a table far larger than this step
    // needed is given back, so small steps after a big one stay cheap.
    if (table.count > kSmallTable && table.count > 8 * used) {
        table.free();
    } else if (used) {
        std::memset(static_cast<void*>(table.data), 0, sizeof(Slot) * table.count);
    }
    previous.clear();
    dead.clear();
    rows.clear();
    used = 0;
    deadCount = 0;
}

void ChangeIndex::rehash(uint32_t capacity) {
    Array<Slot> old = table;
    table.init(old.allocator);
    Slot* slots = table.pushZeroed(capacity);
    const uint32_t mask = capacity - 1;
    for (const Slot& s : old) {
        if (!s.at1) continue;
        uint32_t i = hashOf(s.entity) & mask;
        while (slots[i].at1) i = (i + 1) & mask;
        slots[i] = s;
    }
    old.free();
}

uint32_t* ChangeIndex::slotFor(uint64_t entity) {
    // Keep the load at most one half.
    if (2 * (used + 1) > table.count) rehash(table.count ? table.count * 2 : kRun);
    const uint32_t mask = table.count - 1;
    uint32_t i = hashOf(entity) & mask;
    while (table.data[i].at1) {
        if (table.data[i].entity == entity) return &table.data[i].at1;
        i = (i + 1) & mask;
    }
    table.data[i].entity = entity;
    ++used;
    return &table.data[i].at1;  // 0: no change of it yet
}

int32_t ChangeIndex::entityMerge(uint64_t entity) {
    if (!used) return -1;
    const uint32_t trailing = rows.count ? rows.data[rows.count - 1] + 1 : 0;
    uint32_t* slot = slotFor(entity);
    uint32_t at1 = *slot;
    // Skip changes that died since; they are never merged with again.
    while (at1 && at1 - 1 >= trailing && dead.data[at1 - 1]) at1 = previous.data[at1 - 1];
    *slot = at1;
    return at1 && at1 - 1 >= trailing ? int32_t(at1 - 1) : -1;
}

int32_t ChangeIndex::rowMerge(const Array<HistoryChange>& changes, uint32_t kind, int32_t key) const {
    if (!changes.count) return -1;
    const HistoryChange& last = changes.data[changes.count - 1];
    return last.isRow && last.kind == kind && last.rowKey == key ? int32_t(changes.count - 1) : -1;
}

void ChangeIndex::appended(const Array<HistoryChange>& changes) {
    const uint32_t at = changes.count - 1;
    const HistoryChange& c = changes.data[at];
    dead.push(0);
    if (c.isRow) {
        previous.push(0);
        rows.push(at);
        return;
    }
    uint32_t* slot = slotFor(c.entityId);
    previous.push(*slot);
    *slot = at + 1;
}

void ChangeIndex::popLast(Array<HistoryChange>* changes) {
    const uint32_t at = changes->count - 1;
    const HistoryChange& c = changes->data[at];
    if (c.isRow) {
        KV_CHECK(rows.count > 0 && rows.data[rows.count - 1] == at);
        rows.pop();
    } else {
        uint32_t* slot = slotFor(c.entityId);
        if (*slot == at + 1) *slot = previous.data[at];
    }
    if (dead.data[at]) --deadCount;
    --dead.count;
    --previous.count;
    --changes->count;  // no copy of the 1 KiB record
}

void ChangeIndex::drop(Array<HistoryChange>* changes, uint32_t at) {
    if (at + 1 < changes->count) {
        // Only an entity change can die before the end of the step.
        dead.data[at] = 1;
        ++deadCount;
        return;
    }
    popLast(changes);
    while (changes->count && dead.data[changes->count - 1]) popLast(changes);
}

void ChangeIndex::compact(Array<HistoryChange>* changes) {
    if (!deadCount) return;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < changes->count; ++i) {
        if (dead.data[i]) continue;
        if (kept != i) std::memcpy(static_cast<void*>(&changes->data[kept]), &changes->data[i], sizeof(HistoryChange));
        ++kept;
    }
    changes->count = kept;
    reset();
}

}  // namespace kv
