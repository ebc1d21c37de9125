#include "core/edit/HistoryStep.h"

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

void applyStepForward(Document* doc, const HistoryStep& step) {
    const uint32_t n = step.changes.count;
    for (uint32_t i = 0; i < n; ++i) {
        if (i + kReadAhead < n) prefetchImage(step.changes.data[i + kReadAhead].after);
        const HistoryChange& c = step.changes.data[i];
        writeImage(doc, c, c.existsAfter, c.after, c.newIndex);
    }
}

void applyStepBackward(Document* doc, const HistoryStep& step) {
    for (uint32_t i = step.changes.count; i-- > 0;) {
        if (i >= kReadAhead) prefetchImage(step.changes.data[i - kReadAhead].before);
        const HistoryChange& c = step.changes.data[i];
        writeImage(doc, c, c.existedBefore, c.before, c.oldIndex);
    }
}

void applySheetChanges(Document* doc, const HistoryStep& step, bool forward) {
    const uint32_t n = step.sheetChanges.count;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = forward ? k : n - 1 - k;
        applySheetChange(&doc->sheets, step.sheetChanges.data[i], forward);
    }
}

}  // namespace kv
