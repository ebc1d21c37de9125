#include <cstring>

#include "core/edit/History.h"
#include "core/model/Document.h"

// Recording: every change an edit makes goes through setRow or recordEntity,
// which put it into the Document and keep its before and after images in the
// open step, one change per row or entity where the coalescing rule allows.

namespace kv {

namespace {

// Changes from which a step's array grows fourfold (about 10 MiB).
constexpr uint32_t kBigStep = 8192;

// An image of `size` bytes, zero behind it; all zero for none.
void copyImage(unsigned char* image, const void* from, uint32_t size) {
    if (!from) size = 0;
    if (size) std::memcpy(image, from, size);
    std::memset(image + size, 0, kHistoryImageBytes - size);
}

}  // namespace

bool History::setRow(Document* doc, uint32_t kind, int32_t key, const void* row) {
    document = doc;
    const bool opened = depth == 0;
    if (opened) begin(nullptr);

    alignas(8) unsigned char before[kHistoryImageBytes] = {};
    alignas(8) unsigned char after[kHistoryImageBytes] = {};
    int32_t oldIndex = -1;
    const bool existed = doc->put(kind, uint32_t(key), row, before, &oldIndex, UINT32_MAX);
    // The after image is the row as the Document keeps it.
    if (row) doc->get(kind, uint32_t(key), after);
    addChange(true, kind, key, 0, existed, before, oldIndex, row != nullptr, after, recordSize(kind));

    if (opened) end();
    return existed;
}

bool History::recordEntity(Document* doc, uint64_t id, const EntitySnapshot* next) {
    document = doc;
    const bool opened = depth == 0;
    if (opened) begin(nullptr);

    repairSlurs(doc, id, next);
    EntitySnapshot before, after;  // putEntity and get fill every byte
    const bool existed = doc->putEntity(id, next, &before);
    if (next)
        doc->entities.get(id, &after);
    else
        std::memset(&after, 0, sizeof after);
    addChange(false, 0, 0, id, existed, &before, 0, next != nullptr, &after, kEntitySnapshotBytes);

    if (opened) end();
    return existed;
}

void History::recordSheetChange(Document* doc, const SheetChange& change) {
    document = doc;
    const bool opened = depth == 0;
    if (opened) begin(nullptr);
    if (applySheetChange(&doc->sheets, change, true)) openStep.sheetChanges.push(change);
    if (opened) end();
}

void History::addChange(bool isRow, uint32_t kind, int32_t key, uint64_t entity, bool existed, const void* before,
                        int32_t oldIndex, bool existsAfter, const void* after, uint32_t size) {
    Array<HistoryChange>& changes = openStep.changes;
    int32_t at = isRow ? recording.rowMerge(changes, kind, key) : recording.entityMerge(entity);
    if (at < 0) {
        // A new change that does nothing would be removed at once.
        if (existed ? existsAfter && std::memcmp(before, after, size) == 0 : !existsAfter) return;
        // Filled field by field: a change is over 1 KiB, and a big step
        // writes many of them. A step that has grown big is likely to grow
        // much more (a paste, an import): its array grows fourfold, where it
        // lies when the allocator can, so that its changes are not copied
        // into fresh pages on the way.
        if (changes.count == changes.capacity) {
            if (changes.capacity >= kBigStep)
                changes.growInPlace(uint64_t(changes.capacity) * 4);
            else
                changes.grow(uint64_t(changes.count) + 1);
        }
        HistoryChange* c = &changes.data[changes.count++];
        c->isRow = isRow;
        c->kind = uint8_t(kind);
        c->existedBefore = existed;
        c->existsAfter = existsAfter;
        c->rowKey = key;
        c->entityId = entity;
        c->oldIndex = oldIndex;
        c->newIndex = -1;
        copyImage(c->before, existed ? before : nullptr, size);
        copyImage(c->after, existsAfter ? after : nullptr, size);
        recording.appended(changes);
        // A big step outgrows the caches: ask for the next change's memory
        // now, while the edit works on its next note.
        if (changes.count < changes.capacity) {
            const char* next = reinterpret_cast<const char*>(changes.data + changes.count);
            for (uint32_t at = 0; at < sizeof(HistoryChange); at += 64) __builtin_prefetch(next + at, 1);
        }
        return;
    }
    // The merged change keeps its first before image and oldIndex.
    HistoryChange* c = &changes.data[at];
    const bool nothing = c->existedBefore ? existsAfter && std::memcmp(c->before, after, size) == 0 : !existsAfter;
    if (nothing) {
        recording.drop(&changes, uint32_t(at));
        return;
    }
    c->existsAfter = existsAfter;
    copyImage(c->after, existsAfter ? after : nullptr, size);
}

}  // namespace kv
