#include "core/edit/HistoryStep.h"

#include "core/base/Distinct.h"

#include <algorithm>
#include <cstring>

#include "core/model/Document.h"
#include "core/model/RowText.h"

namespace kv {

static_assert(kEntitySnapshotBytes <= kHistoryImageBytes);

void HistoryStep::setName(char (&field)[32], const char* text) { setRowText(field, text); }

void HistoryStep::init(Allocator* allocator) {
    changes.init(allocator);
    sheetChanges.init(allocator);
    std::memset(name, 0, sizeof name);
    revision = 0;
}

void HistoryStep::free() {
    changes.free();
    sheetChanges.free();
}

uint32_t changeImageSize(const HistoryChange& c) { return c.isRow ? recordSize(c.kind) : kEntitySnapshotBytes; }

void HistoryStep::inverted(const HistoryStep& src, Allocator* allocator, HistoryStep* out) {
    out->init(allocator);
    std::memcpy(out->name, src.name, sizeof out->name);
    out->changes.grow(src.changes.count);
    for (uint32_t i = src.changes.count; i-- > 0;) {
        const HistoryChange& s = src.changes.data[i];
        HistoryChange* c = out->changes.pushZeroed(1);
        c->isRow = s.isRow;
        c->kind = s.kind;
        c->existedBefore = s.existsAfter;
        c->existsAfter = s.existedBefore;
        c->rowKey = s.rowKey;
        c->entityId = s.entityId;
        c->oldIndex = -1;
        c->newIndex = s.isRow ? s.oldIndex : -1;
        std::memcpy(c->before, s.after, sizeof c->before);
        std::memcpy(c->after, s.before, sizeof c->after);
    }
}

namespace {

void writeImage(Document* doc, const HistoryChange& c, bool exists, const unsigned char* image, int32_t at) {
    if (c.isRow) {
        doc->put(c.kind, uint32_t(c.rowKey), exists ? image : nullptr, nullptr, nullptr, uint32_t(at));
        return;
    }
    if (!exists) {
        doc->putEntity(c.entityId, nullptr, nullptr);
        return;
    }
    // The image was copied in whole, so it holds a snapshot of its own.
    doc->putEntity(c.entityId, reinterpret_cast<const EntitySnapshot*>(image), nullptr);
}

}  // namespace

// Changes a replay asks the memory for ahead of the one it writes: a big
// step is far larger than the caches, and each change is read once.
constexpr uint32_t kReadAhead = 4;

void prefetchImage(const unsigned char* image) {
    for (uint32_t at = 0; at < kEntitySnapshotBytes; at += 64) __builtin_prefetch(image + at);
}

// Runs of this many changes or more of one sort are written as one batch
// (Document::putEntities, putRows, deleteRows): a big step's notes or rows
// then cost one pass over each list or table instead of one each.
constexpr uint32_t kBatchRun = 16;
constexpr uint32_t kBatchPiece = 4096;

// Entity changes [first, end) of the step, each written with its image of
// the replay's side; false, nothing written, when an entity comes twice
// (then only one change after another keeps their order).
bool writeEntityRun(Document* doc, const HistoryStep& step, uint32_t first, uint32_t end, bool forward) {
    Allocator* a = doc->allocator;
    const uint32_t n = end - first;
    Array<uint64_t> ids;
    ids.init(a);
    ids.grow(n);
    for (uint32_t i = first; i < end; ++i) ids.push(step.changes.data[i].entityId);
    if (!allDistinct(a, ids.data, n)) {
        ids.free();
        return false;
    }
    // Entities are distinct, so the order of their writes does not matter:
    // the ones that go first, then the ones that stay, in pieces.
    Array<uint64_t> gone, kept;
    Array<EntitySnapshot> images;
    gone.init(a);
    kept.init(a);
    images.init(a);
    auto flush = [&] {
        doc->putEntities(kept.data, images.data, kept.count, nullptr, nullptr);
        kept.clear();
        images.clear();
    };
    for (uint32_t i = first; i < end; ++i) {
        const HistoryChange& c = step.changes.data[i];
        const bool exists = forward ? c.existsAfter : c.existedBefore;
        if (!exists) {
            gone.push(c.entityId);
            continue;
        }
        kept.push(c.entityId);
        std::memcpy(static_cast<void*>(images.pushZeroed(1)), forward ? c.after : c.before, kEntitySnapshotBytes);
        if (kept.count == kBatchPiece) flush();
    }
    doc->putEntities(gone.data, nullptr, gone.count, nullptr, nullptr);
    flush();
    images.free();
    kept.free();
    gone.free();
    ids.free();
    return true;
}

// Rows [first, end) of one kind that a replay deletes, or puts as new rows
// at the table's own place; the keys in the replay's order.
void writeRowRun(Document* doc, const HistoryStep& step, uint32_t first, uint32_t end, bool forward, bool deleting) {
    Allocator* a = doc->allocator;
    const uint32_t kind = step.changes.data[first].kind;
    const uint32_t size = recordSize(kind);
    const uint32_t n = end - first;
    if (deleting) {
        Array<uint32_t> keys;
        keys.init(a);
        keys.grow(n);
        for (uint32_t k = 0; k < n; ++k) keys.push(uint32_t(step.changes.data[forward ? first + k : end - 1 - k].rowKey));
        doc->deleteRows(kind, keys.data, n, nullptr, nullptr);
        keys.free();
        return;
    }
    Array<unsigned char> rows;
    rows.init(a);
    rows.grow(uint64_t(size) * n);
    for (uint32_t k = 0; k < n; ++k) {
        const HistoryChange& c = step.changes.data[forward ? first + k : end - 1 - k];
        rows.pushMany(forward ? c.after : c.before, size);
    }
    doc->putRows(kind, rows.data, n, nullptr, nullptr);
    rows.free();
}

// The sort of a change as a replay writes it: 0 alone, 1 entity, 2 a row
// deleted, 3 a row new at the table's own place.
uint32_t runSort(const HistoryChange& c, bool forward) {
    if (!c.isRow) return 1;
    const bool before = forward ? c.existedBefore : c.existsAfter;
    const bool after = forward ? c.existsAfter : c.existedBefore;
    const int32_t at = forward ? c.newIndex : c.oldIndex;
    if (!after) return 2;
    if (!before && at < 0) return 3;
    return 0;
}

bool sameRun(const HistoryChange& a, const HistoryChange& b, bool forward) {
    const uint32_t sort = runSort(a, forward);
    return sort != 0 && sort == runSort(b, forward) && (!a.isRow || a.kind == b.kind);
}

void applyStep(Document* doc, const HistoryStep& step, bool forward) {
    const uint32_t n = step.changes.count;
    for (uint32_t k = 0; k < n;) {
        // The run of changes of one sort from here, in the replay's order.
        const uint32_t i = forward ? k : n - 1 - k;
        const HistoryChange& c = step.changes.data[i];
        uint32_t run = 1;
        while (k + run < n && sameRun(c, step.changes.data[forward ? k + run : n - 1 - (k + run)], forward)) ++run;
        if (run >= kBatchRun) {
            const uint32_t first = forward ? k : n - k - run, end = first + run;
            if (c.isRow) {
                writeRowRun(doc, step, first, end, forward, runSort(c, forward) == 2);
                k += run;
                continue;
            }
            if (writeEntityRun(doc, step, first, end, forward)) {
                k += run;
                continue;
            }
        }
        for (uint32_t r = 0; r < run; ++r, ++k) {
            const uint32_t at = forward ? k : n - 1 - k;
            const uint32_t ahead = forward ? at + kReadAhead : at - kReadAhead;
            if (forward ? ahead < n : at >= kReadAhead)
                prefetchImage(forward ? step.changes.data[ahead].after : step.changes.data[ahead].before);
            const HistoryChange& w = step.changes.data[at];
            if (forward)
                writeImage(doc, w, w.existsAfter, w.after, w.newIndex);
            else
                writeImage(doc, w, w.existedBefore, w.before, w.oldIndex);
        }
    }
}

void applyStepForward(Document* doc, const HistoryStep& step) { applyStep(doc, step, true); }

void applyStepBackward(Document* doc, const HistoryStep& step) { applyStep(doc, step, false); }

void applySheetChanges(Document* doc, const HistoryStep& step, bool forward) {
    const uint32_t n = step.sheetChanges.count;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = forward ? k : n - 1 - k;
        applySheetChange(&doc->sheets, step.sheetChanges.data[i], forward);
    }
}

}  // namespace kv
