#include <cstring>

#include "core/edit/History.h"
#include "core/model/Document.h"

// Recording: every change an edit makes goes through setRow or recordEntity,
// which put it into the Document and keep its before and after images in the
// open step, one change per row or entity where the coalescing rule allows.

namespace kv {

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
    EntitySnapshot before, after;
    std::memset(&before, 0, sizeof before);
    std::memset(&after, 0, sizeof after);
    const bool existed = doc->putEntity(id, next, &before);
    if (next) doc->entities.get(id, &after);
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
    HistoryChange* c;
    if (at < 0) {
        c = changes.pushZeroed(1);
        c->isRow = isRow;
        c->kind = uint8_t(kind);
        c->existedBefore = existed;
        c->rowKey = key;
        c->entityId = entity;
        c->oldIndex = oldIndex;
        c->newIndex = -1;
        if (existed) std::memcpy(c->before, before, size);
        recording.appended(changes);
        at = int32_t(changes.count - 1);
    } else {
        // The merged change keeps its first before image and oldIndex.
        c = &changes.data[at];
        std::memset(c->after, 0, sizeof c->after);
    }
    c->existsAfter = existsAfter;
    if (existsAfter) std::memcpy(c->after, after, size);

    const bool nothing = c->existedBefore ? c->existsAfter && std::memcmp(c->before, c->after, size) == 0
                                          : !c->existsAfter;
    if (nothing) recording.drop(&changes, uint32_t(at));
}

}  // namespace kv
