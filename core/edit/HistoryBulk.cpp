#include <algorithm>
#include <cstring>

#include "core/base/Distinct.h"
#include "core/edit/History.h"
#include "core/model/Document.h"

// Recording many changes of one sort at once: the step gets exactly the
// changes that one recording call after another would give it, while the
// Document makes them in one pass (Document::putEntities, putRows,
// deleteRows). Batches are cut into pieces of kBatch, so that the images
// held at one time stay small.

namespace kv {

namespace {

constexpr uint32_t kBatch = 8192;

}  // namespace

void History::recordEntities(Document* doc, const uint64_t* ids, const EntitySnapshot* next, uint32_t n) {
    document = doc;
    const bool opened = depth == 0;
    if (opened) begin(nullptr);
    // Slur upkeep looks at each note as it leaves: one at a time then.
    if (doc->slurs.count || !allDistinct(allocator, ids, n)) {
        for (uint32_t i = 0; i < n; ++i) recordEntity(doc, ids[i], next ? &next[i] : nullptr);
    } else {
        Allocator* a = allocator;
        const uint32_t room = n < kBatch ? n : kBatch;
        auto* before = static_cast<EntitySnapshot*>(a->alloc(a->user, sizeof(EntitySnapshot) * room, 16));
        auto* existed = static_cast<uint8_t*>(a->alloc(a->user, room, 1));
        KV_CHECK_MSG(before && existed, "grown");
        EntitySnapshot after;
        for (uint32_t first = 0; first < n; first += room) {
            const uint32_t k = n - first < room ? n - first : room;
            doc->putEntities(ids + first, next ? next + first : nullptr, k, before, existed);
            for (uint32_t i = 0; i < k; ++i) {
                if (next)
                    doc->entities.get(ids[first + i], &after);
                else
                    std::memset(&after, 0, sizeof after);
                addChange(false, 0, 0, ids[first + i], existed[i], &before[i], 0, next != nullptr, &after,
                          kEntitySnapshotBytes);
            }
        }
        a->free(a->user, existed, room);
        a->free(a->user, before, sizeof(EntitySnapshot) * room);
    }
    if (opened) end();
}

void History::setRows(Document* doc, uint32_t kind, const void* rows, uint32_t n) {
    document = doc;
    const bool opened = depth == 0;
    if (opened) begin(nullptr);
    const auto* bytes = static_cast<const unsigned char*>(rows);
    const uint32_t size = recordSize(kind);
    Array<uint32_t> keys;
    keys.init(allocator);
    bool allNew = kind != kRecordTempoPoint && kind != kRecordMeter;
    for (uint32_t i = 0; allNew && i < n; ++i) {
        keys.push(rowKey(bytes + uint64_t(i) * size));
        allNew = doc->find(kind, keys.data[i], nullptr) < 0;
    }
    allNew = allNew && allDistinct(allocator, keys.data, keys.count);
    if (!allNew) {
        // A key that exists, or comes twice, is recorded as one call after another records it.
        for (uint32_t i = 0; i < n; ++i) setRow(doc, kind, int32_t(rowKey(bytes + uint64_t(i) * size)), bytes + uint64_t(i) * size);
    } else {
        doc->putRows(kind, rows, n, nullptr, nullptr);
        alignas(8) unsigned char none[kHistoryImageBytes] = {};
        alignas(8) unsigned char after[kHistoryImageBytes] = {};
        for (uint32_t i = 0; i < n; ++i) {
            doc->get(kind, keys.data[i], after);
            addChange(true, kind, int32_t(keys.data[i]), 0, false, none, -1, true, after, size);
        }
    }
    keys.free();
    if (opened) end();
}

void History::deleteRows(Document* doc, uint32_t kind, const int32_t* keys, uint32_t n) {
    document = doc;
    const bool opened = depth == 0;
    if (opened) begin(nullptr);
    Allocator* a = allocator;
    const uint32_t size = recordSize(kind);
    const uint32_t room = n < kBatch ? n : kBatch;
    auto* before = static_cast<unsigned char*>(a->alloc(a->user, uint64_t(size) * room + 1, 8));
    auto* at = static_cast<int32_t*>(a->alloc(a->user, sizeof(int32_t) * room + 1, 4));
    KV_CHECK_MSG(before && at, "grown");
    alignas(8) unsigned char image[kHistoryImageBytes] = {};
    alignas(8) const unsigned char none[kHistoryImageBytes] = {};
    for (uint32_t first = 0; first < n; first += room) {
        const uint32_t k = n - first < room ? n - first : room;
        // Keys are the rows' first words, read as unsigned by the Document.
        doc->deleteRows(kind, reinterpret_cast<const uint32_t*>(keys + first), k, before, at);
        for (uint32_t i = 0; i < k; ++i) {
            const bool existed = at[i] >= 0;
            if (existed) std::memcpy(image, before + uint64_t(i) * size, size);
            addChange(true, kind, keys[first + i], 0, existed, existed ? image : none, at[i], false, none, size);
        }
    }
    a->free(a->user, at, sizeof(int32_t) * room + 1);
    a->free(a->user, before, uint64_t(size) * room + 1);
    if (opened) end();
}

}  // namespace kv
